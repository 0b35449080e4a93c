; Multicolour text: characters 0-15 (code & 15), colour RAM (code >> 4) & 15, so the
; left half of the colours shows hi-res characters and the right half bit pairs.
; $D021 black, $D022 red, $D023 green.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $1B, $18, 11, 0 ; multicolour, 40 columns
        VIC_BACKGROUNDS 2, 5
        SEQUENTIAL_SCREEN $0400, $0F, 4
        IDLE_FOREVER
