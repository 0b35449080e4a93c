; Multicolour bitmap at $2000: the character set's cells as bit pairs; screen byte
; c mod 256 (pairs 01 and 10), colour RAM c & 15 (pair 11), $D021 black (pair 00).
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        lda #$33
        sta $01
        ldx #0
copy:   .repeat 16, P
        lda $D000 + P * 256,x
        sta $2000 + P * 256,x
        sta $3000 + P * 256,x
        .endrepeat
        inx
        beq copied
        jmp copy
copied: lda #$37
        sta $01
        lda #$18
        sta $D018
        lda #$3B
        sta $D011
        lda #$18                ; multicolour, 40 columns
        sta $D016
        lda #15
        sta $D020
        lda #0
        sta $D021
        SEQUENTIAL_SCREEN $0400, $FF, 0
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
