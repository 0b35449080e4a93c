; Standard text: the Character ROM's set through the bank-0 window, 40 columns, 25
; rows, vertical scroll 3. Screen codes 0, 1, 2 ... in reading order, colour = code & 15;
; border light blue, background blue.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        lda #$14                ; screen $0400, characters $1000 (Character ROM)
        sta $D018
        lda #$1B
        sta $D011
        lda #$08
        sta $D016
        lda #14
        sta $D020
        lda #6
        sta $D021
        SEQUENTIAL_SCREEN $0400, $FF, 0
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
