; Prints a fixed sequence of characters and control codes through CHROUT: colours,
; reverse, cursor movement, delete and insert, quote mode, a line longer than a row,
; home, and the switch to the lower-case set. Then returns.
        .include "stub.inc"
        .include "kernel.inc"

        SYS_STUB
start:  lda #<text
        sta $FB
        lda #>text
        sta $FC
        ldy #0
@loop:  lda ($FB),y
        beq @done
        jsr CHROUT
        inc $FB
        bne @loop
        inc $FC
        bne @loop
@done:  rts

text:   .byte $93                               ; clear
        .byte "PLAIN", $0D                      ; row 0
        .byte $1C, "RED", $05, "WHITE", $0D     ; row 1
        .byte $12, "RVS", $92, "OFF", $0D       ; row 2
        .byte "ABCD", $9D, $9D, $14, "X", $0D   ; row 3: AXD
        .byte "ABD", $9D, $94, "C", $0D         ; row 4: ABCD
        .byte $22, $1D, $12, $22, $1D, $0D      ; row 5: quote, reversed ], reversed R, quote
        .repeat 50, i                           ; rows 6 and 7: one logical line
        .byte 'A' + i .mod 26
        .endrepeat
        .byte $0D
        .byte "NEXT", $0D                       ; row 8
        .byte $13, "H"                          ; home: row 0 becomes HLAIN
        .byte $11, $11, $11, $11, $11, $11, $11, $11, $11, $0D ; row 9 and below
        .byte $0E                               ; lower-case set
        .byte 0
