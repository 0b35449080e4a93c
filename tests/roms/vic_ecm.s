; Extended colour text: codes (n & $CF), so characters 0-15 with the top two bits
; choosing $D021 blue, $D022 red, $D023 green or $D024 yellow; colour RAM (n >> 4) & 15.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        lda #$14
        sta $D018
        lda #$5B                ; extended colour, display on, 25 rows
        sta $D011
        lda #$08
        sta $D016
        lda #12
        sta $D020
        lda #6
        sta $D021
        lda #2
        sta $D022
        lda #5
        sta $D023
        lda #7
        sta $D024
        SEQUENTIAL_SCREEN $0400, $CF, 4
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
