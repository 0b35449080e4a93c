; Multicolour bitmap at $2000: the character set's cells as bit pairs; screen byte
; c mod 256 (pairs 01 and 10), colour RAM c & 15 (pair 11), $D021 black (pair 00).
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        COPY_CHARACTER_ROM 16, $2000, $3000
        VIC_SCREEN $18, $3B, $18, 15, 0 ; multicolour bitmap, 40 columns
        SEQUENTIAL_SCREEN $0400, $FF, 0
        IDLE_FOREVER
