; Runs forever: a raster interrupt that alternates the border colour at lines 100 and
; 200 and moves sprite 0 one pixel a frame, with three sprites over a text screen.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6
        SEQUENTIAL_SCREEN $0400, $0F, 0
        ldx #62                 ; sprite data at $2000: all set
        lda #$FF
fill:   sta $2000,x
        dex
        bpl fill
        ldx #2
sprites:
        lda #$80
        sta $07F8,x
        txa
        clc
        adc #2
        sta $D027,x
        dex
        bpl sprites
        lda #60
        sta $D000
        sta $D001
        lda #90
        sta $D002
        sta $D003
        lda #120
        sta $D004
        sta $D005
        lda #$07
        sta $D015
        lda #100
        sta $D012
        lda #$01
        sta $D01A
        cli
forever:
        jmp forever

irq:    pha
        lda $D012
        cmp #200
        bcs bottom
        lda #2                  ; line 100: red border, next at 200
        sta $D020
        lda #200
        sta $D012
        bne done
bottom: lda #6                  ; line 200: blue border, sprite 0 on, next at 100
        sta $D020
        inc $D000
        lda #100
        sta $D012
done:   inc $D019
        pla
nmi:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
