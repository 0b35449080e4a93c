; The command line of a ROM image of its own, as a user's Kernel and Basic might have
; one: none of its code is the free firmware's, only the serial routines sit at their
; usual addresses (where the drive traps go). It reads the typed keys (key_reader.inc)
; and runs each line at its RETURN:
;   load"name",8     loads the file at $0801
;   load"name",8,1   loads it at the address in its first two bytes
;   run              calls the address of the SYS line at $0801 (token $9E, digits)
;   sysN             calls N (decimal)
; Any other line, or a file the drive does not deliver, fails. When nothing is typed
; for five seconds it saves the file "idle" (the byte "i") on the drive and ends.
        .include "test.inc"
        .include "serial_traps.inc"
        .include "key_reader.inc"
        .include "drive_calls.inc"

COUNT   = $02                   ; characters received
RETURNS = $03                   ; RETURNs received
IDLE    = $04                   ; 2 bytes: interrupts since the last character
SHIFT   = $06
DOWN    = $07
CODE    = $08
DONE    = $09                   ; characters of the lines run so far
RUNS    = $0A                   ; lines run
VALUE   = $0B                   ; 2 bytes: a decimal number
TEMP    = $0D                   ; 2 bytes
DRIVE_POINTER = $0F             ; 2 bytes
DRIVE_LENGTH = $11
DRIVE_SECONDARY = $12
PREVIOUS = $18                  ; 8 bytes: the scan before
NOW     = $20                   ; 8 bytes: this scan
RECEIVED = $0200
IDLE_LIMIT = 300                ; five seconds of interrupts

        .segment "KERNEL"
        .org $E000
reset:  MACHINE_START
        CIA_INTERRUPTS_OFF
        lda #0
        ldx #DRIVE_SECONDARY
:       sta 0,x                 ; COUNT to DRIVE_SECONDARY
        dex
        cpx #COUNT - 1
        bne :-
        KEY_READER_START

wait:   lda RUNS
        cmp RETURNS
        bne line
        lda COUNT
        bne wait
        lda IDLE+1
        cmp #>IDLE_LIMIT
        bcc wait
        bne idle
        lda IDLE
        cmp #<IDLE_LIMIT
        bcc wait
idle:   lda #<idle_name
        sta DRIVE_POINTER
        lda #>idle_name
        sta DRIVE_POINTER+1
        lda #4
        sta DRIVE_LENGTH
        lda #'i'
        jsr drive_save_byte
        bcs failed
        PASS

line:   inc RUNS
        ldx DONE
        ldy #load_word - words
        jsr keyword
        bcs load_line
        ldy #run_word - words
        jsr keyword
        bcs run_line
        ldy #sys_word - words
        jsr keyword
        bcs sys_line
failed: FAIL

; load"name",8 or load"name",8,1: the name up to the closing quote.
load_line:
        stx DRIVE_POINTER
:       lda RECEIVED,x
        cmp #$22
        beq :+
        inx
        bne :-
:       txa
        sec
        sbc DRIVE_POINTER
        sta DRIVE_LENGTH
        lda #>RECEIVED
        sta DRIVE_POINTER+1
        inx
        ldy #unit_word - words
        jsr keyword
        bcc failed
        lda #0
        sta DRIVE_SECONDARY
        ldy #one_word - words
        jsr keyword
        bcc :+
        inc DRIVE_SECONDARY
:       lda RECEIVED,x
        cmp #'~'
        bne failed
        inx
        stx DONE
        jsr drive_load
        bcs failed
        jmp wait

; run: the SYS line at $0801, after its link and line number.
run_line:
        lda $0805
        cmp #$9E
        bne failed
        lda #$06
        sta TEMP
        lda #$08
        sta TEMP+1
        jsr decimal
        jmp (VALUE)

sys_line:
        stx TEMP
        lda #>RECEIVED
        sta TEMP+1
        jsr decimal
        jmp (VALUE)

; Whether the line at X begins with the word at `words` + Y; carry set and X past the
; word when it does.
keyword:
        stx TEMP
:       lda words,y
        beq :+
        cmp RECEIVED,x
        bne @no
        inx
        iny
        bne :-
:       sec
        rts
@no:    ldx TEMP
        clc
        rts

; The decimal number at (TEMP) into VALUE.
decimal:
        lda #0
        sta VALUE
        sta VALUE+1
        ldy #0
@digit: lda (TEMP),y
        sec
        sbc #'0'
        cmp #10
        bcs @done
        pha
        asl VALUE               ; VALUE * 10 = VALUE * 2 + VALUE * 8
        rol VALUE+1
        lda VALUE+1
        pha
        lda VALUE
        asl VALUE
        rol VALUE+1
        asl VALUE
        rol VALUE+1
        clc
        adc VALUE
        sta VALUE
        pla
        adc VALUE+1
        sta VALUE+1
        pla
        clc
        adc VALUE
        sta VALUE
        bcc :+
        inc VALUE+1
:       iny
        bne @digit
@done:  rts

words:
load_word:      .byte "load", $22, 0
run_word:       .byte "run~", 0
sys_word:       .byte "sys", 0
unit_word:      .byte ",8", 0
one_word:       .byte ",1", 0
idle_name:      .byte "idle"

        DRIVE_CALLS
        KEY_READER_CODE

        SERIAL_TRAP_ENTRIES
        .segment "VECTORS"
        .word nmi, reset, irq
