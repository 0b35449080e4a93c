; Instruction test: loads, stores, read-modify-write, register transfers, increments,
; flag instructions, and how accesses meet the memory map (ROM writes land in the RAM
; underneath, the processor port at $00/$01, wraps at the top of memory).
        .include "cpu_check.inc"

rom_pointer = $60               ; points to the start of the Basic ROM

; LDX and LDY: the loaded register is the checked result.
.macro  LOADXY op, mode, pv, mv
        MODE_INDEX mode
        MODEL_NZ ((pv) | FLAG_I), mv
        PUT_OPERAND mode, mv
        SET pv, $A5, mode_x, mode_y
        INSN op, mode, mv
  .if .xmatch({op}, ldx)
        EXPECT $A5, res, mode_y, flags
  .else
        EXPECT $A5, mode_x, res, flags
  .endif
.endmacro

; STA, STX, STY: the cell receives the register, P is unchanged.
.macro  STORE op, mode, pv, value
        MODE_INDEX mode
        PUT_OPERAND mode, (value) ^ $FF
  .if .xmatch({op}, sta)
        SET pv, value, mode_x, mode_y
        INSN op, mode, 0
        EXPECT value, mode_x, mode_y, (pv) | FLAG_I
  .elseif .xmatch({op}, stx)
        SET pv, $A5, value, mode_y
        INSN op, mode, 0
        EXPECT $A5, value, mode_y, (pv) | FLAG_I
  .else
        SET pv, $A5, mode_x, value
        INSN op, mode, 0
        EXPECT $A5, mode_x, value, (pv) | FLAG_I
  .endif
        EXPECT_CELL mode, value
.endmacro

; An implied instruction with its expected registers and P.
.macro  IMPLIED op, pv, av, xv, yv, ea, ex, ey, ep
        SET pv, av, xv, yv
        op
        EXPECT ea, ex, ey, (ep) | FLAG_I
.endmacro

.macro  RMW_ALL op
        .repeat 6, i
        SPREAD i, 0, i * 3 + 1
        RMW op, acc, sp_, sm_
        .endrep
        .repeat 2, i
        SPREAD i + 1, 0, i + 5
        RMW op, zp, sp_, sm_
        SPREAD i + 2, 0, i + 7
        RMW op, zpx, sp_, sm_
        SPREAD i + 3, 0, i + 9
        RMW op, abs, sp_, sm_
        SPREAD i + 4, 0, i + 11
        RMW op, abx, sp_, sm_
        .endrep
        RMW op, acc, 0, $80
        RMW op, acc, FLAG_C, $01
        RMW op, zp, FLAG_C | FLAG_N, $00
        RMW op, abs, 0, $FF
.endmacro

.macro  INCDEC_ALL op
        .repeat 2, i
        SPREAD i + 1, 0, i * 5 + 2
        RMW op, zp, sp_, sm_
        SPREAD i + 2, 0, i * 5 + 3
        RMW op, zpx, sp_, sm_
        SPREAD i + 3, 0, i * 5 + 4
        RMW op, abs, sp_, sm_
        SPREAD i + 4, 0, i * 5 + 5
        RMW op, abx, sp_, sm_
        .endrep
        RMW op, zp, FLAG_C, $FF
        RMW op, abs, 0, $00
        RMW op, zpx, FLAG_V, $7F
        RMW op, abx, FLAG_N, $80
        RMW op, zp, 0, $01
.endmacro

        .segment "KERNEL"
reset:  CPU_TEST_START
        jmp basic_start

memory_map:
        ; A ROM write goes to the RAM underneath; reads still see the ROM until the
        ; port switches it out.
        lda #$5A
        sta basic_start         ; absolute
        ldy #$01
        sta (rom_pointer),y     ; (zp),Y
        EXPECT_MEM basic_start, BASIC_FIRST
        EXPECT_MEM basic_start + 1, BASIC_SECOND
        inc basic_start + 2     ; read-modify-write: the ROM byte plus 1, into RAM
        lda #$36                ; Basic ROM out
        sta $01
        EXPECT_MEM basic_start, $5A
        EXPECT_MEM basic_start + 1, $5A
        EXPECT_MEM basic_start + 2, <(BASIC_THIRD + 1)
        lda #$37
        sta a:$0001             ; the port written through the map, not the zero page
        EXPECT_MEM basic_start, BASIC_FIRST
        ; The port register reads back with bit 4 set; the direction register as written.
        lda #$27
        sta $01
        EXPECT_MEM $01, $37
        EXPECT_MEM a:$0001, $37
        EXPECT_MEM $00, $2F
        ; Kernel ROM out (configuration 5): RAM at $E000-$FFFF is seen, and this code,
        ; which runs from the Kernel ROM, must first move to RAM to survive it.
        ldx #kernel_out_end - kernel_out - 1
@copy:  lda kernel_out,x
        sta $0400,x
        dex
        bpl @copy
        jsr $0400
        cmp #$C3
        beq @back
        FAIL
@back:  EXPECT_MEM $E000, KERNEL_FIRST
        ; Indexed beyond $FFFF wraps to the zero page; (zp),Y takes the pointer's high
        ; byte from $00, the direction register ($2F).
        lda #$99
        sta $02
        ldx #$03
        lda $FFFF,x
        cmp #$99
        beq @wrapped
        FAIL
@wrapped:
        lda #$00
        sta $FF
        ldy #$10
        lda #$A7
        sta ($FF),y
        EXPECT_MEM $2F10, $A7
        PASS

; Runs from RAM at $0400: switches the Kernel ROM out, writes and reads $E000 (RAM
; now), switches it back. Returns $C3 in A when the RAM was seen.
kernel_out:
        lda #$35
        sta $01
        lda #$C3
        sta $E000
        lda #$00
        lda $E000
        ldx #$37
        stx $01
        rts
kernel_out_end:

        CHECK_ROUTINE

nmi:
irq:    FAIL

KERNEL_FIRST = $78              ; the SEI at reset, the first byte of the Kernel ROM

        .segment "BASIC"
basic_start:
BASIC_FIRST = $A2
BASIC_SECOND = $00
BASIC_THIRD = $86
        ldx #$00                ; $A2 $00: the bytes the map test reads back
        stx rom_pointer         ; $86 $60
        lda #>basic_start
        sta rom_pointer + 1
        jmp loads

loads:
        .repeat 3, i
        SPREAD 0, 0, i * 85
        ALU lda, imm, sp_, 0, sm_
        ALU lda, zp, FLAG_C | FLAG_V, 0, sm_
        ALU lda, zpx, FLAG_N, 0, sm_
        ALU lda, abs, 0, 0, sm_
        ALU lda, abx, FLAG_Z, 0, sm_
        ALU lda, aby, FLAG_C, 0, sm_
        ALU lda, izx, 0, 0, sm_
        ALU lda, izy, FLAG_N | FLAG_Z, 0, sm_
        .endrep
        ALU lda, imm, FLAG_N, $55, $00
        ALU lda, imm, FLAG_Z, $55, $80
        .repeat 2, i
        LOADXY ldx, imm, FLAG_C, i * $80
        LOADXY ldx, zp, FLAG_Z, i * $80 + $7F
        LOADXY ldx, zpy, FLAG_N, i * $80 + 1
        LOADXY ldx, abs, 0, i * $80 + $40
        LOADXY ldx, aby, FLAG_V, i * $80
        LOADXY ldy, imm, FLAG_C, i * $80
        LOADXY ldy, zp, FLAG_Z, i * $80 + $7F
        LOADXY ldy, zpx, FLAG_N, i * $80 + 1
        LOADXY ldy, abs, 0, i * $80 + $40
        LOADXY ldy, abx, FLAG_V, i * $80
        .endrep

        .repeat 2, i
        STORE sta, zp, FLAG_Z, $00 + i * $80
        STORE sta, zpx, FLAG_N, $01 + i * $80
        STORE sta, abs, FLAG_C, $7E + i * $80
        STORE sta, abx, FLAG_V, $33 + i * $80
        STORE sta, aby, 0, $44 + i * $80
        STORE sta, izx, FLAG_Z | FLAG_C, $55 + i * $80
        STORE sta, izy, FLAG_N | FLAG_V, $66 + i * $80
        STORE stx, zp, FLAG_Z, $00 + i * $80
        STORE stx, zpy, FLAG_N, $11 + i * $80
        STORE stx, abs, FLAG_C, $22 + i * $80
        STORE sty, zp, FLAG_Z, $00 + i * $80
        STORE sty, zpx, FLAG_N, $11 + i * $80
        STORE sty, abs, FLAG_C, $22 + i * $80
        .endrep

        RMW_ALL asl
        RMW_ALL lsr
        RMW_ALL rol
        RMW_ALL ror
        INCDEC_ALL inc
        INCDEC_ALL dec
        jmp registers

        .segment "KERNEL"
registers:
        ;       op   P in     A    X    Y      A    X    Y    P out
        IMPLIED tax, 0,       $80, $11, $22,   $80, $80, $22, FLAG_N
        IMPLIED tax, FLAG_N,  $00, $11, $22,   $00, $00, $22, FLAG_Z
        IMPLIED tay, FLAG_C,  $7F, $11, $22,   $7F, $11, $7F, FLAG_C
        IMPLIED tay, 0,       $00, $11, $22,   $00, $11, $00, FLAG_Z
        IMPLIED txa, FLAG_V,  $11, $90, $22,   $90, $90, $22, FLAG_V | FLAG_N
        IMPLIED txa, FLAG_Z,  $11, $01, $22,   $01, $01, $22, 0
        IMPLIED tya, 0,       $11, $22, $00,   $00, $22, $00, FLAG_Z
        IMPLIED tya, FLAG_C,  $11, $22, $FF,   $FF, $22, $FF, FLAG_C | FLAG_N
        IMPLIED inx, 0,       $11, $FF, $22,   $11, $00, $22, FLAG_Z
        IMPLIED inx, FLAG_C,  $11, $7F, $22,   $11, $80, $22, FLAG_C | FLAG_N
        IMPLIED iny, FLAG_Z,  $11, $22, $00,   $11, $22, $01, 0
        IMPLIED iny, 0,       $11, $22, $FF,   $11, $22, $00, FLAG_Z
        IMPLIED dex, 0,       $11, $00, $22,   $11, $FF, $22, FLAG_N
        IMPLIED dex, FLAG_V,  $11, $01, $22,   $11, $00, $22, FLAG_V | FLAG_Z
        IMPLIED dey, FLAG_C,  $11, $22, $81,   $11, $22, $80, FLAG_C | FLAG_N
        IMPLIED dey, 0,       $11, $22, $01,   $11, $22, $00, FLAG_Z
        IMPLIED clc, $C3,     $11, $22, $33,   $11, $22, $33, $C2
        IMPLIED sec, $00,     $11, $22, $33,   $11, $22, $33, $01
        IMPLIED clv, $C3,     $11, $22, $33,   $11, $22, $33, $83
        IMPLIED sed, $00,     $11, $22, $33,   $11, $22, $33, FLAG_D
        IMPLIED cld, $CB,     $11, $22, $33,   $11, $22, $33, $C3
        IMPLIED nop, $C3,     $11, $22, $33,   $11, $22, $33, $C3
        ; CLI then SEI: nothing is pending, so nothing comes in between.
        SET 0, $11, $22, $33
        cli
        php
        sei
        pla
        and #FLAG_I
        beq @cleared
        FAIL
@cleared:
        SET 0, $11, $22, $33
        sei
        EXPECT $11, $22, $33, FLAG_I
        ; TSX and TXS: no flags for TXS, N and Z for TSX.
        SET FLAG_Z, $11, $80, $33
        tsx
        EXPECT $11, $FF, $33, FLAG_N | FLAG_I
        SET FLAG_N, $11, $00, $33
        txs
        tsx
        txa
        ldx #$FF
        txs
        cmp #$00
        beq @txs
        FAIL
@txs:   SET FLAG_Z | FLAG_C, $11, $80, $33
        txs                     ; no flags change
        EXPECT $11, $80, $33, FLAG_Z | FLAG_C | FLAG_I
        ldx #$FF
        txs
        jmp memory_map

        .segment "VECTORS"
        .word nmi, reset, irq
