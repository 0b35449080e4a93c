; Standard bitmap at $2000: the 512 characters of our character set copied in as
; cells (cell c shows character c mod 512); screen byte c mod 256 gives the colours
; (high nibble set bits, low nibble clear bits).
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        COPY_CHARACTER_ROM 16, $2000, $3000
        VIC_SCREEN $18, $3B, $08, 9 ; screen $0400, bitmap $2000; bitmap, display on, 25 rows
        SEQUENTIAL_SCREEN $0400, $FF, 0
        IDLE_FOREVER
