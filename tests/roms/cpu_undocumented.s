; Instruction test: the undocumented opcodes the interpreter executes. They are written
; as bytes with the opcode numbers of the machine's documentation; the expected values
; come from the models below, which follow those opcodes' rules.
        .include "cpu_check.inc"
        .include "undocumented.inc"

; STANDX: the cell gets A AND X, which also sets N and Z.
.macro  STANDX opc, mode, pv, av, xv
        SAX_CASE 0, opc, mode, pv, av, xv
.endmacro



        .segment "KERNEL"
reset:  CPU_TEST_START
        jmp combos

rom_checks:
        ; ASLORA on the Basic ROM: the RAM underneath gets the shifted ROM byte, A is
        ; ORed with the ROM byte itself (read back through the ROM).
        SET 0, $02, 0, 0
        .byte $0F, <rom_byte, >rom_byte
        EXPECT $02 | ROM_BYTE, 0, 0, FLAG_C | FLAG_N
        ; DECCMP on the ROM: compares with the ROM byte, not with the decremented one.
        SET 0, ROM_BYTE2, 0, 0
        .byte $CF, <rom_byte2, >rom_byte2
        EXPECT ROM_BYTE2, 0, 0, FLAG_Z | FLAG_C
        lda #$36
        sta $01
        EXPECT_MEM rom_byte, <(ROM_BYTE << 1)
        EXPECT_MEM rom_byte2, ROM_BYTE2 - 1
        lda #$37
        sta $01
        ; ASLORA on the port register: written through the port (bit 4 forced on),
        ; combined with the stored value. $37 << 1 = $6E, stored as $7E: configuration
        ; 6, the Kernel ROM stays.
        SET 0, $00, 0, 0
        .byte $07, $01
        EXPECT $7E, 0, 0, 0
        EXPECT_MEM $01, $7E
        lda #$37
        sta $01
        PASS

        CHECK_ROUTINE

nmi:
irq:    FAIL

        .segment "BASIC"
ROM_BYTE = $C1
ROM_BYTE2 = $5A
rom_byte:
        .byte ROM_BYTE
rom_byte2:
        .byte ROM_BYTE2
combos:
        COMBO_FAMILY $00
        COMBO_FAMILY $20
        COMBO_FAMILY $40
        COMBO_FAMILY $60
        COMBO_FAMILY $C0
        COMBO_FAMILY $E0
        ; The families that use ADC and SBC in decimal mode.
        COMBO $60, $07, zp, FLAG_D, $45, $24                ; ROR $24 = $12, C out 0
        COMBO $60, $07, zp, FLAG_D | FLAG_C, $45, $25       ; ROR $25 = $92, C out 1
        COMBO $E0, $07, zp, FLAG_D | FLAG_C, $45, $11       ; $45 - $12
        COMBO $E0, $0F, abs, FLAG_D, $10, $08               ; $10 - $09 - 1
        jmp loads_stores

        .segment "KERNEL"
loads_stores:
        LDAX_CASES
        .repeat 2, i
        STANDX $83, izx, FLAG_Z, $F3 - i * $71, 0
        STANDX $87, zp, FLAG_N, $F0, $0F + i * $F0
        STANDX $8F, abs, FLAG_C, $C3 - i, $81 + i
        STANDX $97, zpy, FLAG_V, $3C + i * $80, $E7
        .endrep
        STANDX $87, zp, 0, $F0, $0F                 ; zero: Z set

        ; $9C, $9E, $9F: a register (or two) AND the operand's high byte plus one, stored
        ; at the indexed address; no flags. $7FF0 + $50 = $8040, high byte + 1 = $80.
        lda #$00
        sta $8040
        SET FLAG_C, $FF, $50, $FF
        .byte $9C, $F0, $7F
        EXPECT $FF, $50, $FF, FLAG_C
        EXPECT_MEM $8040, $80
        lda #$00
        sta $8040
        SET FLAG_Z, $FF, $C1, $50
        .byte $9E, $F0, $7F
        EXPECT $FF, $C1, $50, FLAG_Z
        EXPECT_MEM $8040, $80
        lda #$FF
        sta $8040
        SET FLAG_N, $F0, $CF, $50
        .byte $9F, $F0, $7F
        EXPECT $F0, $CF, $50, FLAG_N
        EXPECT_MEM $8040, $C0 & $CF & $80
        lda #$FF
        sta $0241
        SET 0, $FF, $01, $FF
        .byte $9C, $40, $02                         ; Y AND $03 at $0241
        EXPECT $FF, $01, $FF, 0
        EXPECT_MEM $0241, $03

        ; Immediate opcodes.      P in        A    X    operand   A    X    P out
        IMMEDIATE $0B, FLAG_C,      $F0, $11, $8F,    $80, $11, FLAG_N | FLAG_C
        IMMEDIATE $0B, FLAG_C,      $F0, $11, $0F,    $00, $11, FLAG_Z
        IMMEDIATE $0B, 0,           $7F, $11, $3F,    $3F, $11, 0
        IMMEDIATE $4B, 0,           $F1, $11, $8F,    $40, $11, FLAG_C
        IMMEDIATE $4B, FLAG_C | FLAG_N, $F0, $11, $0F, $00, $11, FLAG_Z
        IMMEDIATE $4B, FLAG_V,      $FF, $11, $FF,    $7F, $11, FLAG_V | FLAG_C
        IMMEDIATE $AB, FLAG_N,      $FF, $11, $00,    $00, $00, FLAG_Z
        IMMEDIATE $CB, 0,           $FF, $00, $01,    $FF, $FF, FLAG_Z | FLAG_C
        IMMEDIATE $CB, FLAG_C,      $F3, $3E, $02,    $F3, $30, 0
        IMMEDIATE $CB, FLAG_V,      $80, $80, $01,    $80, $7F, FLAG_V | FLAG_N
        .repeat 6, i
        SPREAD i, i + 2, i + 4
        MODEL_SBC sp_ | FLAG_I, sa_, sm_
        IMMEDIATE $EB, sp_, sa_, $11, sm_, res, $11, flags
        .endrep
        MODEL_SBC FLAG_D | FLAG_C | FLAG_I, $42, $17
        IMMEDIATE $EB, FLAG_D | FLAG_C, $42, $11, $17, res, $11, flags

        ; $BB abs,Y: the byte AND A goes to A, X and the stack pointer.
        lda #$F3
        sta ACELL
        SET FLAG_Z, $CE, $11, $50
        .byte $BB, $F0, $02
        EXPECT $C2, $C2, $50, FLAG_N
        tsx
        cpx #$C2
        beq @sp_ok
        FAIL
@sp_ok: ldx #$FF
        txs

        NOOP_CASES
        jmp rom_checks

        .segment "VECTORS"
        .word nmi, reset, irq
