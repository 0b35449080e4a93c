; Scrolled text in bank 1 with a character set copied into RAM: 38 columns with x
; scroll 5, 24 rows with y scroll 6. Screen $4400, characters $6000.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        lda #$33                ; Character ROM in at $D000 for the copy
        sta $01
        ldx #0
copy:   .repeat 8, P
        lda $D000 + P * 256,x
        sta $6000 + P * 256,x
        .endrepeat
        inx
        bne copy
        lda #$37
        sta $01
        lda #$02                ; CIA2 port A = %10: bank 1 ($4000)
        sta $DD00
        lda #$18                ; screen $4400, characters $6000
        sta $D018
        lda #$16                ; display on, 24 rows, y scroll 6
        sta $D011
        lda #$05                ; 38 columns, x scroll 5
        sta $D016
        lda #2
        sta $D020
        lda #0
        sta $D021
        sta $7FFF
        SEQUENTIAL_SCREEN $4400, $FF, 0
forever:
        jmp forever
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
