; Collisions at the first and last pixel of a sprite, and where none may be found. Five
; bands of lines, each with its own eight sprites (see vic_bands.inc); after each band
; $D01E and $D01F are read, and at the next frame's start the ten results are shown on
; rows 23 ($D01E of bands 1-5) and 24 ($D01F), one cell per bit from bit 7: a white
; block for a set bit, a blue corner for a clear one. The screen is blank (code 0)
; except the frame characters (1) the sprites meet; in multicolour text, the bit pairs
; 01 and 10 show dark grey and grey.
;   1  lines 53-73: full sprites whose first or last pixel meets a set pixel, and twins
;      one pixel away (hi-res, wide); multicolour sprites whose only pair lies at their
;      first or last pixels. $D01F = $F5.
;   2  lines 87-107: sprite pairs whose last and first pixels overlap (hi-res, wide,
;      multicolour) and a pair that only touches. $D01E = $F3.
;   3  lines 121-141: pairs overlapping left of the picture (X 0 and 10) and right of
;      it (X 343 and 344); pairs at X 400 and at 504 and 511, which are not drawn.
;      $D01E = $0F.
;   4  lines 155-175, 38 columns: set pixels under the side borders still collide;
;      behind-background sprites collide with the characters and with a sprite.
;      $D01E = $18, $D01F = $07.
;   5  lines 189-209, multicolour text: one-pixel sprites over each bit pair, in front
;      and behind, and over a hi-res cell. $D01F = $6A.
BAND_RECORDS = 5
Results = $C000                 ; $D01E of bands 1-5, then $D01F of bands 1-5
Bits    = $06                   ; show_results: the result byte being shown
Cell    = $07                   ; its cell's screen code and colour
CellColour = $08
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 0
        VIC_BACKGROUNDS 11, 12
        lda #0
        FILL1000 $0400
        lda #1
        FILL1000 $D800
        ldx #9
        lda #0
clear:  sta Results,x
        dex
        bpl clear
        ldx #0
blocks: lda Blocks,x
        sta $3000,x
        lda Blocks + 192,x
        sta $3000 + 192,x
        inx
        cpx #192
        bne blocks
        ldx #0                  ; the characters the sprites meet
cells:  lda Cells,x
        sta PTR
        lda Cells+1,x
        sta PTR+1
        lda Cells+2,x
        ldy #0
        sta (PTR),y
        lda PTR+1               ; the same offset in colour RAM
        clc
        adc #$D8 - $04
        sta PTR+1
        lda Cells+3,x
        sta (PTR),y
        txa
        clc
        adc #4
        tax
        cpx #CellsEnd - Cells
        bne cells
        jsr sprite_colours
frame:  WAIT_LINE 256
        jsr show_results
        ldx #0
band:   jsr setup_band
        lda $D01E
        sta Results,x
        lda $D01F
        sta Results + BAND_RECORDS,x
        inx
        cpx #BAND_RECORDS
        bne band
        jmp frame

; The result bits into rows 23 and 24.
show_results:
        ldx #0                  ; cell
        ldy #0                  ; result byte
@byte:  lda Results,y
        sta Bits
@bit:   lda #15                 ; clear: a blue corner
        sta Cell
        lda #6
        sta CellColour
        asl Bits
        bcc @put
        lda #12                 ; set: a white block
        sta Cell
        lda #1
        sta CellColour
@put:   lda Cell
        sta $0400 + 23 * 40,x
        lda CellColour
        sta $D800 + 23 * 40,x
        inx
        txa
        and #7
        bne @bit
        iny
        cpy #2 * BAND_RECORDS
        bne @byte
        rts

        .include "vic_bands.inc"

FULL = $C0                      ; sprite blocks at $3000
DOT = $C1                       ; hi-res: the first pixel; multicolour: first pair 10
FIRST01 = $C2                   ; multicolour: first pair 01
LAST10 = $C3                    ; multicolour: last pair 10
LAST01 = $C4                    ; multicolour: last pair 01
FIRST11 = $C5                   ; multicolour: first pair 11

Colours:
        .byte 1, 7, 2, 3, 4, 5, 8, 15
Bands:
        ; 1: S0 first pixel on a set pixel, S1 one to the right; S2 last pixel on a
        ; set pixel, S3 one short; S4 wide, last pixel; S5 wide, first pixel; S6 pair
        ; 01 at the first pixels; S7 pair 10 at the last pixels.
        .byte 47, 52, 80, 52, 113, 52, 144, 52, 177, 52, 239, 52, 295 - 256, 52, 297 - 256, 52
        .byte FULL, FULL, FULL, FULL, FULL, FULL, FIRST01, LAST10
        .byte $C0, $00, $00, $C0, $30, $08, $1B, 75
        ; 2: S0/S1 overlap in one pixel; S2/S3 touch; S4 (wide)/S5 overlap in one pixel;
        ; S6 last pair 01 and S7 first pair 10 overlap in one pixel.
        .byte 40, 86, 63, 86, 100, 86, 124, 86, 150, 86, 197, 86, 230, 86, 253, 86
        .byte FULL, FULL, FULL, FULL, FULL, FULL, LAST01, DOT
        .byte $00, $00, $00, $C0, $10, $08, $1B, 109
        ; 3: S0/S1 left of the picture, S2/S3 right of it, S4/S5 at 400, S6 at 504 and
        ; S7 at 511.
        .byte 0, 120, 10, 120, 343 - 256, 120, 344 - 256, 120, 400 - 256, 120, 400 - 256, 120, 504 - 256, 120, 511 - 256, 120
        .byte FULL, FULL, FULL, FULL, FULL, FULL, FULL, FULL
        .byte $FC, $00, $00, $00, $00, $08, $1B, 143
        ; 4, 38 columns: S0 behind over a set pixel under the left border; S1 over one
        ; under the right border; S2 behind over a full character; S3 behind over S4.
        .byte 24, 154, 330 - 256, 154, 100, 154, 160, 154, 150, 154, 400 - 256, 154, 400 - 256, 154, 400 - 256, 154
        .byte FULL, FULL, FULL, FULL, FULL, FULL, FULL, FULL
        .byte $E2, $00, $0D, $00, $00, $00, $1B, 177
        ; 5, multicolour text: one pixel over pair 01, 10, 00, 11; behind over 01 and
        ; 10; over a hi-res cell's set pixel; a multicolour pair 11 over pair 01.
        .byte 42, 188, 76, 188, 104, 188, 143, 188, 170, 188, 204, 188, 239, 188, 266 - 256, 188
        .byte DOT, DOT, DOT, DOT, DOT, DOT, DOT, FIRST11
        .byte $80, $00, $30, $80, $00, $18, $1B, 211

; Screen offset, code and colour of each character that a sprite meets.
.macro  CELL row, column, code, colour
        .word $0400 + (row) * 40 + (column)
        .byte code, colour
.endmacro
Cells:
        .repeat 3, R
        CELL R, 2, 1, 1
        CELL R, 6, 1, 1
        CELL R, 14, 1, 1
        CELL R, 18, 1, 1
        CELL R, 25, 1, 1
        CELL R, 26, 1, 1
        CELL R, 33, 1, 1
        CELL R, 37, 1, 1
        .endrepeat
        .repeat 2, R
        CELL 13 + R, 0, 1, 1
        CELL 13 + R, 38, 1, 1
        CELL 13 + R, 10, 12, 1
        CELL 18 + R, 2, 8, 13
        CELL 18 + R, 6, 8, 13
        CELL 18 + R, 10, 8, 13
        CELL 18 + R, 14, 8, 13
        CELL 18 + R, 18, 8, 13
        CELL 18 + R, 22, 8, 13
        CELL 18 + R, 26, 1, 5
        CELL 18 + R, 30, 8, 13
        .endrepeat
CellsEnd:

Blocks:
        .repeat 21
        .byte $FF, $FF, $FF
        .endrepeat
        .byte 0
        .repeat 21
        .byte $80, $00, $00
        .endrepeat
        .byte 0
        .repeat 21
        .byte $40, $00, $00
        .endrepeat
        .byte 0
        .repeat 21
        .byte $00, $00, $02
        .endrepeat
        .byte 0
        .repeat 21
        .byte $00, $00, $01
        .endrepeat
        .byte 0
        .repeat 21
        .byte $C0, $00, $00
        .endrepeat
        .byte 0
        RTI_VECTORS
