; Open upper and lower border: every frame the 24-row bit is cleared after line
; 246 and set again after line 250, so the border stays open down to line 282 and,
; in the next frame, from line 19 to 47. The last byte of the bank is 0, so the open
; border shows the background colour; sprites show there too:
;   sprite 0 X 24 Y 4: begun in the vertical blank, continued from line 19 (rows
;     14-20), and again from line 261 (5 + 256) to the last drawn line 282
;   sprite 1 X 100 Y 30: lines 31-51, into the display window
;   sprite 2 X 200 Y 240: lines 241-261, out of the display window
;   sprite 3 X 300 Y 6: lines 19-27 (rows 12-20) and again from line 263 (7 + 256)
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        lda #0
        sta $3FFF
        SEQUENTIAL_SCREEN $0400, $0F, 0
        ldx #60                 ; sprite block $80 at $2000: a frame
shape:  lda #$80
        sta $2000,x
        lda #$00
        sta $2001,x
        lda #$01
        sta $2002,x
        dex
        dex
        dex
        bpl shape
        lda #$FF
        ldx #2
top:    sta $2000,x
        sta $2000 + 60,x
        dex
        bpl top
        ldx #7
positions:
        lda #$80
        sta $07F8,x
        lda Positions,x
        sta $D000,x
        dex
        bpl positions
        ldx #3
colours:
        lda Colours,x
        sta $D027,x
        dex
        bpl colours
        lda #$08                ; sprite 3 X = 300
        sta $D010
        lda #$0F
        sta $D015
frame:  WAIT_LINE 248
        lda #$13                ; 24 rows: the border is not closed at line 250
        sta $D011
        WAIT_LINE 252
        lda #$1B
        sta $D011
        jmp frame
Positions:
        .byte 24, 4, 100, 30, 200, 240, 300 - 256, 6
Colours:
        .byte 1, 2, 7, 5
        RTI_VECTORS
