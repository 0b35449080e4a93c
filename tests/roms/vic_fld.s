; Idle lines and FLD: every frame, from line 46 to line 110, the vertical scroll is
; kept two lines ahead of the raster, so no line is a bad line; the last byte of the
; bank is $FF, so these idle lines are black. Scroll 3 then lets the first character
; row start at line 115, pushing the picture down.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        lda #$FF
        sta $3FFF
        SEQUENTIAL_SCREEN $0400, $FF, 0
frame:  WAIT_FRAME
        ldx #46
line:   cpx $D012               ; line X is shown (its action comes within 15 cycles)
        bne line
        txa
        clc
        adc #2
        and #$07
        ora #$18
        sta $D011
        inx
        cpx #111
        bne line
        lda #$1B
        sta $D011
        jmp frame
        RTI_VECTORS
