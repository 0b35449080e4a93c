; Runs forever with interrupts off: for tests that stop the program from outside.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei
        ldx #$FF
        txs
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
