; Instruction test: branches, JMP, JSR/RTS, the stack (PHA PLA PHP PLP TSX TXS and its
; wrap inside page 1), BRK and RTI.
        .include "cpu_check.inc"

brk_p       = $70               ; what the IRQ/BRK handler found on the stack
brk_lo      = $71
brk_hi      = $72
brk_live_p  = $73               ; P inside the handler
brk_count   = $74
jsr_lo      = $75               ; the return address the subroutine found
jsr_hi      = $76

; A branch whose condition holds: taken forward, then backward, flags unchanged.
.macro  TAKEN op, pv
        .local fwd, back, done
        SET pv, $11, $22, $33
        op fwd
        FAIL
back:   EXPECT $11, $22, $33, (pv) | FLAG_I
        jmp done
fwd:    op back
        FAIL
done:
.endmacro

; A branch whose condition fails: falls through, flags unchanged.
.macro  NOT_TAKEN op, pv
        .local skip, done
        SET pv, $11, $22, $33
        op skip
        EXPECT $11, $22, $33, (pv) | FLAG_I
        jmp done
skip:   FAIL
done:
.endmacro

; Both outcomes of a branch on one flag, with every other flag set against it.
.macro  BRANCH_ON_CLEAR op, flag
        TAKEN op, $CF & ~(flag)
        TAKEN op, 0
        NOT_TAKEN op, flag
        NOT_TAKEN op, $CF
.endmacro
.macro  BRANCH_ON_SET op, flag
        TAKEN op, flag
        TAKEN op, $CF
        NOT_TAKEN op, $CF & ~(flag)
        NOT_TAKEN op, 0
.endmacro

        .segment "KERNEL"
reset:  CPU_TEST_START

        BRANCH_ON_CLEAR bpl, FLAG_N
        BRANCH_ON_SET bmi, FLAG_N
        BRANCH_ON_CLEAR bvc, FLAG_V
        BRANCH_ON_SET bvs, FLAG_V
        BRANCH_ON_CLEAR bcc, FLAG_C
        BRANCH_ON_SET bcs, FLAG_C
        BRANCH_ON_CLEAR bne, FLAG_Z
        BRANCH_ON_SET beq, FLAG_Z

        ; The longest branches: +127 and -128.
        SET 0, 0, 0, 0
        beq far_fail            ; Z clear: not taken
        bne far_forward
far_fail:
        .res 127, $2B           ; FAILs
far_forward:
        jmp far_back_start
far_back_target:
        jmp far_done
        .res 123, $2B
far_back_start:
        bne far_back_target     ; 2 + 123 + 3 bytes back: -128
far_done:
        ; Branches on the results of operations, not only on pulled flags.
        lda #$80
        beq @fail
        bpl @fail
        bne @result1
@fail:  FAIL
@result1:
        lda #$00
        bne @fail
        bmi @fail
        beq @result2
        FAIL
@result2:
        lda #$40
        cmp #$41                ; borrow, negative difference
        bcs @fail
        beq @fail
        bpl @fail
        bcc @result3
        FAIL
@result3:
        lda #$7F
        adc #$01                ; carry clear: $80, overflow
        bvc @fail
        bcs @fail
        bvs @result4
        FAIL
@result4:
        jmp flow

        CHECK_ROUTINE

; Records the stack frame the interrupt entry left: P, return address, and P inside.
irq:    php                     ; P inside the handler, before anything changes it
        pha
        txa
        pha
        tsx                     ; $0101,X: X; $0102,X: A; $0103,X: P inside;
        lda $0103,x             ; then the pushed P, low, high
        sta brk_live_p
        lda $0104,x
        sta brk_p
        lda $0105,x
        sta brk_lo
        lda $0106,x
        sta brk_hi
        inc brk_count
        pla
        tax
        pla
        plp
        rti
nmi:    FAIL

        .segment "BASIC"
flow:
        ; JMP (abs) takes the target's high byte from the pointer's own page.
        lda #<jmp_target
        sta $02FF
        lda #>jmp_target
        sta $0200
        lda #>jmp_wrong
        sta $0300
        .byte $6C, $FF, $02     ; JMP ($02FF), written as bytes: the page wrap is the point
jmp_wrong:
        FAIL
        .res 255, $2B           ; the wrong target lies a page above the right one
jmp_target:
        ; JMP (abs) within a page.
        lda #<jmp_target2
        sta $0340
        lda #>jmp_target2
        sta $0341
        jmp ($0340)
        FAIL
jmp_target2:

        ; JSR pushes the address of its own last byte, high byte first; RTS returns
        ; past it. Neither touches the flags.
        SET $C3, $11, $22, $33
        jsr subroutine
jsr_last = * - 1
        EXPECT $11, $22, $33, $C3
        EXPECT_MEM jsr_hi, >jsr_last
        EXPECT_MEM jsr_lo, <jsr_last
        ; Nested: the stack pointer comes back.
        ldx #$FF
        txs
        jsr nested
        tsx
        cpx #$FF
        beq @nested_ok
        FAIL
@nested_ok:

        ; PHA stores, then decrements; PLA increments, then loads and sets N and Z.
        SET 0, $80, $FF, $33
        pha
        EXPECT_MEM $01FF, $80   ; before the checks push there themselves
        clc
        lda #$01
        pla
        EXPECT $80, $FF, $33, FLAG_N
        SET FLAG_N, $00, $FF, $33
        pha
        lda #$80
        pla
        EXPECT $00, $FF, $33, FLAG_Z
        ; PHP pushes P with bits 4 and 5 set; PLA sees them.
        SET $C3, $11, $22, $33
        php
        pla
        EXPECT $F7, $22, $33, FLAG_N | FLAG_V | FLAG_C
        SET 0, $11, $22, $33
        php
        pla
        EXPECT $34, $22, $33, 0
        ; PLP takes every flag from the stack.
        .repeat 4, i
        pulled_ .set (($CF - i * $41) & $CF) | FLAG_I
        SET 0, pulled_, $22, $33
        pha
        lda #$00
        plp
        EXPECT $00, $22, $33, pulled_
        .endrep
        ; The stack wraps inside page 1.
        ldx #$00
        txs
        lda #$5E
        pha                     ; stored at $0100, S wraps to $FF
        tsx
        cpx #$FF
        beq @wrap_down
        FAIL
@wrap_down:
        EXPECT_MEM $0100, $5E
        lda #$00
        pla                     ; S wraps back to $00, loads $0100
        tsx
        cpx #$00
        beq @wrap_up
        FAIL
@wrap_up:
        cmp #$5E
        beq @wrap_value
        FAIL
@wrap_value:
        ldx #$FF
        txs

        ; BRK: pushes the address two past it and P with bit 4 set, sets I, keeps D,
        ; continues at the $FFFE vector; RTI restores P and returns.
        lda #$00
        sta brk_count
        SET FLAG_D | FLAG_C | FLAG_V, $11, $22, $33
brk_at:
        brk
        FAIL                    ; the byte after BRK is skipped
        EXPECT $11, $22, $33, FLAG_D | FLAG_C | FLAG_V
        EXPECT_MEM brk_count, 1
        EXPECT_MEM brk_p, FLAG_D | FLAG_C | FLAG_V | FLAG_I | $30
        EXPECT_MEM brk_lo, <(brk_at + 2)
        EXPECT_MEM brk_hi, >(brk_at + 2)
        EXPECT_MEM brk_live_p, FLAG_D | FLAG_C | FLAG_V | FLAG_I | $30
        ; BRK with N and Z.
        SET FLAG_N | FLAG_Z, $11, $22, $33
        brk
        FAIL
        EXPECT $11, $22, $33, FLAG_N | FLAG_Z
        EXPECT_MEM brk_p, FLAG_N | FLAG_Z | FLAG_I | $30
        ; BRK sets I; RTI clears it again as pushed.
        lda #$00
        pha
        plp                     ; I clear: nothing is pending
brk_at2:
        brk
        FAIL
        php
        sei
        pla
        cmp #$30                ; P = 0 as pulled before the BRK: I clear again
        beq @i_back
        FAIL
@i_back:
        EXPECT_MEM brk_p, $30
        EXPECT_MEM brk_live_p, $34
        EXPECT_MEM brk_lo, <(brk_at2 + 2)

        ; RTI pulls P (every flag, I too), then the address, without adding one.
        lda #>rti_target
        pha
        lda #<rti_target
        pha
        lda #$C3                ; N V Z C, I clear: no interrupt is pending
        pha
        lda #$00
        rti
        FAIL
rti_target:
        php
        sei
        pla
        cmp #$F3
        beq @rti_ok
        FAIL
@rti_ok:
        PASS

; Copies the return address JSR pushed, leaving A, X and P alone.
subroutine:
        php
        pha
        txa
        pha
        tsx                     ; X, A, P, then the return address low and high
        lda $0104,x
        sta jsr_lo
        lda $0105,x
        sta jsr_hi
        pla
        tax
        pla
        plp
        rts
nested: jsr nested2
        rts
nested2:
        tsx
        cpx #$FB                ; two return addresses on the stack
        beq @ok
        FAIL
@ok:    rts

        .segment "VECTORS"
        .word nmi, reset, irq
