; OSC3 of the exact SID for every waveform at accumulator values set to the cycle: the
; third voice's accumulator runs from 0 (TEST released) for a counted number of cycles
; and is stopped by a frequency of 0; then each waveform is selected in turn and OSC3
; read. The expected bytes follow from the chip's published structure:
;   sawtooth: accumulator bits 23..16;
;   triangle: bits 22..15, inverted while bit 23 (XOR the ring source's bit 23) is set;
;   pulse: $FF while bits 23..12 >= the pulse width (and while TEST is set), else 0;
;   noise: bits 20, 18, 14, 11, 9, 5, 2, 0 of a 23-bit shift register, all ones after
;   TEST, shifted left with bit 22 XOR bit 17 coming in each time accumulator bit 19
;   rises;
;   combined waveforms: never a bit that one of the selected waveforms lacks, and all
;   bits where every selected waveform has all of them.
; Hard sync: the accumulator starts again from 0 where the source's bit 23 rises.
        .include "sid_exact.inc"

V2      = 7                     ; register offset of the second voice (the ring source)
V3      = 14                    ; of the third voice (OSC3)

; The accumulator value `acc` and the sawtooth's and triangle's bytes of it.
.macro  ACC_IS value
        acc .set (value) .bitand $FFFFFF
        TOP .set (acc >> 23) & 1
        SAW_BYTE .set (acc >> 16) & $FF
        TRIANGLE_BYTE .set ((acc >> 15) & $FF) ^ (TOP * $FF)
.endmacro

; Voice at `base`: accumulator = frequency × cycles from the release of TEST to the
; frequency's high byte written 0, + the low byte × cycles to the low byte written 0.
.macro  SET_ACCUMULATOR base, frequency, gap
        SID_POKE base+4, $08
        SID_POKE base+1, >(frequency)
        SID_POKE base+0, <(frequency)
        SID_POKE base+4, $00
        released .set written
        DELAY gap
        SID_POKE base+1, 0
        high_zero .set written
        T 4, {sta $D400 + base + 0}
        ACC_IS (frequency) * (high_zero - released) + <(frequency) * (ACCESS - 4 - high_zero)
.endmacro

; OSC3 read with the third voice's control byte `control`: expect `value`.
.macro  OSC3_IS control, value
        .local ok
        lda #(control)
        sta $D412
        lda $D41B
        cmp #<(value)
        beq ok
        FAIL
ok:
.endmacro

; OSC3 has no bit outside `mask`.
.macro  OSC3_WITHIN control, mask
        .local ok
        lda #(control)
        sta $D412
        lda $D41B
        and #<(.bitnot (mask))
        beq ok
        FAIL
ok:
.endmacro


; The noise byte after `n` clocks of the shift register from all ones.
.macro  NOISE_AFTER n
        noise .set $7FFFFF
        .repeat n
        noise .set ((noise << 1) | (((noise >> 22) ^ (noise >> 17)) & 1)) & $7FFFFF
        .endrepeat
        NOISE_BYTE .set ((noise >> 13) & $80) | ((noise >> 12) & $40) | ((noise >> 9) & $20) | ((noise >> 7) & $10) | ((noise >> 6) & $08) | ((noise >> 3) & $04) | ((noise >> 1) & $02) | (noise & $01)
.endmacro

; Every single waveform, the pulse on both sides of its width, the noise after the
; clocks that bit 19 gave it, and the combinations' bits.
.macro  WAVE_CASE frequency, gap
        SET_ACCUMULATOR V3, frequency, gap
        OSC3_IS $20, SAW_BYTE
        OSC3_IS $10, TRIANGLE_BYTE
        lda #<(acc >> 12)
        sta $D410
        lda #>(acc >> 12)
        sta $D411
        OSC3_IS $40, $FF
        lda #<((acc >> 12) + 1)
        sta $D410
        lda #>((acc >> 12) + 1)
        sta $D411
        .if (acc >> 12) < $FFF
        OSC3_IS $40, $00
        .endif
        .assert acc + $80000 < $1000000, error, "the noise case needs an accumulator that did not wrap"
        NOISE_AFTER (acc + $80000) >> 20
        OSC3_IS $80, NOISE_BYTE
        lda #0
        sta $D410
        sta $D411
        OSC3_WITHIN $30, SAW_BYTE & TRIANGLE_BYTE
        OSC3_WITHIN $50, TRIANGLE_BYTE
        OSC3_WITHIN $60, SAW_BYTE
        OSC3_WITHIN $70, SAW_BYTE & TRIANGLE_BYTE
        OSC3_WITHIN $A0, SAW_BYTE & NOISE_BYTE
.endmacro

        SID_EXACT_CODE
reset:  SID_EXACT_START

        WAVE_CASE $0100, 100            ; low in the first half
        WAVE_CASE $1234, 200
        WAVE_CASE $8000, 300            ; bit 23 set: the triangle falls
        WAVE_CASE $FFFF, 240
        WAVE_CASE $7FF8, 249            ; just below bit 23
        WAVE_CASE $ABCD, 6              ; a gap of six cycles

        ; TEST: accumulator 0, pulse high whatever the width.
        lda #$FF
        sta $D410
        sta $D411
        OSC3_IS $48, $FF
        OSC3_IS $28, $00
        OSC3_IS $18, $00
        OSC3_IS $88, $FF

        ; Combined waveforms where every selected one has all bits: the pulse (width 0,
        ; high) with the sawtooth at $FFF, and with the triangle at $FFF.
        lda #0
        sta $D410
        sta $D411
        SET_ACCUMULATOR V3, $FF00, 251  ; 257 cycles: $FFFF00
        .assert (acc >> 12) = $FFF, error, "sawtooth value"
        OSC3_IS $60, $FF
        SET_ACCUMULATOR V3, $7FF8, 250  ; 256 cycles: $7FF800
        .assert ((acc >> 11) & $FFF) = $FFF && TOP = 0, error, "triangle value"
        OSC3_IS $50, $FF

        ; Ring modulation: the triangle of the third voice folds on its own bit 23 XOR
        ; the second voice's.
        SET_ACCUMULATOR V2, $8000, 300  ; the second voice's bit 23 set
        SET_ACCUMULATOR V3, $1234, 100
        OSC3_IS $14, TRIANGLE_BYTE ^ $FF
        OSC3_IS $10, TRIANGLE_BYTE
        OSC3_IS $24, SAW_BYTE           ; RING leaves the sawtooth alone

        ; Hard sync: the third voice runs at $0100 from its release; the second voice's
        ; bit 23 rises once (at $8000 per cycle, 256 cycles after its release) and clears
        ; the third voice's accumulator; both stop at a counted cycle.
        SID_POKE V2+4, $08
        SID_POKE V3+4, $08
        SID_POKE V2+1, $80
        SID_POKE V2+0, $00
        SID_POKE V3+1, $01
        SID_POKE V3+0, $00
        SID_POKE V3+4, $02              ; SYNC, no waveform
        third_released .set written
        SID_POKE V2+4, $00
        second_released .set written
        DELAY 500
        SID_POKE V3+1, 0
        third_stopped .set written
        SID_POKE V2+1, 0
        ; The rise: the first cycle whose accumulator reaches $800000.
        synced .set second_released + $800000 / $8000
        ACC_IS $100 * (third_stopped - synced)
        .assert synced > third_released && synced < third_stopped, error, "sync case timing"
        OSC3_IS $22, SAW_BYTE

        REPORT_PASS

        SID_EXACT_VECTORS
