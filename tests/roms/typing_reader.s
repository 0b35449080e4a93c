; A slow keyboard reader, as some firmware has: a start-up of about 150 frames in which
; nothing reads the keyboard, then one scan of the matrix per 60 Hz interrupt of CIA1
; timer A into a buffer, without debouncing, with SHIFT read apart from the other keys.
; Every key that went down since the scan before becomes a character (the typing table
; turned round; RETURN is "~", F7 character 127), appended at RECEIVED. The border turns
; green when the scans begin.
;
; The expected text comes with the autoload file at EXPECTED: its length, then its
; characters. When as many characters have arrived, or as many RETURNs as it holds, or
; nothing has arrived for ten seconds of the machine, the program compares: PASS when
; the text arrived exactly; otherwise it stops in the monitor (an unknown emulator
; trap) for the test to look at RECEIVED.
        .include "test.inc"
        .include "key_reader.inc"

EXPECTED = $C000                ; length, then the text
RECEIVED = $C100                ; the characters as they arrive
COUNT   = $02                   ; characters received
RETURNS = $03                   ; RETURNs received
WANTED  = $04                   ; RETURNs in the expected text
SHIFT   = $05                   ; $40 while a SHIFT key is down
DOWN    = $06                   ; keys of a line that went down
CODE    = $07
FRAMES  = $08
IDLE    = $09                   ; 2 bytes: interrupts since the last character
IDLE_LIMIT = 600                ; ten seconds
PREVIOUS = $10                  ; 8 bytes: the scan before
NOW     = $18                   ; 8 bytes: this scan

        .segment "KERNEL"
reset:  MACHINE_START
        CIA_INTERRUPTS_OFF
        VIC_SCREEN $14, $1B, $08, 0, 0
        lda #0
        sta COUNT
        sta RETURNS
        sta WANTED
        sta IDLE
        sta IDLE+1
        ldx EXPECTED            ; count the RETURNs the text holds
        beq counted
count:  lda EXPECTED,x
        cmp #'~'
        bne :+
        inc WANTED
:       dex
        bne count
counted:
        lda #150                ; the start-up: 150 passes of raster line 0
        sta FRAMES
frame:  lda $D012
        bne frame
        lda $D011
        bmi frame
leave:  lda $D012
        beq leave
        dec FRAMES
        bne frame

        lda #5
        sta $D020
        KEY_READER_START

wait:   lda COUNT
        cmp EXPECTED
        bcs check
        KEY_READER_IDLE_OVER check
        lda RETURNS
        beq wait
        cmp WANTED
        bne wait
check:  KEY_READER_COMPARE

        KEY_READER_CODE

        .segment "VECTORS"
        .word nmi, reset, irq
