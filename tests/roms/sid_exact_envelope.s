; The exact SID's envelope generator, read back through ENV3 at known cycles.
;
; The generator as published: a rate counter (a 15-bit shift register, 32767 states)
; counts every cycle; when it equals the period of the current rate it starts again
; from 0 and the envelope steps: one up in the attack; in decay and release one down
; every `exponential period` such events (1 from $FF, 2 from $5D, 4 from $36, 8 from
; $1A, 16 from $0E, 30 from $06 down). The decay stops where the counter equals the
; sustain level, the release at 0. A gate edge changes the state and the period at
; once but leaves the rate counter running, so a period below the count is met only
; after the counter has gone round (the envelope's delay).
;
; The rate counter's phase is unknown at the start. The program finds it: with the
; attack at rate 0 the envelope steps every 9 cycles; ten reads 7 cycles apart show
; where the steps fall, which gives the counter's value; a delay of 0 to 10 cycles then
; brings the program to a point where the counter is 0. From there the assembler
; follows the counter (rc_value at cycle rc_at, counting to rc_period) through every
; period change, and each case reads ENV3 on both sides of the steps it predicts.
        .include "sid_exact.inc"

samples = $E0                   ; ten ENV3 reads
pattern = $EA
vector  = $EC

; The rate counter's periods per 4-bit rate value.
.define PERIODS 9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251
.macro  PERIOD_OF rate, into
        .repeat 16, I
        .if I = (rate)
        into .set .mid(I * 2, 1, {PERIODS})
        .endif
        .endrepeat
.endmacro

rc_at     .set 0
rc_value  .set 0
rc_period .set 9

; The counter brought forward to cycle `t`.
.macro  RC_AT t
        .local delta
        delta .set (t) - rc_at
        .assert delta >= 0, error, "the counter model runs forward only"
        .if rc_value < rc_period
        rc_value .set (rc_value + delta) .mod rc_period
        .elseif delta < 32767 - rc_value
        rc_value .set rc_value + delta
        .else
        rc_value .set (delta - (32767 - rc_value)) .mod rc_period
        .endif
        rc_at .set (t)
.endmacro

; From cycle `t` on the counter counts to `p`.
.macro  RC_PERIOD t, p
        RC_AT t
        rc_period .set (p)
.endmacro

; The cycle of the first step after rc_at: the count reaches the period, or first goes
; round all its states when it is past the period.
.macro  RC_NEXT
        .if rc_value < rc_period
        next_step .set rc_at + rc_period - rc_value
        .else
        next_step .set rc_at + 32767 - rc_value + rc_period
        .endif
.endmacro

; ENV3 into A / X at the cycle `at`.
.macro  READ_A at
        UNTIL at
        T 4, {lda $D41C}
.endmacro
.macro  READ_X at
        UNTIL at
        T 4, {ldx $D41C}
.endmacro

; A (X) must hold `value`; on the way on, the branch over the FAIL stays in its page.
.macro  CHECK_A_IS value
        T 2, {cmp #<(value)}
        CHECK_EQUAL
.endmacro

.macro  CHECK_X_IS value
        T 2, {cpx #<(value)}
        CHECK_EQUAL
.endmacro

; The step at `step` seen on both sides, `before` one cycle earlier and the next level
; three cycles later (reads four cycles apart); then the step n periods on, seen four
; cycles before it and at it. The two pairs pin steps a whole number of periods apart
; to the cycle. `direction`: +1 for the attack, -1 for decay and release.
.macro  AROUND step, period, before, direction
        .local n
        n .set (23 + (period) - 1) / (period)
        READ_A (step) - 1
        T 4, {ldx $D41C}
        CHECK_A_IS before
        CHECK_X_IS (before) + (direction)
        READ_A (step) + n * (period) - 4
        T 4, {ldx $D41C}
        CHECK_A_IS (before) + n * (direction)
        CHECK_X_IS (before) + (n + 1) * (direction)
.endmacro

; The first step at or after cycle `least` among those `period` apart from `first`.
.macro  STEP_FROM first, period, least
        .if (first) >= (least)
        step .set (first)
        .else
        step .set (first) + (((least) - (first) + (period) - 1) / (period)) * (period)
        .endif
.endmacro

; Room for the reads ahead of the first step.
NEAR = 24

; With ENV3 at 0 and the release running: the rate registers for the next case (a
; release rate takes effect at once), then the gate.
.macro  GATE_ON attack_decay, sustain_release
        SID_POKE 19, attack_decay
        SID_POKE 20, sustain_release
        PERIOD_OF (sustain_release) & 15, release_period
        RC_PERIOD written, release_period
        SID_POKE 18, $01
        gate .set written
.endmacro

; Back to ENV3 0 through a release at rate 0, started by `register` (the gate, or the
; release rate in a release): at most a round of the counter and a release from $FF.
.macro  BACK_TO_ZERO register
        SID_POKE register, $00
        RC_PERIOD written, 9
        DELAY 42000
.endmacro

; The attack at `rate` from 0: the first step comes when the running counter reaches
; the new period.
.macro  ATTACK_CASE rate
        CLEAR_OF_TRAPS 400
        PERIOD_OF rate, period
        GATE_ON (rate) << 4, $F0
        RC_PERIOD gate, period
        RC_NEXT
        STEP_FROM next_step, period, now + NEAR
        AROUND step, period, (step - next_step) / period, 1
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; The attack at rate 0 reaches $FF at its 255th step; the decay at `rate` then steps
; down once per period from there.
.macro  DECAY_CASE rate
        CLEAR_OF_TRAPS 400
        PERIOD_OF rate, period
        GATE_ON (rate), $00
        RC_PERIOD gate, 9
        RC_NEXT
        top .set next_step + 254 * 9
        RC_PERIOD top, period
        STEP_FROM top + period, period, now + NEAR
        AROUND step, period, $FF - (step - top) / period + 1, -1
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; Sustain at $F holds the envelope at $FF; the gate off starts the release at `rate`.
.macro  RELEASE_CASE rate
        CLEAR_OF_TRAPS 400
        PERIOD_OF rate, period
        GATE_ON $00, $F0 | (rate)
        RC_PERIOD gate, 9
        RC_NEXT
        top .set next_step + 254 * 9
        UNTIL top + 20
        SID_POKE 18, $00
        RC_PERIOD written, period
        RC_NEXT
        STEP_FROM next_step, period, now + NEAR
        AROUND step, period, $FF - (step - next_step) / period, -1
        RC_AT now
        BACK_TO_ZERO 20
.endmacro

; The attack at rate 15 (period 31251) for 20000 cycles, then rate 0: the counter,
; far past 9, goes round all its states before the first step.
.macro  DELAY_BUG_CASE
        CLEAR_OF_TRAPS 400
        GATE_ON $F0, $F0
        RC_PERIOD gate, 31251
        RC_NEXT
        .assert next_step > gate + 20100, error, "no attack step before the rate change"
        UNTIL gate + 20000
        SID_POKE 19, $00
        RC_PERIOD written, 9
        RC_NEXT
        .assert next_step > written + 10000, error, "the counter is past the period"
        READ_A written + 30
        CHECK_A_IS 0
        AROUND next_step, 9, 0, 1
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; Sustain 8: the decay from $FF stops at $88 and stays. A lower sustain level lets it
; fall again, to $44; a higher one is never met on the way down, and the counter runs
; on to 0 and stays there.
.macro  SUSTAIN_CASE
        CLEAR_OF_TRAPS 400
        GATE_ON $00, $80
        RC_PERIOD gate, 9
        RC_NEXT
        top .set next_step + 254 * 9
        held .set top + ($FF - $88) * 9
        AROUND held - 27, 9, $8C, -1
        READ_A held + 9 * 20
        CHECK_A_IS $88
        SID_POKE 20, $40
        RC_AT written
        RC_NEXT
        STEP_FROM next_step, 9, now + NEAR
        AROUND step, 9, $88 - (step - next_step) / 9, -1
        DELAY 9 * ($88 - $44) * 2
        READ_A now
        CHECK_A_IS $44
        SID_POKE 20, $A0
        DELAY 20000
        READ_A now
        CHECK_A_IS 0
        DELAY 2000
        READ_A now
        CHECK_A_IS 0
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; The decay at rate 0 from $FF to 0: one step per counter period down to $5D, then one
; per 2 periods, from $36 per 4, from $1A per 8, from $0E per 16, from $06 per 30;
; each change seen at the first step that follows it. At 0 the envelope stays.
.macro  EXPONENTIAL_CASE
        CLEAR_OF_TRAPS 600
        GATE_ON $00, $00
        RC_PERIOD gate, 9
        RC_NEXT
        at .set next_step + 254 * 9
        level .set $FF
        every .set 1
        .repeat 255
        at .set at + 9 * every
        level .set level - 1
        .if level = $5D || level = $36 || level = $1A || level = $0E || level = $06
        .if level = $5D
        every .set 2
        .elseif level = $36
        every .set 4
        .elseif level = $1A
        every .set 8
        .elseif level = $0E
        every .set 16
        .else
        every .set 30
        .endif
        READ_A at + 9 * every - 1
        T 4, {ldx $D41C}
        CHECK_A_IS level
        CHECK_X_IS level - 1
        .endif
        .endrepeat
        READ_A at + 100
        CHECK_A_IS 0
        DELAY 5000
        READ_A now
        CHECK_A_IS 0
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; Held at $FF by sustain $F: the gate off right after a counter step and on again four
; cycles later, before the release's first step; the attack's step then takes the
; counter from $FF over to 0, and it climbs again.
.macro  WRAP_CASE
        CLEAR_OF_TRAPS 400
        GATE_ON $00, $F0
        RC_PERIOD gate, 9
        RC_NEXT
        top .set next_step + 254 * 9
        STEP_FROM top, 9, now + 2400
        UNTIL step - 4
        T 2, {ldx #$00}
        T 2, {ldy #$01}
        T 4, {stx $D412}
        T 4, {sty $D412}
        T 4, {lda $D41C}
        T 4, {ldx $D41C}
        CHECK_A_IS $FF
        CHECK_X_IS $00
        wrapped .set step + 9
        STEP_FROM wrapped + 9, 9, now + NEAR
        AROUND step, 9, (step - wrapped) / 9 - 1, 1
        RC_AT now
        BACK_TO_ZERO 18
.endmacro

; Page-aligned, so that the indexed reads take no extra cycle: the counter's value at
; the first of the ten reads, for the pattern of the steps between them ($FF: none).
        SID_EXACT_CODE
phase_of_pattern:
        .repeat 256, P
        found .set $FF
        .repeat 9, F
        pat .set 0
        .repeat 8, I
        .if (F + 7 * I) .mod 9 >= 2
        pat .set pat | (1 << I)
        .endif
        .endrepeat
        .if pat = P
        found .set F
        .endif
        .endrepeat
        .byte found
        .endrepeat
; Where each phase continues (below).
slide_low:  .lobytes slide0, slide1, slide2, slide3, slide4, slide5, slide6, slide7, slide8
slide_high: .hibytes slide0, slide1, slide2, slide3, slide4, slide5, slide6, slide7, slide8
        .assert >slide_low = >(slide_high + 8), error, "the slide tables cross a page"

reset:  SID_EXACT_START
        ; Rate 0 everywhere: the counter counts to 9 from the start.
        lda #0
        sta $D413
        sta $D414
        lda #$01
        sta $D412
        ldx #10
wait:   dex
        bne wait

        ; The ten reads, from `now` = 0.
        now .set 0
        .repeat 10, I
        T 4, {lda $D41C}
        T 3, {sta samples + I}
        .endrepeat
        ; One bit per gap: 1 where the envelope stepped (bit 0: the first gap).
        .repeat 8, I
        T 3, {lda samples + I + 1}
        T 2, {sec}
        T 3, {sbc samples + I}
        T 2, {lsr}
        T 5, {ror pattern}
        .endrepeat
        T 3, {ldx pattern}
        T 4, {lda phase_of_pattern,x}
        T 2, {bmi no_phase}
        T 2, {tax}
        T 4, {lda slide_low,x}
        T 3, {sta vector}
        T 4, {lda slide_high,x}
        T 3, {sta vector+1}
        T 5, {jmp (vector)}
        reached .set now
no_phase:
        FAIL

; From phase F at the first read: a delay that makes the counter 0 at `synced`.
.macro  SLIDE phase
        .local d
        d .set (900 - (phase) - reached - 3) .mod 9
        .if d = 1
        d .set 10
        .endif
        now .set 0
        DELAY d
        jmp synced
.endmacro
slide0: SLIDE 0
slide1: SLIDE 1
slide2: SLIDE 2
slide3: SLIDE 3
slide4: SLIDE 4
slide5: SLIDE 5
slide6: SLIDE 6
slide7: SLIDE 7
slide8: SLIDE 8

synced:
        now .set 0
        rc_at .set 0
        rc_value .set 0
        rc_period .set 9
        ; The attack of the measurement runs on at rate 0; the release takes it back.
        BACK_TO_ZERO 18

        .repeat 16, R
        ATTACK_CASE R
        .endrepeat
        .repeat 16, R
        DECAY_CASE R
        .endrepeat
        .repeat 16, R
        RELEASE_CASE R
        .endrepeat
        DELAY_BUG_CASE
        SUSTAIN_CASE
        EXPONENTIAL_CASE
        WRAP_CASE

        REPORT_PASS

        SID_EXACT_VECTORS
