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

        MATRIX_SCAN_PORTS
        lda #<(985248 / 60 - 1) ; timer A underflows every latch + 1 cycles: 60 Hz
        sta $DC04
        lda #>(985248 / 60 - 1)
        sta $DC05
        lda #$81                ; timer A interrupts
        sta $DC0D
        lda #$11                ; start, force load, continuous
        sta $DC0E
        lda #5
        sta $D020
        cli

wait:   lda COUNT
        cmp EXPECTED
        bcs check
        lda IDLE+1
        cmp #>IDLE_LIMIT
        bcc :+
        bne check
        lda IDLE
        cmp #<IDLE_LIMIT
        bcs check
:       lda RETURNS
        beq wait
        cmp WANTED
        bne wait
check:  sei
        lda COUNT
        cmp EXPECTED
        bne wrong
        ldx #0
compare:
        cpx EXPECTED
        beq right
        lda RECEIVED,x
        cmp EXPECTED+1,x
        bne wrong
        inx
        bne compare
right:  PASS
wrong:  .byte $02, $09          ; into the monitor

; One scan: SHIFT first, then the eight lines; keys down now that were up before.
irq:    pha
        txa
        pha
        tya
        pha
        lda $DC0D               ; acknowledges timer A
        inc IDLE
        bne :+
        inc IDLE+1
:
        lda #0
        sta SHIFT
        lda #$FD                ; LEFT SHIFT: line 1, bit 7
        sta $DC00
        lda $DC01
        bmi :+
        lda #$40
        sta SHIFT
:       lda #$BF                ; RIGHT SHIFT: line 6, bit 4
        sta $DC00
        lda $DC01
        and #$10
        bne :+
        lda #$40
        sta SHIFT
:       ldx #7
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
        pla
        tay
        pla
        tax
        pla
nmi:    rti

line_bits:
        MATRIX_LINE_BITS

        .include "typing_decode.inc"

        .segment "VECTORS"
        .word nmi, reset, irq
