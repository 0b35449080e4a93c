; Counts frames for the pacing benchmark: the number of frames to run is a 16-bit word
; at $0340 (loaded by the autoload file); the program ends with PASS after that many
; passes of the raster through line 0. The display is on, so every frame has its bad
; lines, and the screen shows the Character ROM's glyphs.
        .include "test.inc"

FRAMES  = $0340

        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        ldx #0
fill:   txa
        sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $0700,x
        sta $D800,x
        sta $D900,x
        sta $DA00,x
        sta $DB00,x
        inx
        bne fill
frame:  lda FRAMES
        ora FRAMES+1
        beq done
line0:  lda $D012               ; wait for raster line 0 (not 256)
        bne line0
        lda $D011
        bmi line0
leave:  lda $D012
        beq leave
        lda FRAMES
        bne low
        dec FRAMES+1
low:    dec FRAMES
        jmp frame
done:   PASS
        RTI_VECTORS
        PATTERN_CHARACTERS
