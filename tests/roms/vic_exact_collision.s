; The moment of a sprite-sprite collision in the hardware-exact mode. Sprites 0 and 1,
; solid, Y 60 (rows on lines 61-81; with a Y below 56 they would come again from
; line 256 + Y), X 100 and 110: their first common pixel, X 110, is drawn in cycle 26
; of line 61 (cycle c draws from X = 24 + 8 (c - 16)). The
; collision latches $D019 bit 2 there: a read of $D019 in cycle 25 finds it clear, one
; in cycle 26 finds it set (the VIC's part of a cycle comes before the processor's
; access). With the source enabled, IRQ goes low in cycle 26; the processor looks at
; the line before the last cycle of each instruction, after the cycle before it, so in
; a run of NOPs from cycle 25 (NOP k in cycles 25 + 2k and 26 + 2k) NOP 0 does not see
; it and NOP 1 (cycles 27 and 28) does: the return address is that of NOP 2.
; The fetches of both sprites' first row at the end of line 60 take 7 cycles (BA from
; cycle 55, their s-accesses in 58 to 61).
; The screen is off (no bad lines); collisions happen in the border as well.
        .include "exact.inc"
        .include "vic_exact.inc"

got     = $80
seen    = $81                   ; the return address the interrupt pushed, and $82

; Before line 61 of a frame: $D01E read (cleared), $D019's sources acknowledged, then
; cycle 20 of line 61 (SYNC_TO_LINE's cycle 13 and the 7 cycles of the sprites' fetches).
.macro  TO_LINE_61
        .local lower, upper
lower:  bit $D011               ; the lower part of a frame ...
        bpl lower
upper:  bit $D011               ; ... and its top
        bmi upper
        lda $D01E
        lda #$0F
        sta $D019
        SYNC_LINE 20
        SYNC_TO_LINE 61
.endmacro

        .segment "KERNEL"
reset:  EXACT_TEST_START
        ldx #62                 ; block $80 ($2000) solid
        lda #$FF
fill:   sta $2000,x
        dex
        bpl fill
        lda #$14                ; the video matrix at $0400, its sprite pointers at $07F8
        sta $D018
        lda #$80
        sta $07F8
        sta $07F9
        lda #100
        sta $D000
        lda #110
        sta $D002
        lda #60
        sta $D001
        sta $D003
        lda #$03
        sta $D015

        TO_LINE_61              ; cycle 20
        DELAY 2                 ; 20-21
        lda $D019               ; 22-25: read in cycle 25
        and #$04
        CHECK_CASE 0, $00
        TO_LINE_61
        DELAY 3                 ; 20-22
        lda $D019               ; 23-26: read in cycle 26
        and #$04
        CHECK_CASE 1, $04
        lda $D01E
        CHECK_CASE 2, $03

        lda #$04                ; the sprite-sprite source enabled
        sta $D01A
        TO_LINE_61              ; (I is set: the acknowledge leaves no request)
        DELAY 3                 ; 20-22
        cli                     ; 23-24
slide:  .repeat 20              ; NOP k in 25 + 2k, 26 + 2k
        nop
        .endrepeat
        sei
        lda seen+1
        CHECK_CASE 3, >(slide + 2)
        lda seen
        CHECK_CASE 4, <(slide + 2)
        REPORT_PASS

; The collision's interrupt: the return address it pushed; the source acknowledged.
irq:    pha
        txa
        pha
        tsx
        lda $0103,x             ; P, return address low, high above X and A
        and #$10
        beq collision
        pla                     ; a BRK: a failed check
        tax
        pla
        jmp report_fail
collision:
        lda $0104,x
        sta seen
        lda $0105,x
        sta seen+1
        lda #$04
        sta $D019
        pla
        tax
        pla
nmi:    rti

        REPORT_FAIL_HANDLER

        .segment "VECTORS"
        .word nmi, reset, irq
