; Standard bitmap at $2000: the 512 characters of our character set copied in as
; cells (cell c shows character c mod 512); screen byte c mod 256 gives the colours
; (high nibble set bits, low nibble clear bits).
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  VIC_START
        jsr copy_cells
        lda #$18                ; screen $0400, bitmap $2000
        sta $D018
        lda #$3B                ; bitmap, display on, 25 rows
        sta $D011
        lda #$08
        sta $D016
        lda #9
        sta $D020
        SEQUENTIAL_SCREEN $0400, $FF, 0
forever:
        jmp forever

; $D000-$DFFF of the Character ROM to $2000 and again to $3000.
copy_cells:
        lda #$33
        sta $01
        ldx #0
@copy:  .repeat 16, P
        lda $D000 + P * 256,x
        sta $2000 + P * 256,x
        sta $3000 + P * 256,x
        .endrepeat
        inx
        beq @done
        jmp @copy
@done:
        lda #$37
        sta $01
        rts
nmi:
irq:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
