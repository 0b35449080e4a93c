; Cycle counts: every opcode but the halts and $02, in each addressing mode without and
; with a page crossed, every branch not taken, taken and taken across a page, measured
; with CIA1 timer A and compared with the table of the mode: the published NMOS counts
; in the exact mode (a crossed page adds one cycle to the indexed reads, a taken branch
; one and a crossed page one more), the standard mode's base counts there (no cycle
; for a crossed page, a taken branch one; its fatal opcodes are left out).
;
; Each case is built in RAM: LDA TA_LO; STA t0; PLA; PLP; the instruction; LDA TA_LO;
; JMP back. Both reads are the same instruction, so the difference of the two timer
; readings is the instruction's cycles plus those of STA zp, PLA and PLP: the same in
; both modes, whichever cycle of its instruction a read happens in.
        .include "exact.inc"

t0          = $80               ; timer A before the instruction
t1          = $81               ; and after it
op          = $82               ; the opcode measured
variant     = $83               ; 0, 1, 2: see VARIANTS
expected    = $84
measured    = $85
bufptr      = $86               ; and $87: where the case is built
saved_sp    = $88
measuring   = $89               ; a BRK is measured, not a failed check
after       = $8A               ; and $8B: where the second timer read is
mode        = $8C
after_offset = $8D              ; the second read's place in the case
operand_bytes = $8E             ; and $8F

; Operands: zero page $F0 (zp,X and zp,Y: $E0 + $10); absolute $0300; absolute indexed
; $0300 + $10, across a page $03F8 + $10; (zp,X): $C0 + $10 gives the pointer at $D0;
; (zp),Y: the pointer at $D2 ($0300), across a page the one at $D4 ($03F8); JMP ($0380).
OPCELL       = $F0
INDEX       = $10
ABASE       = $0300
ACROSS      = $03F8
IND_POINTER = $0380
; From the first reading to the second: STA zp, PLA, PLP and the four cycles of LDA abs.
OVERHEAD    = 3 + 4 + 4 + 4
BUF         = $C010             ; the case, for all but a branch across a page
BUF_CROSS   = $C0F6             ; the branch then at $C0FD: next $C0FF, target $C100

; Addressing modes of the table.
M_SKP = 0                       ; not measured: the halts and $02
M_IMP = 1
M_IMM = 2
M_ZP  = 3
M_ZPX = 4
M_ZPY = 5
M_ABS = 6
M_ABX = 7
M_ABY = 8
M_IZX = 9
M_IZY = 10
M_REL = 11
M_JMA = 12                        ; JMP absolute
M_JMI = 13                        ; JMP indirect
M_JSR = 14
M_RTS = 15
M_RTI = 16
M_BRK = 17
M_PUL = 18                        ; PLA, PLP: a byte on the stack for them

C = $80                         ; in the exact table: one more cycle across a page

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        ; Timer A free-running from $FFFF, its interrupt masked.
        lda #$FF
        sta $DC04
        sta $DC05
        lda #$11                ; start, continuous, force load
        sta $DC0E
        ; The operands' pointers.
        lda #<ABASE
        sta $D0
        sta $D2
        lda #>ABASE
        sta $D1
        sta $D3
        lda #<ACROSS
        sta $D4
        lda #>ACROSS
        sta $D5
        lda #0
        sta op
        sta measuring

next_op:
        ldx op
        lda modes,x
        beq op_done
        sta mode
        lda TEST_MODE
        bne :+
        lda standard_cycles,x
        beq op_done             ; not run in the standard mode
:       lda #0
        sta variant
next_variant:
        jsr run_case
        jsr check_case
        inc variant
        ldx mode
        lda variants,x
        cmp variant
        bne next_variant
op_done:
        inc op
        bne next_op
        REPORT_PASS

; The expected count of op in this variant, for the mode of the run, and the check.
check_case:
        ldx op
        lda TEST_MODE
        beq @standard
        lda exact_cycles,x
        and #$7F
        sta expected
        lda mode
        cmp #M_REL
        beq @branch
        lda variant
        beq @compare
        lda exact_cycles,x      ; across a page
        bpl @compare
        inc expected
        bne @compare
@branch:
        lda expected            ; taken +1, across a page +1 more
        clc
        adc variant
        sta expected
        bne @compare
@standard:
        lda standard_cycles,x
        sta expected
        lda mode
        cmp #M_REL
        bne @compare
        lda variant
        beq @compare
        inc expected            ; taken +1, across a page too
@compare:
        sec
        lda t0
        sbc t1
        sec
        sbc #OVERHEAD
        sta measured
        cmp expected
        beq @ok
        lda op
        sta TEST_INFO
        lda variant
        sta TEST_INFO+1
        lda measured
        sta TEST_INFO+2
        lda expected
        sta TEST_INFO+3
        FAIL
@ok:    rts

; Builds the case of op in this variant, runs it, and comes back with the two readings.
run_case:
        ; Where: a branch across a page needs its next address at $C0FF.
        lda #<BUF
        ldx #>BUF
        jsr is_branch_across
        bne :+
        lda #<BUF_CROSS
        ldx #>BUF_CROSS
:       sta bufptr
        stx bufptr+1
        ; The second read goes behind the instruction, one byte further for a branch
        ; across a page (the byte at $C0FF is jumped over).
        ldx mode
        lda lengths,x
        clc
        adc #PREFIX_LENGTH
        jsr is_branch_across
        bne :+
        clc
        adc #1
:       sta after_offset
        clc
        adc bufptr
        sta after
        lda bufptr+1
        adc #0
        sta after+1
        jsr operand
        ; The case: prefix, instruction, second read, the way back.
        ldy #0
:       lda prefix,y
        jsr emit
        cpy #PREFIX_LENGTH
        bne :-
        lda op
        jsr emit
        ldx mode
        lda lengths,x
        cmp #2
        bcc :+
        lda operand_bytes
        jsr emit
        ldx mode
        lda lengths,x
        cmp #3
        bcc :+
        lda operand_bytes+1
        jsr emit
:       ldy after_offset
        ldx #0
:       lda suffix,x
        jsr emit
        inx
        cpx #SUFFIX_LENGTH
        bne :-
        ; JMP indirect's pointer.
        lda after
        sta IND_POINTER
        lda after+1
        sta IND_POINTER+1
        ; The stack: what the instruction pulls, then P and A for the PLP and PLA.
        tsx
        stx saved_sp
        ldx mode
        cpx #M_RTS
        bne :+
        sec                     ; RTS: the address before the second read
        lda after
        sbc #1
        tay
        lda after+1
        sbc #0
        pha
        tya
        pha
:       cpx #M_RTI
        bne :+
        lda after+1             ; RTI: the second read's address and P
        pha
        lda after
        pha
        lda #FLAG_I
        pha
:       cpx #M_PUL
        bne :+
        lda #FLAG_I             ; PLA, PLP: one byte, I set
        pha
:       jsr flags_for_case
        pha
        lda #$00
        pha
        lda #1
        sta measuring
        ldx #INDEX
        ldy #INDEX
        jmp (bufptr)

back:   sta t1
        cld
        sei
        ldx saved_sp
        txs
        lda #0
        sta measuring
        rts

; Z set when op in this variant is a branch taken across a page; A kept.
is_branch_across:
        ldy mode
        cpy #M_REL
        bne :+
        ldy variant
        cpy #2
:       rts

; The operand bytes of the mode and variant.
operand:
        ldx mode
        lda operand_lo,x
        sta operand_bytes
        lda operand_hi,x
        sta operand_bytes+1
        lda variant
        beq @targets
        cpx #M_ABX
        beq @across
        cpx #M_ABY
        beq @across
        cpx #M_IZY
        bne :+
        lda #$D4                ; the pointer to $03F8
        sta operand_bytes
:       cpx #M_REL
        bne @targets
        jsr is_branch_across
        bne @targets
        lda #1                  ; over the byte at $C0FF
        sta operand_bytes
        rts
@across:
        lda #<ACROSS
        sta operand_bytes
        lda #>ACROSS
        sta operand_bytes+1
        rts
@targets:
        cpx #M_JMA
        beq :+
        cpx #M_JSR
        bne @done
:       lda after
        sta operand_bytes
        lda after+1
        sta operand_bytes+1
@done:  rts

; P for the case: I set; a branch's flag set or clear as the variant wants it taken
; (opcode bits 7-6 choose N, V, C or Z; bit 5 set: taken on the flag set).
flags_for_case:
        lda mode
        cmp #M_REL
        bne @plain
        lda op
        rol a
        rol a
        rol a
        and #3
        tax
        lda op
        and #$20
        beq @on_clear
        lda variant
        beq @plain
        bne @set
@on_clear:
        lda variant
        bne @plain
@set:   lda branch_flags,x
        ora #FLAG_I
        rts
@plain: lda #FLAG_I
        rts

emit:   sta (bufptr),y
        iny
        rts

; LDA TA_LO; STA t0; PLA; PLP. And behind the instruction: LDA TA_LO; JMP back.
prefix: .byte $AD, $04, $DC, $85, t0, $68, $28
PREFIX_LENGTH = * - prefix
suffix: .byte $AD, $04, $DC, $4C, <back, >back
SUFFIX_LENGTH = * - suffix

; BRK: the handler's first instruction is the second read.
irq:    lda $DC04
        ldx measuring
        bne :+
        jmp report_fail
:       jmp back

nmi:    rti

        REPORT_FAIL_HANDLER

branch_flags:
        .byte FLAG_N, FLAG_V, FLAG_C, FLAG_Z

; Per addressing mode: the instruction's length, how many variants, the operand.
lengths:
        .byte 0, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2, 3, 3, 3, 1, 1, 2, 1
variants:
        .byte 0, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 3, 1, 1, 1, 1, 1, 1, 1
operand_lo:
        .byte 0, 0, $5A, OPCELL, OPCELL - INDEX, OPCELL - INDEX, <ABASE, <ABASE, <ABASE, $D0 - INDEX, $D2, 0
        .byte 0, <IND_POINTER, 0, 0, 0, $EA, 0
operand_hi:
        .byte 0, 0, 0, 0, 0, 0, >ABASE, >ABASE, >ABASE, 0, 0, 0, 0, >IND_POINTER, 0, 0, 0, 0, 0

modes:
;        x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
  .byte M_BRK, M_IZX, M_SKP, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; 0x
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; 1x
  .byte M_JSR, M_IZX, M_SKP, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_PUL, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; 2x
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; 3x
  .byte M_RTI, M_IZX, M_SKP, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_JMA, M_ABS, M_ABS, M_ABS ; 4x
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; 5x
  .byte M_RTS, M_IZX, M_SKP, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_PUL, M_IMM, M_IMP, M_IMM, M_JMI, M_ABS, M_ABS, M_ABS ; 6x
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; 7x
  .byte M_IMM, M_IZX, M_IMM, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; 8x
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPY, M_ZPY, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABY, M_ABY ; 9x
  .byte M_IMM, M_IZX, M_IMM, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; Ax
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPY, M_ZPY, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABY, M_ABY ; Bx
  .byte M_IMM, M_IZX, M_IMM, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; Cx
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; Dx
  .byte M_IMM, M_IZX, M_IMM, M_IZX, M_ZP,  M_ZP,  M_ZP,  M_ZP,  M_IMP, M_IMM, M_IMP, M_IMM, M_ABS, M_ABS, M_ABS, M_ABS ; Ex
  .byte M_REL, M_IZY, M_SKP, M_IZY, M_ZPX, M_ZPX, M_ZPX, M_ZPX, M_IMP, M_ABY, M_IMP, M_ABY, M_ABX, M_ABX, M_ABX, M_ABX ; Fx

; The NMOS 6502's published cycle counts; C: one more across a page. Branches: not taken.
exact_cycles:
;        x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
  .byte   7,   6,   0,   8,   3,   3,   5,   5,   3,   2,   2,   2,   4,   4,   6,   6  ; 0x
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; 1x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   4,   2,   2,   2,   4,   4,   6,   6  ; 2x
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; 3x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   3,   2,   2,   2,   3,   4,   6,   6  ; 4x
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; 5x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   4,   2,   2,   2,   5,   4,   6,   6  ; 6x
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; 7x
  .byte   2,   6,   2,   6,   3,   3,   3,   3,   2,   2,   2,   2,   4,   4,   4,   4  ; 8x
  .byte   2,   6,   0,   6,   4,   4,   4,   4,   2,   5,   2,   5,   5,   5,   5,   5  ; 9x
  .byte   2,   6,   2,   6,   3,   3,   3,   3,   2,   2,   2,   2,   4,   4,   4,   4  ; Ax
  .byte   2, 5|C,   0, 5|C,   4,   4,   4,   4,   2, 4|C,   2, 4|C, 4|C, 4|C, 4|C, 4|C  ; Bx
  .byte   2,   6,   2,   8,   3,   3,   5,   5,   2,   2,   2,   2,   4,   4,   6,   6  ; Cx
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; Dx
  .byte   2,   6,   2,   8,   3,   3,   5,   5,   2,   2,   2,   2,   4,   4,   6,   6  ; Ex
  .byte   2, 5|C,   0,   8,   4,   4,   6,   6,   2, 4|C,   2,   7, 4|C, 4|C,   7,   7  ; Fx

; The standard mode's counts: the documented opcodes' base counts, the undocumented
; ones' as that mode gives them ($87 2, $8F 3, $BF 5, the NOOPs abs,X 5); 0: not run.
standard_cycles:
;        x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
  .byte   7,   6,   0,   8,   3,   3,   5,   5,   3,   2,   2,   2,   4,   4,   6,   6  ; 0x
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; 1x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   4,   2,   2,   0,   4,   4,   6,   6  ; 2x
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; 3x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   3,   2,   2,   2,   3,   4,   6,   6  ; 4x
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; 5x
  .byte   6,   6,   0,   8,   3,   3,   5,   5,   4,   2,   2,   0,   5,   4,   6,   6  ; 6x
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; 7x
  .byte   2,   6,   2,   6,   3,   3,   3,   2,   2,   2,   2,   0,   4,   4,   4,   3  ; 8x
  .byte   2,   6,   0,   0,   4,   4,   4,   4,   2,   5,   2,   0,   5,   5,   5,   5  ; 9x
  .byte   2,   6,   2,   6,   3,   3,   3,   3,   2,   2,   2,   2,   4,   4,   4,   4  ; Ax
  .byte   2,   5,   0,   5,   4,   4,   4,   4,   2,   4,   2,   4,   4,   4,   4,   5  ; Bx
  .byte   2,   6,   2,   8,   3,   3,   5,   5,   2,   2,   2,   2,   4,   4,   6,   6  ; Cx
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; Dx
  .byte   2,   6,   2,   8,   3,   3,   5,   5,   2,   2,   2,   2,   4,   4,   6,   6  ; Ex
  .byte   2,   5,   0,   8,   4,   4,   6,   6,   2,   4,   2,   7,   5,   4,   7,   7  ; Fx

        .segment "VECTORS"
        .word nmi, reset, irq
