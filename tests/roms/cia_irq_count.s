; 50 timer A interrupts of 1000 cycles fall into a window of 50004 cycles.
EXPECTED_IRQS = 50
        .include "cia_irq_count.inc"
