; A known text screen for the window tests: blue border, dark grey background, the
; screen codes 0-249 four times over with colour (code AND 15), then an idle loop.
; The character set is a fixed pseudo-random pattern, so every glyph differs.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei
        ldx #$FF
        txs
        lda #$37                ; processor port: Basic, Kernel and I/O (latch before
        sta $01                 ; direction, so the Kernel ROM stays in)
        lda #$2F
        sta $00
        lda #$03                ; CIA2: VIC bank 0
        sta $DD02
        sta $DD00
        lda #$14                ; screen $0400, characters $1000 (the Character ROM)
        sta $D018
        lda #$1B                ; display on, 25 rows, y scroll 3
        sta $D011
        lda #$08                ; 40 columns, x scroll 0
        sta $D016
        lda #6
        sta $D020
        lda #11
        sta $D021
        ldx #0
fill:   txa
        sta $0400,x
        sta $04FA,x
        sta $05F4,x
        sta $06EE,x
        and #$0F
        sta $D800,x
        sta $D8FA,x
        sta $D9F4,x
        sta $DAEE,x
        inx
        cpx #250
        bne fill
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
        .segment "CHARS"
        .repeat 4096, I
        .byte (I * 37 + (I / 8) * 11 + (I / 64)) & $FF
        .endrepeat
