; Sets a known chip state, then stops in the monitor for its state print.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei
        ldx #$FF
        txs
        lda #$34
        sta $DC04               ; timer A latch $1234; stopped, so the count loads too
        lda #$12
        sta $DC05
        lda #$81
        sta $DC0D               ; enable the timer A interrupt
        lda #$11
        sta $DC0E               ; force load and start: due 4660 + 1 cycles later
        lda #$0E
        sta $D020
        lda #$06
        sta $D021
        lda #$1B
        sta $D011
        lda #$D8
        sta $D016               ; multicolour text
        lda #$15
        sta $D018
        lda #$1F
        sta $D418               ; sound is off (-q): the volume is not kept
        .byte $02, $09          ; the monitor comes up at cycle 71
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
