; Standard text: the Character ROM's set through the bank-0 window, 40 columns, 25
; rows, vertical scroll 3. Screen codes 0, 1, 2 ... in reading order, colour = code & 15;
; border light blue, background blue.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $08, 14, 6 ; screen $0400, characters $1000 (Character ROM)
        SEQUENTIAL_SCREEN $0400, $FF, 0
        IDLE_FOREVER
