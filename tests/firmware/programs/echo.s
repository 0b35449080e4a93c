; Prints a prompt through CHROUT, then echoes every key that GETIN returns in brackets
; until RETURN, prints BYE and returns to the shell.
        .include "stub.inc"
        .include "kernel.inc"

        SYS_STUB
start:  ldx #0
@prompt:
        lda prompt,x
        beq @wait
        jsr CHROUT
        inx
        bne @prompt
@wait:  jsr GETIN
        beq @wait
        cmp #$0D
        beq @done
        pha
        lda #'['
        jsr CHROUT
        pla
        jsr CHROUT
        lda #']'
        jsr CHROUT
        jmp @wait
@done:  ldx #0
@bye:   lda bye,x
        beq @end
        jsr CHROUT
        inx
        bne @bye
@end:   rts

prompt: .byte "KEYS:", 0
bye:    .byte $0D, "BYE", $0D, 0
