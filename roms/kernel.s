; Placeholder Kernel ROM until the free firmware lands: stops the machine at once.
        .segment "KERNEL"
reset:  sei
        cld
        ldx #$FF
        txs
        .byte $02, $00          ; emulator trap 0: end
irq:    rti

        .segment "VECTORS"
        .word irq, reset, irq
