; The undocumented opcodes: their results and flags as the NMOS chip gives them in the
; exact mode, and as the standard mode gives them where that mode runs them (its five
; fatal opcodes and its cycle-dependent $AB are left out there). The expected values
; come from the models below, written from the opcodes' published behaviour.
        .include "exact.inc"
        .include "undocumented.inc"

; ANE and LXA: the bits of A that survive on the chip's internal bus.
UNSTABLE    = $EE
SH_POINTER  = $E0               ; and $E1: SHA (zp),Y's pointer
FILL        = $A5               ; what the cells next to a store hold

; ANC: A AND operand; C takes bit 7, as N does.
.macro  MODEL_ANC pv, av, mv
        res .set (av) & (mv)
        flags .set ((pv) & $7C) | (res >> 7)
        FLAGS_NZ
.endmacro

; ALR: A AND operand, shifted right.
.macro  MODEL_ALR pv, av, mv
        t_t .set (av) & (mv)
        res .set t_t >> 1
        flags .set ((pv) & $7C) | (t_t & 1)
        FLAGS_NZ
.endmacro

; ARR: A AND operand, rotated right with C. Binary: C is bit 6 of the result, V bit 6
; XOR bit 5. Decimal: N and Z from the rotated byte, V from bit 6 changing, then each
; digit of the AND corrected as the decimal adder would, C from the high digit's.
.macro  MODEL_ARR pv, av, mv
        t_t .set (av) & (mv)
        res .set (t_t >> 1) | (((pv) & FLAG_C) << 7)
  .if (pv) & FLAG_D
        flags .set ((pv) & $3C) | ((t_t ^ res) & FLAG_V)
        FLAGS_NZ
    .if ((t_t & $0F) + (t_t & 1)) > 5
        res .set (res & $F0) | ((res + 6) & $0F)
    .endif
    .if ((t_t & $F0) + (t_t & $10)) > $50
        res .set (res + $60) & $FF
        flags .set flags | FLAG_C
    .endif
  .else
        flags .set ((pv) & $3C) | ((res >> 6) & 1) | ((((res >> 6) ^ (res >> 5)) & 1) * FLAG_V)
        FLAGS_NZ
  .endif
.endmacro

; Immediate opcodes whose model is one of the above: spread inputs and edge cases.
.macro  IMM_MODEL_CASES opc, model
  .repeat 6, i
        SPREAD i, i * 3 + 1, i * 5 + 2
        model sp_ | FLAG_I, sa_, sm_
        IMMEDIATE opc, sp_, sa_, $11, sm_, res, $11, flags
  .endrep
        model FLAG_C | FLAG_V | FLAG_I, $F0, $0F
        IMMEDIATE opc, FLAG_C | FLAG_V, $F0, $11, $0F, res, $11, flags
        model FLAG_I, $FF, $FF
        IMMEDIATE opc, 0, $FF, $11, $FF, res, $11, flags
        model FLAG_C | FLAG_I, $C1, $FF
        IMMEDIATE opc, FLAG_C, $C1, $11, $FF, res, $11, flags
.endmacro

; SBX: X := (A AND X) - operand. Exact: the flags of that compare. Standard: Z and C set
; when the new X is $FF, N from X + 1.
.macro  SBX_CASE exact, pv, av, xv, mv, unused
        t_t .set (av) & (xv)
        res .set (t_t - (mv)) & $FF
  .if exact
        flags .set ((pv) & $7C) | FLAG_I | (t_t >= (mv))
        FLAGS_NZ
  .else
        t_w .set (res + 1) & $FF
        flags .set ((pv) & $7C) | FLAG_I | ((res = $FF) * (FLAG_Z | FLAG_C)) | (t_w & $80)
  .endif
        IMMEDIATE $CB, pv, av, xv, mv, av, res, flags
.endmacro

; LAS abs,Y: the byte AND S (exact; the standard mode ANDs A) to A, X and S.
.macro  LAS_CASE exact, pv, av, mv, unused1, unused2
  .if exact
        res .set (mv) & $FF     ; S is $FF here
  .else
        res .set (mv) & (av)
  .endif
        MODEL_NZ ((pv) | FLAG_I), res
        lda #mv
        sta ACELL
        SET pv, av, $11, $50
        .byte $BB, $F0, $02
        EXPECT res, res, $50, flags
        tsx
        cpx #res
        beq :+
        FAIL
:       ldx #$FF
        txs
.endmacro

; SHA, SHX, SHY, TAS absolute indexed (and SHA (zp),Y at SH_POINTER): the register (A
; AND X for SHA and TAS) AND the base's high byte + 1 is stored; in the exact mode a
; crossed page sends it to the page that value names. TAS also sets S := A AND X.
.macro  SH_CASE exact, opc, base, av, xv, yv
  .if opc = $9C
        t_i .set xv
        t_v .set yv
  .elseif opc = $9E
        t_i .set yv
        t_v .set xv
  .else
        t_i .set yv
        t_v .set (av) & (xv)
  .endif
        t_v .set t_v & (((base) >> 8) + 1)
        t_to .set (base) + t_i
        t_other .set (t_v << 8) | (t_to & $FF)
  .if exact .and (((base) ^ t_to) & $FF00)
        t_to .set t_other
        t_other .set (base) + t_i
  .endif
        lda #FILL
        sta t_other
        sta t_to
  .if opc = $93
        lda #<(base)
        sta SH_POINTER
        lda #>(base)
        sta SH_POINTER+1
  .endif
        SET 0, av, xv, yv
  .if opc = $93
        .byte opc, SH_POINTER
  .else
        .byte opc, <(base), >(base)
  .endif
        EXPECT av, xv, yv, 0
  .if opc = $9B
        tsx
        cpx #((av) & (xv))
        beq :+
        FAIL
:       ldx #$FF
        txs
  .endif
        EXPECT_MEM t_to, t_v
  .if t_other <> t_to
        EXPECT_MEM t_other, FILL
  .endif
.endmacro

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        INIT_FIXTURES
        HARNESS_SELF_TEST
        jmp combos

cases:
        ; LAX, both modes alike.
        LDAX_CASES

        ; SAX.
        IN_BOTH_MODES SAX_CASE, $83, izx, FLAG_Z, $F3, 0
        IN_BOTH_MODES SAX_CASE, $87, zp, FLAG_N, $F0, $0F
        IN_BOTH_MODES SAX_CASE, $87, zp, FLAG_C | FLAG_Z, $C3, $81
        IN_BOTH_MODES SAX_CASE, $8F, abs, FLAG_C, $C3, $81
        IN_BOTH_MODES SAX_CASE, $97, zpy, FLAG_V | FLAG_N, $3C, $E7

        ; ANC $0B, ALR, SBC $EB: both modes alike (binary mode).
        IMM_MODEL_CASES $0B, MODEL_ANC
        IMM_MODEL_CASES $4B, MODEL_ALR
        IMM_MODEL_CASES $EB, MODEL_SBC

        ; SBX.
        IN_BOTH_MODES SBX_CASE, 0, $FF, $00, $01
        IN_BOTH_MODES SBX_CASE, FLAG_C, $F3, $3E, $02
        IN_BOTH_MODES SBX_CASE, FLAG_V, $80, $80, $01
        IN_BOTH_MODES SBX_CASE, FLAG_N | FLAG_D, $7F, $F5, $05
        IN_BOTH_MODES SBX_CASE, FLAG_C, $0F, $FF, $10

        ; LAS.
        IN_BOTH_MODES LAS_CASE, FLAG_Z, $CE, $F3
        IN_BOTH_MODES LAS_CASE, FLAG_N, $7F, $E8

        ; SHY, SHX, SHA absolute indexed, without and with a page crossed.
        IN_BOTH_MODES SH_CASE, $9C, $1200, $00, $10, $FF
        IN_BOTH_MODES SH_CASE, $9C, $12F0, $00, $20, $0E
        IN_BOTH_MODES SH_CASE, $9E, $1200, $00, $FF, $10
        IN_BOTH_MODES SH_CASE, $9E, $12F0, $00, $0E, $20
        IN_BOTH_MODES SH_CASE, $9F, $1200, $7F, $F3, $10
        IN_BOTH_MODES SH_CASE, $9F, $12F0, $0F, $FE, $20

        NOOP_CASES

        ; The rest is the exact mode's only.
        lda TEST_MODE
        bne exact_only
        REPORT_PASS
exact_only:
        jmp exact_cases

        CHECK_ROUTINE

irq:    jmp report_fail
nmi:    rti

        REPORT_FAIL_HANDLER

        .reloc
        .segment "BASIC"
combos:
        ; The combined read-modify-write families in every mode, both modes alike.
        COMBO_ALL_MODES $00, 0
        COMBO_ALL_MODES $20, 1
        COMBO_ALL_MODES $40, 2
        COMBO_ALL_MODES $60, 3
        COMBO_ALL_MODES $C0, 4
        COMBO_ALL_MODES $E0, 5
        jmp cases

exact_cases:
        ; ANC $2B, ARR, ANE, LXA.
        IMM_MODEL_CASES $2B, MODEL_ANC
        IMM_MODEL_CASES $6B, MODEL_ARR
        .repeat 4, i
        SPREAD i, i * 7 + 3, i * 11 + 5
        MODEL_ARR sp_ | FLAG_D | FLAG_I, sa_, sm_
        IMMEDIATE $6B, sp_ | FLAG_D, sa_, $11, sm_, res, $11, flags
        .endrep
        MODEL_ARR FLAG_D | FLAG_C | FLAG_I, $FF, $FF
        IMMEDIATE $6B, FLAG_D | FLAG_C, $FF, $11, $FF, res, $11, flags
        MODEL_ARR FLAG_D | FLAG_I, $5A, $5F
        IMMEDIATE $6B, FLAG_D, $5A, $11, $5F, res, $11, flags
        .repeat 4, i
        SPREAD i, i * 5 + 1, i * 9 + 7
        MODEL_NZ sp_ | FLAG_I, (sa_ | UNSTABLE) & $3C & sm_
        IMMEDIATE $8B, sp_, sa_, $3C, sm_, res, $3C, flags
        MODEL_NZ sp_ | FLAG_I, (sa_ | UNSTABLE) & sm_
        IMMEDIATE $AB, sp_, sa_, $3C, sm_, res, res, flags
        .endrep
        MODEL_NZ FLAG_I, (0 | UNSTABLE) & $FF & $FF
        IMMEDIATE $8B, 0, $00, $FF, $FF, res, $FF, flags
        MODEL_NZ FLAG_I, (0 | UNSTABLE) & $11
        IMMEDIATE $AB, 0, $00, $FF, $11, res, res, flags

        ; SHA (zp),Y and TAS, without and with a page crossed.
        SH_CASE MODE_EXACT, $93, $1200, $7F, $F3, $10
        SH_CASE MODE_EXACT, $93, $12F0, $0F, $FE, $20
        SH_CASE MODE_EXACT, $9B, $1200, $FF, $FE, $10
        SH_CASE MODE_EXACT, $9B, $12F0, $FC, $FF, $20
        REPORT_PASS

        .segment "VECTORS"
        .word nmi, reset, irq
