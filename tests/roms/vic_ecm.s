; Extended colour text: codes (n & $CF), so characters 0-15 with the top two bits
; choosing $D021 blue, $D022 red, $D023 green or $D024 yellow; colour RAM (n >> 4) & 15.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        VIC_SCREEN $14, $5B, $08, 12, 6 ; extended colour, display on, 25 rows
        VIC_BACKGROUNDS 2, 5, 7
        SEQUENTIAL_SCREEN $0400, $CF, 4
        IDLE_FOREVER
