; Runs a script of bus operations on the drive through the trapped Kernel entry points,
; as any program of the machine can, and reports what the drive answered on the
; printer. The script lies in RAM at $2000 (the test loads it as the autoload file);
; each operation is one byte and its arguments:
;   $00                      end: the printer job is closed (printed), then PASS
;   $01 sa len name...       OPEN: LISTEN 8, SECOND $F0+sa, the name, UNLISTEN
;   $02 sa                   CLOSE: LISTEN 8, SECOND $E0+sa, UNLISTEN
;   $03 sa n0 n1 n2          n bytes 0, 1, 2, ... (low byte of the count) to channel sa,
;                            stopping early when ST reports an error
;   $04 sa len bytes...      the bytes to channel sa
;   $05 sa                   reads channel sa to its end; prints "READ nnnn " and the
;                            first 64 bytes in hexadecimal
;   $06                      reads the error channel; prints the status text
;   $07 len bytes...         the bytes to channel 15 (a drive command)
;   $08                      prints "ST=xx", the status byte the operation before left
; ST is cleared before every operation other than $08, as the Kernel does.
        .include "test.inc"
        .include "serial_traps.inc"

ST      = $90
SCRIPT  = $2000
OUT     = $1000                 ; the line to print
RBUF    = $1100                 ; the first bytes read
PTR     = $FB                   ; the next script byte
COUNT   = $F7                   ; 24-bit count
VALUE   = $FA                   ; the next byte to write
SA      = $FD
LEN     = $FE
OUTLEN  = $F6


        .segment "KERNEL"
        .org $E000
reset:  STACK_START
        CIA_INTERRUPTS_OFF
        lda #<SCRIPT
        sta PTR
        lda #>SCRIPT
        sta PTR+1
next:   lda #0
        sta OUTLEN
        jsr fetch
        cmp #8
        beq @keep
        ldx #0
        stx ST
@keep:  cmp #9
        bcc @known
        FAIL                    ; no such operation: the script is broken
@known: asl
        tax
        lda operations+1,x
        pha
        lda operations,x
        pha
        rts

operations:
        .word op_end-1, op_open-1, op_close-1, op_write-1, op_data-1
        .word op_read-1, op_status-1, op_command-1, op_st-1

; The next script byte in A (flags set by it).
fetch:  ldy #0
        lda (PTR),y
        inc PTR
        bne :+
        inc PTR+1
:       cmp #0
        rts

; The channel (SA) and the name length (LEN) from the script.
fetch_sa_len:
        jsr fetch
        sta SA
        jsr fetch
        sta LEN
        rts

; LEN bytes from the script to the bus.
send_bytes:
        lda LEN
        beq @done
        jsr fetch
        jsr CIOUT
        dec LEN
        jmp send_bytes
@done:  rts

listen_drive:
        pha
        lda #8
        jsr LISTEN
        pla
        jmp SECOND

talk_drive:
        pha
        lda #8
        jsr TALK
        pla
        jmp TKSA

op_end: lda #4
        jsr LISTEN
        lda #$E0
        jsr SECOND
        jsr UNLSN
        PASS

op_open:
        jsr fetch_sa_len
        lda SA
        ora #$F0
        jsr listen_drive
        jsr send_bytes
        jsr UNLSN
        jmp next

op_close:
        jsr fetch
        ora #$E0
        jsr listen_drive
        jsr UNLSN
        jmp next

op_write:
        jsr fetch
        sta SA
        jsr fetch
        sta COUNT
        jsr fetch
        sta COUNT+1
        jsr fetch
        sta COUNT+2
        lda SA
        ora #$60
        jsr listen_drive
        lda #0
        sta VALUE
@loop:  lda COUNT
        ora COUNT+1
        ora COUNT+2
        beq @done
        lda ST
        and #$03
        bne @done
        lda VALUE
        jsr CIOUT
        inc VALUE
        lda COUNT
        bne @low
        lda COUNT+1
        bne @mid
        dec COUNT+2
@mid:   dec COUNT+1
@low:   dec COUNT
        jmp @loop
@done:  jsr UNLSN
        jmp next

op_data:
        jsr fetch_sa_len
        lda SA
        ora #$60
        jsr listen_drive
        jsr send_bytes
        jsr UNLSN
        jmp next

op_read:
        jsr fetch
        ora #$60
        jsr talk_drive
        lda #0
        sta COUNT
        sta COUNT+1
@loop:  jsr ACPTR
        tax
        lda ST
        and #$02
        bne @done               ; nothing came
        ldy COUNT+1
        bne @count
        ldy COUNT
        cpy #64
        bcs @count
        txa
        sta RBUF,y
@count: inc COUNT
        bne :+
        inc COUNT+1
:       bit ST
        bvc @loop
@done:  jsr UNTALK
        ldx #0
:       lda read_text,x
        jsr put_char
        inx
        cpx #5
        bne :-
        lda COUNT+1
        jsr put_hex
        lda COUNT
        jsr put_hex
        lda #' '
        jsr put_char
        ldx COUNT               ; the bytes kept: min(count, 64)
        lda COUNT+1
        bne @all
        cpx #64
        bcc @some
@all:   ldx #64
@some:  stx LEN
        ldx #0
@hex:   cpx LEN
        beq @end
        lda RBUF,x
        jsr put_hex
        inx
        jmp @hex
@end:   jmp print_line

op_status:
        lda #$6F
        jsr talk_drive
@loop:  jsr ACPTR
        tax
        lda ST
        and #$02
        bne @done
        txa
        cmp #13
        beq @done
        jsr put_char
        bit ST
        bvs @done
        lda OUTLEN
        cmp #60
        bcc @loop
@done:  jsr UNTALK
        jmp print_line

op_command:
        jsr fetch
        sta LEN
        lda #$6F
        jsr listen_drive
        jsr send_bytes
        jsr UNLSN
        jmp next

op_st:  ldx #0
:       lda st_text,x
        jsr put_char
        inx
        cpx #3
        bne :-
        lda ST
        jsr put_hex
        lda #0
        sta ST
        jmp print_line

; The line in OUT and a carriage return to the printer, in one transaction of the
; print job that the end of the script prints.
print_line:
        lda #13
        jsr put_char
        lda #4
        jsr LISTEN
        lda #$60
        jsr SECOND
        ldx #0
:       lda OUT,x
        jsr CIOUT
        inx
        cpx OUTLEN
        bne :-
        jsr UNLSN
        jmp next

; A at the end of the line (X kept).
put_char:
        ldy OUTLEN
        sta OUT,y
        inc OUTLEN
        rts

; A as two hexadecimal digits (X kept).
put_hex:
        pha
        lsr
        lsr
        lsr
        lsr
        jsr put_digit
        pla
        and #$0F
put_digit:
        cmp #10
        bcc :+
        adc #6                  ; carry set: 'A' for 10
:       adc #'0'
        jmp put_char

read_text:
        .byte "READ "
st_text:
        .byte "ST="

        SERIAL_TRAP_ENTRIES
        RTI_VECTORS
