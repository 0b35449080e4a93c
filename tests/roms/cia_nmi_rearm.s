; CIA2 timer A NMIs with the I flag set: a second NMI needs a read of $DD0D.
; Windows of 2000 cycles are measured by CIA1 timer A in one-shot mode (no interrupt);
; CIA2 timer A underflows every 100 cycles, about 20 times per window.
        .include "test.inc"

nmis    = $02                   ; NMIs taken
ack     = $03                   ; nonzero: the handler reads $DD0D

        .segment "KERNEL"
reset:  STACK_START
        CIA_INTERRUPTS_OFF
        lda #0
        sta nmis
        sta ack
        lda #99
        sta $DD04
        lda #0
        sta $DD05
        lda #$81
        sta $DD0D               ; CIA2 timer A raises NMI
        lda #$11
        sta $DD0E               ; continuous, every 100 cycles

        jsr window
        lda nmis
        CHECK_A 1               ; bit 7 stayed set: no second NMI
        lda $DD0D
        and #$81
        CHECK_A $81             ; flags kept until read; the read re-arms
        jsr window
        lda nmis
        CHECK_A 2               ; exactly one more after the read

        lda #1
        sta ack                 ; now the handler acknowledges every NMI
        lda $DD0D
        jsr window
        lda nmis
        cmp #12                 ; about 20 more; at least 10
        bcs enough
        FAIL
enough: lda #$00
        sta $DD0E
        PASS

; Waits 2000 cycles: CIA1 timer A one-shot, polled until it clears START.
window: lda #<2000
        sta $DC04
        lda #>2000
        sta $DC05
        lda #$19
        sta $DC0E
@wait:  lda $DC0E
        and #$01
        bne @wait
        rts

nmi:    pha
        lda ack
        beq @count
        lda $DD0D
@count: inc nmis
        pla
        rti

irq:    FAIL

        .segment "VECTORS"
        .word nmi, reset, irq
