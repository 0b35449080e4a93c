; The smallest test: reset, then end through trap 0.
        .include "test.inc"
        .segment "KERNEL"
reset:  STACK_START
        PASS
        RTI_VECTORS
