; A program for the monitor tests: sets registers, stops in the monitor through an
; unknown emulator trap, then runs a subroutine, a loop and a branch, and ends.
        .include "test.inc"
        .segment "KERNEL"
reset:  sei                     ; $E000
        ldx #$FF                ; $E001
        txs                     ; $E003
        lda #$12                ; $E004
        ldx #$34                ; $E006
        ldy #$56                ; $E008
stop:   .byte $02, $09          ; $E00A unknown trap: the monitor comes up
        jsr sub                 ; $E00C
        ldx #$00                ; $E00F
loop:   inx                     ; $E011
        cpx #$03                ; $E012
        bne loop                ; $E014
        sta $0400               ; $E016
        PASS                    ; $E019
sub:    lda #$77                ; $E01B
inner:  nop                     ; $E01D
        rts                     ; $E01E
nmi:
irq:    rti                     ; $E01F
forever:
        jmp forever             ; $E020 for the timing run

        .res $E100 - $E023      ; data for the dump commands at $E100
        .byte "HELLO", $00, $1F, $7F, $80, $C1, $FF, $20, $41, $61, $0D, $01

        .segment "VECTORS"
        .word nmi, reset, irq
