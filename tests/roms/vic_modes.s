; Every display mode in one frame: the mode registers are rewritten between two lines
; (after the action of the line before each band, which is no bad line), in bands of
; 32 lines from line 51: text, multicolour text, extended colour text, bitmap,
; multicolour bitmap, and from line 211 the invalid mode ECM + BMM (black).
; Characters and bitmap share $2000 (a copy of our character set); screen codes 0,
; 1, 2 ..., colour RAM code & 15; $D021-$D024 blue, red, green, yellow.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        COPY_CHARACTER_ROM 16, $2000, $3000
        lda #$18                ; screen $0400, characters and bitmap $2000
        sta $D018
        lda #14
        sta $D020
        lda #6
        sta $D021
        VIC_BACKGROUNDS 2, 5, 7
        SEQUENTIAL_SCREEN $0400, $FF, 0
frame:  WAIT_LINE 260
        lda #$08                ; band 0: text
        sta $D016
        lda #$1B
        sta $D011
        ldx #0
band:   lda Lines,x
wait:   cmp $D012               ; the line before the band is shown
        bne wait
        .repeat 10
        nop                     ; past that line's action
        .endrepeat
        lda D016s,x
        sta $D016
        lda D011s,x
        sta $D011
        inx
        cpx #5
        bne band
        jmp frame
Lines:  .byte 82, 114, 146, 178, 210
D016s:  .byte $18, $08, $08, $18, $08
D011s:  .byte $1B, $5B, $3B, $3B, $7B
        RTI_VECTORS
