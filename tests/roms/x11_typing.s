; Typing test for the X11 front end: the library text "aa~B" is typed into the
; keyboard matrix. The program logs every change of what the keyboard shows (the
; lowest key held other than LEFT SHIFT as column * 8 + row, $40 added while LEFT SHIFT
; is held, $FF for no key) and compares the log with the changes the text must produce:
; each key, then nothing before the next one: A, nothing, A (two equal letters are two
; presses), nothing, RETURN for the tilde, nothing, SHIFT + B, nothing. PASS when they
; agree, FAIL when they do not.
        .include "test.inc"

LAST    = $02                   ; the code last logged
COUNT   = $03                   ; entries in the log
CODE    = $04                   ; the code of the current scan
FIRST   = $05                   ; the first of two scans
TEMP    = $06
LOG     = $0340

        .segment "KERNEL"
reset:  STACK_START
        PORT_START
        MATRIX_SCAN_PORTS
        lda #$FF
        sta LAST
        lda #0
        sta COUNT

loop:   jsr scan                ; the matrix changes at frame ends: take a code only
        lda CODE                ; when two scans in a row agree
        sta FIRST
        jsr scan
        lda CODE
        cmp FIRST
        bne loop
        cmp LAST
        beq loop
        sta LAST
        ldx COUNT
        sta LOG,x
        inx
        stx COUNT
        cpx #EXPECTED_COUNT
        bne loop
        ldx #0
check:  lda LOG,x
        cmp expected,x
        bne wrong
        inx
        cpx #EXPECTED_COUNT
        bne check
        PASS
wrong:  FAIL

; CODE := the code of what the matrix shows now.
scan:   lda #$FF
        sta CODE
        ldx #7
column: lda column_bits,x
        sta $DC00
        lda $DC01
        cpx #1                  ; LEFT SHIFT is line 1, bit 7: counted apart
        bne keys
        ora #$80
keys:   ldy #7
row:    asl
        bcs next
        pha                     ; held: column * 8 + row
        txa
        asl
        asl
        asl
        sta TEMP
        tya
        ora TEMP
        sta CODE
        pla
next:   dey
        bpl row
        dex
        bpl column
        lda #$FD                ; line 1 alone: is LEFT SHIFT held?
        sta $DC00
        lda $DC01
        bmi done
        lda CODE
        and #$3F
        ora #$40
        sta CODE
done:   rts

column_bits:
        MATRIX_LINE_BITS

expected:
        .byte 1*8+2, $FF, 1*8+2, $FF, 0*8+1, $FF, $40 | (3*8+4), $FF
EXPECTED_COUNT = * - expected

        RTI_VECTORS
