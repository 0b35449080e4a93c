; Resets the machine in a loop: the first instruction after every reset is an opcode
; that halts a real 6502, which makes the emulator reset the machine (and with it the
; drive, which reads its directory again). For tests that stop the program from outside.
        .include "test.inc"
        .segment "KERNEL"
reset:  .byte $12
        RTI_VECTORS
