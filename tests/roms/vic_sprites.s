; Sprites in all eight drawing variants over a text screen (characters 0-15 in grey
; on blue), with overlaps for the priorities:
;   0 hi-res in front               X 40  Y 60   white
;   1 hi-res in front, wide          X 56  Y 70   yellow (under sprite 0 where they meet)
;   2 multicolour in front           X 130 Y 60   red
;   3 multicolour in front, wide     X 180 Y 70   cyan
;   4 hi-res behind                  X 40  Y 130  white
;   5 hi-res behind, wide and tall   X 56  Y 130  yellow (under sprite 4 where they meet)
;   6 multicolour behind             X 180 Y 130  purple
;   7 multicolour behind, wide, tall X 280 Y 140  green (X bit 8 set)
; Sprite multicolours: $D025 light red, $D026 light green. Block $80 ($2000) is a
; hi-res frame with a diagonal, block $81 ($2040) rows of bit pairs.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        lda #0
        sta $3FFF
        SEQUENTIAL_SCREEN $0400, $0F, 0
        lda #12                 ; every character grey
        FILL1000 $D800
        ldx #127                ; the two sprite blocks
blocks: lda Blocks,x
        sta $2000,x
        dex
        bpl blocks
        ldx #15
positions:
        lda Positions,x
        sta $D000,x
        dex
        bpl positions
        ldx #7
colours:
        lda Colours,x
        sta $D027,x
        lda Pointers,x
        sta $07F8,x
        dex
        bpl colours
        lda #$80                ; sprite 7 X = 280
        sta $D010
        lda #10
        sta $D025
        lda #13
        sta $D026
        lda #$F0                ; sprites 4-7 behind the background
        sta $D01B
        lda #$AA                ; 1, 3, 5, 7 wide
        sta $D01D
        lda #$CC                ; 2, 3, 6, 7 multicolour
        sta $D01C
        lda #$A0                ; 5 and 7 tall
        sta $D017
        lda #$FF
        sta $D015
forever:
        jmp forever
Positions:
        .byte 40, 60, 56, 70, 130, 60, 180, 70, 40, 130, 56, 130, 180, 130, 280 - 256, 140
Colours:
        .byte 1, 7, 2, 3, 1, 7, 4, 5
Pointers:
        .byte $80, $80, $81, $81, $80, $80, $81, $81
Blocks:
        ; $80: a frame with a diagonal from the top left
        .byte $FF, $FF, $FF
        .byte $C0, $00, $01
        .byte $A0, $00, $01
        .byte $90, $00, $01
        .byte $88, $00, $01
        .byte $84, $00, $01
        .byte $82, $00, $01
        .byte $81, $00, $01
        .byte $80, $80, $01
        .byte $80, $40, $01
        .byte $80, $20, $01
        .byte $80, $10, $01
        .byte $80, $08, $01
        .byte $80, $04, $01
        .byte $80, $02, $01
        .byte $80, $01, $01
        .byte $80, $00, $81
        .byte $80, $00, $41
        .byte $80, $00, $21
        .byte $80, $00, $11
        .byte $FF, $FF, $FF
        .byte 0
        ; $81: rows of bit pairs 00 01 10 11, 11 10 01 00, then all 01, 10, 11 or 00
        .byte $1B, $E4, $55
        .byte $1B, $E4, $55
        .byte $1B, $E4, $55
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $FF
        .byte $1B, $E4, $FF
        .byte $1B, $E4, $FF
        .byte $1B, $E4, $00
        .byte $1B, $E4, $00
        .byte $1B, $E4, $00
        .byte $1B, $E4, $55
        .byte $1B, $E4, $55
        .byte $1B, $E4, $55
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $AA
        .byte $1B, $E4, $FF
        .byte $1B, $E4, $FF
        .byte $1B, $E4, $FF
        .byte 0
        RTI_VECTORS
