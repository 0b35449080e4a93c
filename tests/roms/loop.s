; Runs forever with interrupts off: for tests that stop the program from outside.
        .include "test.inc"
        .segment "KERNEL"
reset:  STACK_START
        IDLE_FOREVER
