; When interrupts are taken, measured with the CIAs' timers. Each case starts a one-shot
; timer (CIA1 timer A for IRQ, CIA2 timer A for NMI) in the first instruction of a code
; snippet and records where the interrupt found the snippet: the return address it
; pushed, as an offset from the snippet's start. The timer's count is swept, so the
; interrupt arrives in every cycle of the instructions that follow.
;
; Arrival. The program first finds, for each CIA, the largest count whose flag a read of
; the interrupt control register right after the starting write already sees (STA CRA;
; LDA ICR). A count d more than that makes the flag arrive d cycles after that read's
; access. In the standard mode the interrupt comes with the flag: the CIA sees the STA's
; first cycle s, the next instruction starts at s + 4 and the interrupt is due at
; s + 4 + d; it is taken after the first instruction that ends at or after it.
;
; In the exact mode the starting write is the last cycle w of its STA, the following
; instructions start at w + 1, and the sweep wants the interrupt line at w + 4 + d from
; d = -2 on. The chip's line comes a cycle after its flag, and its flag at least four
; cycles after a starting write, so the snippet's STA cannot start the timer: the timer
; is started EARLY_LEAD + 1 cycles before it (the same write, STA CRA with START), and
; the snippet's STA writes START_RUNNING, start without a load, which a running timer
; ignores. A count of the calibration's + d + EARLY_LEAD then brings the flag at
; w + 3 + d and the line at w + 4 + d.
;
; The exact mode's rules the tables follow: the lines are looked at before the last
; cycle of each instruction (what arrives in the last cycle waits one instruction more);
; a taken branch within its page looks only before its second cycle, one across a page
; also before its last; CLI, SEI and PLP change I after their look; the entry takes 7
; cycles; an NMI arriving up to the third cycle of a BRK or IRQ sequence takes it over.
;
; Record: the offset of the return address in the snippet, + $20 for an NMI, + $40 when
; the pushed P has B set; $80 + offset when an NMI returns into the IRQ handler (it came
; after the handler's first instruction, or in the standard mode before it); $FF: no
; interrupt.
        .include "exact.inc"

nmax1       = $80               ; the calibration: CIA1, CIA2
nmax2       = $81
index       = $82               ; the count's place in the sweep, d + 2
result      = $83
tb0         = $84               ; CIA1 timer B before the snippet
tb1         = $85               ; and at the handler's first instruction
in_case     = $86               ; a snippet runs: a BRK is part of the case
case        = $87               ; the case's number
snip        = $88               ; and $89: the case's fields
timers      = $8A               ; 1 IRQ, 2 NMI, 3 IRQ at d = 2 and NMI
start_p     = $8B
plp_byte    = $8C
count       = $8D
exact_tab   = $8E               ; and $8F
std_tab     = $90               ; and $91
timed       = $92               ; check the entry's timing
kind        = $93
expected    = $94
case_ptr    = $95               ; and $96

base1       = $97               ; the counts at d = 0: CIA1, CIA2
base2       = $98

NOP_OP      = $EA
START       = $19               ; CRA: start, one-shot, force load
START_RUNNING = $09             ; CRA: start, one-shot (the exact mode's snippets)
SAMPLE_AT   = 2                 ; the sweep starts at d = -2
; The exact mode's early start: the cycles from its write of CIA1 (CIA2 four later) to
; the write of the snippet's first STA (run_count: STY, LDY, LDA abs, STA zp, TYA, PLP,
; JMP indirect, STA), less the cycle by which the line follows the flag.
EARLY_LEAD  = 4 + 2 + 4 + 3 + 2 + 4 + 5 + 4 - 1
; A snippet that sweeps CIA2 alone writes it at offset 0, four cycles before where it
; writes CIA2 after CIA1.
CIA2_FIRST  = 4

.macro  NOPS n
        .res n, NOP_OP
.endmacro

; A case: the snippet, the timers, P at its start, the byte its PLP pulls, how many
; counts, the exact and the standard mode's records, and whether the entry is timed.
.macro  CASE snippet, which, p, pulled, n, exact_records, standard_records, timing
        .word snippet
        .byte which, p, pulled, n
        .word exact_records, standard_records
        .byte timing
.endmacro
CASE_SIZE   = 11

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        ; CIA1 timer B free-running from $FFFF: the clock of the entry's timing.
        lda #$FF
        sta $DC06
        sta $DC07
        lda #$11
        sta $DC0F
        jsr calibrate
        lda #0
        sta case
        lda #<cases
        sta case_ptr
        lda #>cases
        sta case_ptr+1
next_case:
        ldy #1
        lda (case_ptr),y        ; the snippet's high byte: 0 ends the list
        bne :+
        REPORT_PASS
:       ldy #0
:       lda (case_ptr),y
        sta snip,y
        iny
        cpy #CASE_SIZE
        bne :-
        lda #0
        sta index
        jmp run_count           ; it resets the stack, then comes back at count_done
count_done:
        jsr check_count
        inc index
        lda index
        cmp count
        beq :+
        jmp run_count
:       inc case
        clc
        lda case_ptr
        adc #CASE_SIZE
        sta case_ptr
        bcc next_case
        inc case_ptr+1
        bne next_case

; The largest count of each CIA whose flag the read right after the start sees.
calibrate:
        ldx #1
@cia1:  jsr timers_off
        stx $DC04
        lda #START
        sta $DC0E
        lda $DC0D
        and #$01
        beq :+
        stx nmax1
:       inx
        cpx #12
        bne @cia1
        ldx #1
@cia2:  jsr timers_off
        stx $DD04
        lda #START
        sta $DD0E
        lda $DD0D
        and #$01
        beq :+
        stx nmax2
:       inx
        cpx #12
        bne @cia2
        ; The sweep needs counts from nmax - 2 >= 1; the exact mode's start EARLY_LEAD
        ; earlier only needs a count found.
        ldy #SAMPLE_AT + 1
        IF_STANDARD :+
        ldy #1
:       cpy nmax1
        beq :+
        bcs @bad
:       cpy nmax2
        beq :+
        bcs @bad
:       rts
@bad:   lda nmax1
        sta TEST_INFO
        lda nmax2
        sta TEST_INFO+1
        FAIL

; Timer A of both CIAs stopped, their high bytes 0, every interrupt masked and cleared.
timers_off:
        lda #0
        sta $DC0E
        sta $DD0E
        sta $DC05
        sta $DD05
        lda #$7F
        sta $DC0D
        sta $DD0D
        lda $DC0D
        lda $DD0D
        rts

; One run of the case's snippet with the count at `index`; case_done goes on.
run_count:
        sei
        jsr timers_off
        lda nmax1
        sta base1
        lda nmax2
        sta base2
        IF_STANDARD @based
        clc
        lda base1
        adc #EARLY_LEAD
        sta base1
        clc
        lda base2
        adc #EARLY_LEAD
        ldx timers
        cpx #2
        bne :+
        sec
        sbc #CIA2_FIRST
:       sta base2
@based: lda timers
        lsr a
        bcc @no_irq
        lda timers              ; both: the IRQ at d = 2
        cmp #3
        bne :+
        lda #SAMPLE_AT + 2
        bne :++
:       lda index
:       clc
        adc base1
        sec
        sbc #SAMPLE_AT
        sta $DC04
        lda #$81
        sta $DC0D
@no_irq:
        lda timers
        and #2
        beq @no_nmi
        lda index
        clc
        adc base2
        sec
        sbc #SAMPLE_AT
        sta $DD04
        lda #$81
        sta $DD0D
@no_nmi:
        ldx #$FF
        txs
        lda plp_byte
        pha
        lda start_p
        pha
        lda #$FF
        sta result
        lda #1
        sta in_case
        ldy #START
        IF_STANDARD @timed
        ; The exact mode's early start of both timers (an unused one has its interrupt
        ; masked); the snippet's STA leaves them running.
        sty $DC0E
        sty $DD0E
        ldy #START_RUNNING
@timed: ; From here the cycles are counted in the entry's timing.
        lda $DC06
        sta tb0
        tya
        plp
        jmp (snip)

; The snippet ran out: no interrupt.
none:   jmp case_done

irq:    lda $DC06               ; the entry's timing: the handler's first cycles
        sta tb1
        lda in_case
        bne :+
        jmp report_fail         ; a failed check's BRK
:       lda #$00
        beq record
nmi:    lda #$20
record: sta kind
        tsx
        lda $0101,x             ; the pushed P
        and #$10
        beq :+
        lda kind
        ora #$40
        sta kind
:       sec                     ; the return address in the snippet
        lda $0102,x
        sbc snip
        tay
        lda $0103,x
        sbc snip+1
        bne @handler
        cpy #$20
        bcs @handler
        tya
        ora kind
        sta result
        jmp case_done
@handler:
        sec                     ; or in the IRQ handler
        lda $0102,x
        sbc #<irq
        tay
        lda $0103,x
        sbc #>irq
        bne @unknown
        cpy #$10
        bcs @unknown
        tya
        ora #$80
        sta result
        jmp case_done
@unknown:
        lda #$FE
        sta result
case_done:
        sei
        cld
        ldx #$FF
        txs
        lda #0
        sta in_case
        jsr timers_off
        jmp count_done

; The record against the mode's table; for a timed case, the entry's cycles too: from
; the first timer B read to the handler's, 31 cycles and 2 for every NOP that ran
; after the starting STA (offset 4 + k after k + 1 NOPs): 23 + 2 * offset.
check_count:
        ldy index
        lda TEST_MODE
        beq :+
        lda (exact_tab),y
        jmp :++
:       lda (std_tab),y
:       sta expected
        cmp result
        bne @fail
        lda timed
        beq @ok
        lda result
        cmp #$FF
        beq @ok
        asl a
        clc
        adc #23
        sta expected
        sec
        lda tb0
        sbc tb1
        sta result
        cmp expected
        beq @ok
        lda #$E0                ; the timing failed
        sta TEST_INFO+4
@fail:  lda case
        sta TEST_INFO
        lda index
        sta TEST_INFO+1
        lda result
        sta TEST_INFO+2
        lda expected
        sta TEST_INFO+3
        FAIL
@ok:    rts

        REPORT_FAIL_HANDLER

;                snippet  timers P    PLP  n   exact      standard   timed
cases:  CASE     snip_a,  1,     0,   0,   8,  a_exact,   a_std,     1
        CASE     snip_m,  1,     0,   0,   10, m_exact,   m_std,     0
        CASE     snip_c,  1,     0,   0,   8,  c_exact,   c_std,     0
        CASE     snip_l,  1,     0,   0,   8,  l_exact,   l_std,     0
        CASE     snip_d,  1,     0,   0,   10, d_exact,   d_std,     0
        CASE     snip_e,  1,     FLAG_I, 0, 9, e_exact,   e_std,     0
        CASE     snip_f,  1,     0,   0,   9,  f_exact,   f_std,     0
        CASE     snip_g,  1,     FLAG_I, 0, 11, g_exact,  g_std,     0
        CASE     snip_h,  1,     0,   FLAG_I, 11, h_exact, h_std,     0
        CASE     snip_j,  2,     FLAG_I, 0, 9, j_exact,   j_std,     0
        CASE     snip_k,  3,     0,   0,   9,  k_exact,   k_std,     0
        .word 0

; Records by d from -2 on.
; A chain of NOPs: taken after the NOP whose look comes after the arrival.
a_exact: .byte 5, 5, 6, 6, 7, 7, 8, 8
a_std:   .byte 3, 3, 3, 4, 4, 5, 5, 6
; LDA abs (4 cycles), INC zp (5), NOPs: arriving in an instruction's last cycle waits.
m_exact: .byte 6, 6, 8, 8, 8, 8, 8, 9, 9, 10
m_std:   .byte 3, 3, 3, 6, 6, 6, 6, 8, 8, 8
; A taken branch within its page (3 cycles) does not look before its last cycle...
c_exact: .byte 6, 6, 7, 7, 7, 8, 8, 9
c_std:   .byte 3, 3, 3, 4, 4, 6, 6, 6
; ... where LDA zp (3 cycles) in its place does (d = 0).
l_exact: .byte 6, 6, 6, 7, 7, 8, 8, 9
l_std:   .byte 3, 3, 3, 4, 4, 6, 6, 6
; A taken branch across a page looks before its last cycle (d = 4, 5).
d_exact: .byte 5, 5, 6, 6, 9, 9, 9, 9, 10, 10
d_std:   .byte 3, 3, 3, 4, 4, 5, 5, 6, 6, 9
; CLI with the IRQ pending: taken after the instruction after CLI (the standard mode:
; right after CLI).
e_exact: .byte 7, 7, 7, 7, 7, 7, 8, 8, 9
e_std:   .byte 6, 6, 6, 6, 6, 6, 6, 6, 6
; SEI: an IRQ its look still sees is taken after it; later ones never.
f_exact: .byte 5, 5, 6, 6, $FF, $FF, $FF, $FF, $FF
f_std:   .byte 3, 3, 3, 4, 4, 5, 5, $FF, $FF
; PLP clearing I, the IRQ pending: as CLI.
g_exact: .byte 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 9
g_std:   .byte 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6
; PLP setting I: as SEI.
h_exact: .byte 5, 5, 6, 6, 6, 6, $FF, $FF, $FF, $FF, $FF
h_std:   .byte 3, 3, 3, 4, 4, 5, 5, $FF, $FF, $FF, $FF
; An NMI and a BRK: up to the BRK's third cycle the NMI takes the BRK over (its return
; address, B set); later the BRK's handler runs its first instruction.
j_exact: .byte $25, $25, $67, $67, $67, $67, $83, $83, $83
j_std:   .byte $23, $23, $23, $24, $24, $25, $25, $80, $80
; An IRQ taken after offset 7, an NMI swept: up to the IRQ sequence's third cycle the
; NMI takes the sequence over.
k_exact: .byte $28, $28, $28, $28, $28, $28, $83, $83, $83
k_std:   .byte $80, $80, $80, $80, $80, $80, $80, $80, $80

; The snippets, each within a page but D, which crosses one in its branch.
        .res $E800 - *, $FF
snip_a: sta $DC0E               ; 0
        NOPS 20                 ; 3
        jmp none

        .res $E830 - *, $FF
snip_m: sta $DC0E               ; 0
        lda $0300               ; 3
        inc $F0                 ; 6
        NOPS 20                 ; 8
        jmp none

        .res $E860 - *, $FF
snip_c: sta $DC0E               ; 0
        nop                     ; 3
        bne :+                  ; 4: Z clear, taken to the next instruction
:       NOPS 20                 ; 6
        jmp none

        .res $E890 - *, $FF
snip_l: sta $DC0E               ; 0
        nop                     ; 3
        lda $F0                 ; 4
        NOPS 20                 ; 6
        jmp none

        .res $E8C0 - *, $FF
snip_e: sta $DC0E               ; 0
        nop                     ; 3
        nop                     ; 4
        cli                     ; 5
        NOPS 20                 ; 6
        jmp none

        .res $E900 - *, $FF
snip_f: sta $DC0E               ; 0
        nop                     ; 3
        nop                     ; 4
        sei                     ; 5
        NOPS 20                 ; 6
        jmp none

        .res $E930 - *, $FF
snip_g: sta $DC0E               ; 0
        nop                     ; 3
        nop                     ; 4
        plp                     ; 5
        NOPS 20                 ; 6
        jmp none

snip_h = snip_g                 ; the same code; P and the pulled byte differ

        .res $E960 - *, $FF
snip_j: sta $DD0E               ; 0
        nop                     ; 3
        nop                     ; 4
        brk                     ; 5
        .byte NOP_OP            ; 6
        NOPS 20                 ; 7
        jmp none

        .res $E990 - *, $FF
snip_k: sta $DC0E               ; 0
        sta $DD0E               ; 3
        NOPS 20                 ; 6
        jmp none

        .res $E9F7 - *, $FF
snip_d: sta $DC0E               ; 0  $E9F7
        nop                     ; 3
        nop                     ; 4
        nop                     ; 5
        bne * + 3               ; 6  $E9FD: next $E9FF, to $EA00
        brk                     ; 8  $E9FF: jumped over
        NOPS 20                 ; 9  $EA00
        jmp none

        .segment "VECTORS"
        .word nmi, reset, irq
