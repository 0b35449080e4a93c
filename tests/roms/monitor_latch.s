; Latches a CIA1 timer A interrupt with interrupts off, then stops in the monitor in
; front of a read of the interrupt flags.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei                     ; $E000
        ldx #$FF
        txs
        lda #$01
        sta $DC04               ; latch 1
        lda #$00
        sta $DC05
        lda #$81
        sta $DC0D               ; timer A interrupt enabled
        lda #$19
        sta $DC0E               ; force load, one-shot, start: underflows at once
        nop
        nop
        nop
        .byte $02, $09          ; $E01B: the monitor comes up
peek:   lda $DC0D               ; $E01D
        PASS
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
