; Instruction test: ORA AND EOR ADC SBC CMP CPX CPY BIT in every addressing mode, with
; their flags, and ADC/SBC in decimal mode.
        .include "cpu_check.inc"

.macro  ALU_ALL_MODES op
        .repeat 20, i
        SPREAD i, i, i
        ALU op, imm, sp_, sa_, sm_
        .endrep
        .repeat 2, i
        SPREAD i + 3, i + 7, i + 1
        ALU op, zp, sp_, sa_, sm_
        SPREAD i + 4, i + 8, i + 2
        ALU op, zpx, sp_, sa_, sm_
        SPREAD i + 5, i + 9, i + 3
        ALU op, abs, sp_, sa_, sm_
        SPREAD i + 6, i + 10, i + 4
        ALU op, abx, sp_, sa_, sm_
        SPREAD i + 7, i + 11, i + 5
        ALU op, aby, sp_, sa_, sm_
        SPREAD i + 8, i + 12, i + 6
        ALU op, izx, sp_, sa_, sm_
        SPREAD i + 9, i + 13, i + 7
        ALU op, izy, sp_, sa_, sm_
        .endrep
.endmacro

; Two valid BCD operands from two numbers: sa_, sm_.
.macro  BCD_SPREAD na, nm
        t_n .set (na) .mod 100
        sa_ .set ((t_n / 10) << 4) | (t_n .mod 10)
        t_n .set (nm) .mod 100
        sm_ .set ((t_n / 10) << 4) | (t_n .mod 10)
.endmacro

        .segment "KERNEL"
reset:  CPU_TEST_START
        jmp logic

arithmetic:
        ALU_ALL_MODES adc
        ALU_ALL_MODES sbc
        ; Carry and overflow boundaries.
        ALU adc, imm, 0, $7F, $01       ; overflow into the sign
        ALU adc, imm, 0, $80, $80       ; overflow, carry, zero
        ALU adc, imm, FLAG_C, $FF, $00  ; carry in makes zero
        ALU adc, imm, FLAG_C, $FF, $FF
        ALU adc, imm, FLAG_V, $01, $01  ; V cleared
        ALU sbc, imm, FLAG_C, $80, $01  ; overflow out of the sign
        ALU sbc, imm, FLAG_C, $7F, $FF
        ALU sbc, imm, 0, $00, $00       ; borrow in
        ALU sbc, imm, FLAG_C, $42, $42  ; zero, no borrow
        ALU sbc, imm, FLAG_C | FLAG_V, $01, $02
        ; Decimal mode, valid BCD digits.
        .repeat 24, i
        BCD_SPREAD i * 37 + 3, i * 59 + 11
        ALU adc, imm, FLAG_D | ((i & 1) * FLAG_C), sa_, sm_
        BCD_SPREAD i * 41 + 7, i * 67 + 13
        ALU sbc, imm, FLAG_D | ((i & 1) * FLAG_C), sa_, sm_
        .endrep
        ALU adc, imm, FLAG_D, $09, $09
        ALU adc, imm, FLAG_D, $99, $01
        ALU adc, imm, FLAG_D | FLAG_C, $99, $99
        ALU adc, imm, FLAG_D, $50, $50
        ALU sbc, imm, FLAG_D | FLAG_C, $10, $09
        ALU sbc, imm, FLAG_D | FLAG_C, $00, $01
        ALU sbc, imm, FLAG_D, $00, $00
        ALU sbc, imm, FLAG_D | FLAG_C, $80, $01
        ALU adc, zp, FLAG_D, $25, $48
        ALU sbc, abx, FLAG_D | FLAG_C, $25, $48
        ALU adc, izy, FLAG_D | FLAG_C, $64, $35
        ; Decimal mode is off again after CLD.
        SET FLAG_D, $09, 0, 0
        cld
        adc #$09
        EXPECT $12, 0, 0, FLAG_I
        PASS

        CHECK_ROUTINE

nmi:
irq:    FAIL

        .segment "BASIC"
logic:
        ALU_ALL_MODES ora
        ALU_ALL_MODES and
        ALU_ALL_MODES eor
        ALU_ALL_MODES cmp
        ALU ora, imm, FLAG_N, $00, $00
        ALU and, imm, 0, $F0, $0F
        ALU eor, imm, 0, $A5, $A5
        ALU cmp, imm, 0, $40, $40       ; equal: Z and C
        ALU cmp, imm, FLAG_C, $40, $41  ; below: borrow
        ALU cmp, imm, FLAG_V, $00, $80  ; V is kept
        ALU cmp, imm, 0, $80, $00
        .repeat 6, i
        SPREAD i, i + 2, i
        ALU bit, zp, sp_, sa_, sm_
        SPREAD i + 1, i + 3, i + 5
        ALU bit, abs, sp_, sa_, sm_
        .endrep
        ALU bit, zp, FLAG_C, $0F, $F0   ; Z from A AND M, N and V from M
        ALU bit, abs, FLAG_N | FLAG_V, $FF, $01
        .repeat 6, i
        SPREAD i, i, i
        CPXY cpx, imm, sp_, sa_, sm_
        SPREAD i + 1, i + 4, i + 2
        CPXY cpx, zp, sp_, sa_, sm_
        SPREAD i + 2, i + 5, i + 3
        CPXY cpx, abs, sp_, sa_, sm_
        SPREAD i + 3, i + 6, i + 4
        CPXY cpy, imm, sp_, sa_, sm_
        SPREAD i + 4, i + 7, i + 5
        CPXY cpy, zp, sp_, sa_, sm_
        SPREAD i + 5, i + 8, i + 6
        CPXY cpy, abs, sp_, sa_, sm_
        .endrep
        CPXY cpx, imm, 0, $10, $10
        CPXY cpy, imm, FLAG_C, $00, $01
        jmp arithmetic

        .segment "VECTORS"
        .word nmi, reset, irq
