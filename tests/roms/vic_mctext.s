; Multicolour text: characters 0-15 (code & 15), colour RAM (code >> 4) & 15, so the
; left half of the colours shows hi-res characters and the right half bit pairs.
; $D021 black, $D022 red, $D023 green.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        lda #$14
        sta $D018
        lda #$1B
        sta $D011
        lda #$18                ; multicolour, 40 columns
        sta $D016
        lda #11
        sta $D020
        lda #0
        sta $D021
        lda #2
        sta $D022
        lda #5
        sta $D023
        SEQUENTIAL_SCREEN $0400, $0F, 4
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
