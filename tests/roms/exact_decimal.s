; Decimal mode: ADC and SBC over every accumulator, every operand and both carries,
; against a model of the NMOS chip's decimal adder computed here in binary mode, step
; by step as the chip's documented algorithm goes (digits that are no BCD included):
;
; ADC: AL = (A AND $0F) + (M AND $0F) + C; if AL >= $0A, AL = ((AL + 6) AND $0F) + $10.
;      S = (A AND $F0) + (M AND $F0) + AL. N and V come from S taken as a signed sum of
;      the signed high digits: N its bit 7, V set when it leaves -128..127. Then if
;      S >= $A0, S = S + $60; A = S AND $FF, C = (S >= $100). Z comes from the binary sum.
; SBC: AL = (A AND $0F) - (M AND $0F) + C - 1; if AL < 0, AL = ((AL - 6) AND $0F) - $10.
;      S = (A AND $F0) - (M AND $F0) + AL; if S < 0, S = S - $60; A = S AND $FF. N, V,
;      Z and C are those of the binary difference.
;
; The standard mode keeps A and C of this model and takes N and Z from the result, V
; from the binary sum or difference.
        .include "exact.inc"

a_in        = $80
m_in        = $81
c_in        = $82               ; 0 or 1
sub         = $83               ; 0: ADC, 1: SBC
dec_a       = $84               ; the decimal instruction's A and P
dec_p       = $85
bin_p       = $86               ; P of the same operation in binary mode
exp_a       = $87
exp_p       = $88               ; N V Z C expected
al          = $89               ; the low digit's sum
s_lo        = $8A               ; S
s_hi        = $8B
v_lo        = $8C               ; the signed sum of the high digits for N and V
v_hi        = $8D
digit       = $8E
NVZC        = FLAG_N | FLAG_V | FLAG_Z | FLAG_C

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        lda #0
        sta sub
loop_op:
        lda #0
        sta c_in
loop_c: lda #0
        sta a_in
loop_a: lda #0
        sta m_in
loop_m: jsr run_real
        jsr model
        jsr compare
        inc m_in
        bne loop_m
        inc a_in
        bne loop_a
        inc c_in
        lda c_in
        cmp #2
        bne loop_c
        inc sub
        lda sub
        cmp #2
        bne loop_op
        REPORT_PASS

; The instruction in decimal mode (dec_a, dec_p) and in binary mode (bin_p).
run_real:
        lda #FLAG_D | FLAG_I
        jsr run_with
        sta dec_a
        stx dec_p
        lda #FLAG_I
        jsr run_with
        stx bin_p
        rts

; ADC or SBC of m_in on a_in with c_in and P (A): the result in A, P in X.
run_with:
        ora c_in
        pha
        lda a_in
        ldx sub
        bne @sbc
        plp
        adc m_in
        jmp @done
@sbc:   plp
        sbc m_in
@done:  php
        cld
        tay
        pla
        tax
        tya
        rts

model:  lda sub
        beq model_adc
        jmp model_sbc

model_adc:
        ; AL, with the low digit's correction.
        lda m_in
        and #$0F
        sta digit
        lda a_in
        and #$0F
        clc
        adc digit
        clc
        adc c_in
        cmp #$0A
        bcc :+
        clc
        adc #$06
        and #$0F
        ora #$10
:       sta al
        ; S = (A AND $F0) + (M AND $F0) + AL, 16 bits.
        lda a_in
        and #$F0
        sta s_lo
        lda m_in
        and #$F0
        clc
        adc s_lo
        sta s_lo
        lda #0
        adc #0
        sta s_hi
        lda s_lo
        clc
        adc al
        sta s_lo
        lda s_hi
        adc #0
        sta s_hi
        ; The signed sum of the high digits and AL, 16 bits: N and V.
        lda a_in
        and #$F0
        sta v_lo
        jsr sign_of_a           ; v_hi: $FF for a negative high digit
        sta v_hi
        lda m_in
        and #$F0
        clc
        adc v_lo
        sta v_lo
        lda m_in
        jsr sign_of
        adc v_hi
        sta v_hi
        lda v_lo
        clc
        adc al
        sta v_lo
        lda v_hi
        adc #0
        sta v_hi
        lda v_lo
        and #FLAG_N
        sta exp_p
        lda v_lo                ; V: the high byte is not the sign of the low one
        jsr sign_of
        cmp v_hi
        beq :+
        lda exp_p
        ora #FLAG_V
        sta exp_p
        ; The high digit's correction, the carry.
:       lda s_hi
        bne @adjust
        lda s_lo
        cmp #$A0
        bcc @no_adjust
@adjust:
        lda s_lo
        clc
        adc #$60
        sta s_lo
        lda s_hi
        adc #0
        sta s_hi
@no_adjust:
        lda s_lo
        sta exp_a
        lda s_hi
        beq :+
        lda exp_p
        ora #FLAG_C
        sta exp_p
        ; Z from the binary sum.
:       lda bin_p
        and #FLAG_Z
        ora exp_p
        sta exp_p
        lda TEST_MODE
        bne :+
        ; The standard mode: C as above, N and Z from A, V from the binary sum.
        lda exp_p
        and #FLAG_C
        sta exp_p
        lda bin_p
        and #FLAG_V
        ora exp_p
        jsr flags_nz_of_a
:       rts

model_sbc:
        ; AL, with the low digit's correction (a negative byte).
        lda m_in
        and #$0F
        sta digit
        lda a_in
        and #$0F
        sec
        sbc digit
        clc
        adc c_in
        sec
        sbc #1
        bpl :+
        sec
        sbc #$06
        and #$0F
        sec
        sbc #$10
:       sta al
        ; S = (A AND $F0) - (M AND $F0) + AL, 16 bits signed.
        lda m_in
        and #$F0
        sta digit
        lda a_in
        and #$F0
        sec
        sbc digit
        sta s_lo
        lda #0
        sbc #0
        sta s_hi
        lda al
        jsr sign_of
        sta v_hi
        lda s_lo
        clc
        adc al
        sta s_lo
        lda s_hi
        adc v_hi
        sta s_hi
        bpl :+
        lda s_lo                ; below 0: the high digit's correction
        sec
        sbc #$60
        sta s_lo
:       lda s_lo
        sta exp_a
        ; Every flag from the binary difference.
        lda bin_p
        and #NVZC
        sta exp_p
        lda TEST_MODE
        bne :+
        ; The standard mode: N and Z from A.
        lda bin_p
        and #FLAG_V | FLAG_C
        jsr flags_nz_of_a
:       rts

; exp_p := the flags in A, and N and Z of exp_a.
flags_nz_of_a:
        sta exp_p
        lda exp_a
        bne :+
        lda exp_p
        ora #FLAG_Z
        sta exp_p
        rts
:       and #FLAG_N
        ora exp_p
        sta exp_p
        rts

; $FF when bit 7 of A is set, else $00; carry kept.
sign_of_a:
        lda a_in
sign_of:
        and #$80
        beq :+
        lda #$FF
:       rts

compare:
        lda dec_a
        cmp exp_a
        bne @fail
        lda dec_p
        and #NVZC
        cmp exp_p
        bne @fail
        rts
@fail:  lda sub
        sta TEST_INFO
        lda c_in
        sta TEST_INFO+1
        lda a_in
        sta TEST_INFO+2
        lda m_in
        sta TEST_INFO+3
        lda dec_a
        sta TEST_INFO+4
        lda exp_a
        sta TEST_INFO+5
        lda dec_p
        and #NVZC
        sta TEST_INFO+6
        lda exp_p
        sta TEST_INFO+7
        FAIL

irq:    jmp report_fail
nmi:    rti

        REPORT_FAIL_HANDLER

        .segment "VECTORS"
        .word nmi, reset, irq
