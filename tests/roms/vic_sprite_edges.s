; Sprites at the edges of the picture, beyond them, and across the borders, over a text
; screen (characters 0-15, colour RAM code & 15). Five bands of lines, each with its own
; set of eight sprites (see vic_bands.inc):
;   A  lines 66-86, 40 columns, scroll 0: hi-res at X 0 (hidden), 24 (first shown
;      pixel), 320 (behind), 344 and 400 (nothing shown); sprite 3 at X 343 (one pixel
;      shown) from line 46, sprite 6 from line 41 and sprite 7 (wide, multicolour, tall)
;      from line 21 cross the upper border and show from line 51.
;   B  lines 101-121, 40 columns, scroll 0: wide and multicolour at X 0, 8, 320, 343, 344,
;      and at 488, 503 and 511, none of which shows anything.
;   C  lines 134-154, 38 columns, x scroll 5: X 1, 24, 30 (wide), 160 (multicolour,
;      behind), 296 (wide), 320 and 336 under the side borders, 504.
;   D  lines 167-187, 40 columns, x scroll 7: X 24, 0 (wide), 23, 320 (wide), 343, 344,
;      360, 505.
;   E  from line 201, 24 rows: sprites crossing the lower border at 247, two of them
;      tall and one starting in the border.
; Block $30 ($0C00) is a hi-res frame with a diagonal, block $31 ($0C40) multicolour
; rows with pixels in the first and last pairs.
BAND_RECORDS = 5
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        lda #0                  ; idle lines show the background
        sta $3FFF
        SEQUENTIAL_SCREEN $0400, $0F, 0
        ldx #127
blocks: lda Blocks,x
        sta $0C00,x
        dex
        bpl blocks
        jsr sprite_colours
frame:  WAIT_LINE 256
        ldx #0
band:   jsr setup_band
        inx
        cpx #BAND_RECORDS
        bne band
        jmp frame

        .include "vic_bands.inc"

Colours:
        .byte 1, 7, 2, 3, 4, 5, 8, 15
Bands:
        ; A
        .byte 0, 65, 24, 65, 320 - 256, 65, 343 - 256, 45, 344 - 256, 65, 400 - 256, 65, 100, 40, 200, 20
        .byte $30, $30, $30, $30, $30, $30, $30, $31
        .byte $3C, $80, $04, $80, $80, $08, $1B, 88
        ; B
        .byte 0, 100, 8, 100, 320 - 256, 100, 343 - 256, 100, 344 - 256, 100, 488 - 256, 100, 503 - 256, 100, 511 - 256, 100
        .byte $30, $31, $30, $31, $30, $30, $30, $31
        .byte $FC, $00, $00, $8A, $BD, $08, $1B, 123
        ; C
        .byte 1, 133, 24, 133, 30, 133, 160, 133, 296 - 256, 133, 320 - 256, 133, 336 - 256, 133, 504 - 256, 133
        .byte $30, $30, $30, $31, $30, $30, $30, $30
        .byte $F0, $00, $08, $08, $14, $05, $1B, 156
        ; D
        .byte 24, 166, 0, 166, 23, 166, 320 - 256, 166, 343 - 256, 166, 344 - 256, 166, 360 - 256, 166, 505 - 256, 166
        .byte $30, $30, $31, $30, $31, $30, $30, $30
        .byte $F8, $00, $00, $14, $0A, $0F, $1B, 189
        ; E
        .byte 40, 235, 80, 230, 120, 240, 200, 244, 240, 246, 280 - 256, 200, 24, 210, 320 - 256, 210
        .byte $30, $30, $31, $30, $30, $30, $31, $31
        .byte $A0, $22, $20, $C4, $A4, $08, $13, 214
Blocks:
        ; $30: a frame with a diagonal from the top left
        .byte $FF, $FF, $FF
        .repeat 8, I
        .byte $80 | ($40 >> I), $00, $01
        .endrepeat
        .repeat 8, I
        .byte $80, $80 >> I, $01
        .endrepeat
        .byte $80, $00, $81
        .byte $80, $00, $41
        .byte $80, $00, $21
        .byte $FF, $FF, $FF
        .byte 0
        ; $31: pairs 11 01 10 00 ... 00 10 01 11, rows of 01, 10, 11
        .repeat 7
        .byte $D8, $00, $27
        .byte $55, $AA, $FF
        .byte $FF, $AA, $55
        .endrepeat
        .byte 0
        RTI_VECTORS
