; Counts frames for the pacing benchmark: the number of frames to run is a 16-bit word
; at $0340 (loaded by the autoload file); the program ends with PASS after that many
; passes of the raster through line 0. The display is on, so every frame has its bad
; lines, and the screen shows the Character ROM's glyphs.
        .include "test.inc"

FRAMES  = $0340

        .segment "KERNEL"
reset:  sei
        ldx #$FF
        txs
        cld
        lda #$37
        sta $01
        lda #$2F
        sta $00
        lda #$03
        sta $DD02
        sta $DD00
        lda #$14
        sta $D018
        lda #$1B
        sta $D011
        lda #$08
        sta $D016
        lda #14
        sta $D020
        lda #6
        sta $D021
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
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
        .segment "CHARS"
        .repeat 4096, I
        .byte (I * 37 + (I / 8) * 11 + (I / 64)) & $FF
        .endrepeat
