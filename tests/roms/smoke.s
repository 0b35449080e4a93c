; The smallest test: reset, then end through trap 0.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei
        ldx #$FF
        txs
        PASS
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
