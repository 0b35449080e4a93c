; The drive through the trapped Kernel entry points: reads the error channel, loads
; "$" and a 300-byte file "DATA" (bytes 3, 10, 17, ... rising by 7), saves a file
; "OUT" (bytes 0, 1, 2, ... 299 AND 255) and checks that the error channel says OK.
; The test program prepares the directory and checks the saved host file.
        .include "test.inc"
        .include "serial_traps.inc"

ST      = $90
COUNT   = $FB                   ; 16-bit byte counter
VALUE   = $FD                   ; expected next byte
BUFFER  = $2000                 ; bytes of the listing
TEXT    = $3000                 ; text read from the error channel


        .segment "KERNEL"
        .org $E000
reset:  STACK_START
        CIA_INTERRUPTS_OFF

        ; The error channel first says 73 (drive reset).
        jsr read_status
        lda TEXT
        CHECK_A '7'
        lda TEXT+1
        CHECK_A '3'
        ; A second read says OK.
        jsr read_status
        jsr check_ok

        ; LOAD "$": header, one line for DATA, free blocks: 96 bytes.
        ldx #<dollar
        ldy #>dollar
        lda #1
        jsr open0
        jsr talk0
        ldx #0
dir_loop:   jsr ACPTR
        sta BUFFER,x
        inx
        bit ST
        bvc dir_loop
        jsr untalk_close0
        cpx #96
        beq :+
        FAIL
:       lda BUFFER              ; load address $0801
        CHECK_A $01
        lda BUFFER+1
        CHECK_A $08
        lda BUFFER+6            ; reverse on
        CHECK_A $12
        lda BUFFER+32+2         ; 2 blocks
        CHECK_A 2
        ldx #0
name_loop:  lda BUFFER+32+7,x       ; "DATA" between quotes after three blanks
        cmp dirline,x
        beq :+
        FAIL
:       inx
        cpx #6
        bne name_loop
        lda BUFFER+94           ; end of program
        ora BUFFER+95
        CHECK_A 0

        ; LOAD "DATA": 300 bytes, end of file with the last.
        ldx #<data
        ldy #>data
        lda #4
        jsr open0
        jsr talk0
        lda #0
        sta COUNT
        sta COUNT+1
        lda #3
        sta VALUE
load_loop:  lda ST
        CHECK_A 0
        jsr ACPTR
        cmp VALUE
        beq :+
        FAIL
:       clc
        lda VALUE
        adc #7
        sta VALUE
        inc COUNT
        bne :+
        inc COUNT+1
:       bit ST
        bvc load_loop
        jsr untalk_close0
        lda COUNT               ; 300 = $012C
        CHECK_A $2C
        lda COUNT+1
        CHECK_A $01
        lda ST
        CHECK_A $40

        ; SAVE "OUT": open channel 1, 300 bytes, close.
        lda #0
        sta ST
        lda #8
        jsr LISTEN
        lda #$F1
        jsr SECOND
        ldx #0
:       lda out,x
        jsr CIOUT
        inx
        cpx #3
        bne :-
        jsr UNLSN
        lda #8
        jsr LISTEN
        lda #$61
        jsr SECOND
        lda #0
        sta COUNT
        sta COUNT+1
save_loop:  lda COUNT
        jsr CIOUT
        inc COUNT
        bne :+
        inc COUNT+1
:       lda COUNT+1
        beq save_loop
        lda COUNT
        cmp #$2C
        bne save_loop
        jsr UNLSN
        lda #8
        jsr LISTEN
        lda #$E1
        jsr SECOND
        jsr UNLSN
        lda ST
        CHECK_A 0
        jsr read_status
        jsr check_ok
        PASS

; Opens channel 0 with the name at Y:X of length A.
open0:  stx COUNT
        sty COUNT+1
        sta VALUE
        lda #0
        sta ST
        lda #8
        jsr LISTEN
        lda #$F0
        jsr SECOND
        ldy #0
:       lda (COUNT),y
        jsr CIOUT
        iny
        cpy VALUE
        bne :-
        jsr UNLSN
        lda ST
        CHECK_A 0
        rts

talk0:  lda #8
        jsr TALK
        lda #$60
        jsr TKSA
        rts

untalk_close0:
        jsr UNTALK
        lda #8
        jsr LISTEN
        lda #$E0
        jsr SECOND
        jsr UNLSN
        rts

; Reads the error channel into TEXT up to end of file.
read_status:
        lda #0
        sta ST
        lda #8
        jsr TALK
        lda #$6F
        jsr TKSA
        ldx #0
:       jsr ACPTR
        sta TEXT,x
        inx
        bit ST
        bvc :-
        jsr UNTALK
        rts

check_ok:
        ldx #0
:       lda TEXT,x
        cmp ok,x
        beq :+
        FAIL
:       inx
        cpx #12
        bne :--
        rts

dollar: .byte "$"
data:   .byte "DATA"
out:    .byte "OUT"
dirline: .byte $22, "DATA", $22
ok:     .byte "00,OK,00,00", 13

        SERIAL_TRAP_ENTRIES
        RTI_VECTORS
