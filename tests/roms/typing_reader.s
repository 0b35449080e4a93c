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
        .include "typing.inc"

WANTED  = $04                   ; RETURNs in the expected text
FRAMES  = $08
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
        lda #$FF
        ldx #7
clear:  sta PREVIOUS,x
        dex
        bpl clear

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

        TYPING_SCANS_START
        lda #5
        sta $D020
        cli

wait:   lda COUNT
        cmp EXPECTED
        bcs check
        TYPING_IDLE_OVER check
       lda RETURNS
        beq wait
        cmp WANTED
        bne wait
check:  TYPING_COMPARE

; One scan: SHIFT first, then the eight lines; keys down now that were up before.
irq:    pha
        txa
        pha
        tya
        pha
        TYPING_TICK_AND_SHIFT
        ldx #7
scan:   lda line_bits,x
        sta $DC00
        lda $DC01
        sta NOW,x
        dex
        bpl scan
        lda NOW+1               ; the SHIFT keys count apart
        ora #$80
        sta NOW+1
        lda NOW+6
        ora #$10
        sta NOW+6

        ldx #7
lines:  lda NOW,x
        eor #$FF
        and PREVIOUS,x
        sta DOWN
        lda NOW,x
        sta PREVIOUS,x
        ldy #7
bits:   asl DOWN                ; bit 7 first
        bcc next
        txa                     ; line * 8 + bit, $40 with SHIFT
        asl
        asl
        asl
        sta CODE
        tya
        ora CODE
        ora SHIFT
        stx CODE
        tax
        lda decode,x
        ldx COUNT
        sta RECEIVED,x
        inc COUNT
        ldx #0
        stx IDLE
        stx IDLE+1
        cmp #'~'
        bne :+
        inc RETURNS
:       ldx CODE
next:   dey
        bpl bits
        dex
        bpl lines
        TYPING_INTERRUPT_END
