; The light pen in the hardware-exact mode. CIA1's port B bit 4 is the fire line of
; joystick port 1 and the VIC's light pen input: an output written low there at a known
; cycle is a falling edge the VIC sees in the next cycle. It latches the beam: $D013
; the X of the first pixel drawn in that cycle, halved (cycle c draws from
; X = 24 + 8 (c - 16), X 0 in cycle 13, 496 in cycle 12), $D014 the raster line; $D019
; bit 3 is latched. Only the first edge of a frame latches: a second one in the same
; frame leaves the registers; in the next frame the pen latches again.
; The screen is off (no bad lines), no sprites: nothing takes a cycle.
        .include "exact.inc"
        .include "vic_exact.inc"

line    = $80                   ; the line SYNC_LINE ended in

; A trigger in a new frame: after SYNC_LINE 60 (cycle 4 of line X) and `delay` cycles,
; port B bit 4 is written low by a STA absolute (write in its 4th cycle), in cycle 4 +
; delay + 3; the VIC latches in the cycle after. The registers must then hold `xpos` / 2 and
; the line, `lines` after X.
.macro  TRIGGER number, delay, xpos, lines
        lda #$FF                ; the line high, its interrupt source acknowledged
        sta $DC01
        lda #$08
        sta $D019
        lda #$EF
        SYNC_LINE 60
        DELAY delay
        sta $DC01
        stx line
        lda $D013
        CHECK_CASE number, xpos / 2
        lda $D014
        sec
        sbc line
        CHECK_CASE number + 1, lines
        lda $D019
        and #$08
        CHECK_CASE number + 2, $08
.endmacro

        .segment "KERNEL"
reset:  EXACT_TEST_START
        lda #$FF                ; port B bit 4 an output, high: no edge yet
        sta $DC01
        lda #$10
        sta $DC03

        ; Written in cycle 27, seen in 28: X 120.
        TRIGGER 0, 20, 120, 0
        ; A second edge in the frame latches nothing.
        lda #$FF
        sta $DC01
        lda #$EF
        sta $DC01
        lda $D013
        CHECK_CASE 3, 60
        lda $D014
        sec
        sbc line
        CHECK_CASE 4, 0
        ; The next frames: written in cycle 48, seen in 49: X 288 (beyond 255: $D013 has
        ; 144); written in cycle 63, seen in cycle 1 of the next line: X 408 on the
        ; line after.
        TRIGGER 5, 41, 288, 0
        TRIGGER 8, 56, 408, 1
        REPORT_PASS

irq:    jmp report_fail
nmi:    rti

        REPORT_FAIL_HANDLER

        .segment "VECTORS"
        .word nmi, reset, irq
