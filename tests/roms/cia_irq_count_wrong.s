; The same program expecting one interrupt too many: it must end with FAIL, which shows
; that the count is really checked.
EXPECTED_IRQS = 51
        .include "cia_irq_count.inc"
