; The exact SID's noise: the third voice's 23-bit shift register after TEST, and with
; its output bits written back while the noise is combined with another waveform.
;
; At frequency $0800 accumulator bit 19 first rises 256 cycles after TEST is released,
; then every 512 cycles; OSC3 is read half-way between, once per clock, into `samples`.
; The program then works the same shift register out for itself from the published
; structure: all ones after TEST; at each clock the bits shift left with bit 22 XOR
; bit 17 coming in at bit 0; the output byte is bits 20, 18, 14, 11, 9, 5, 2, 0. Where
; noise is combined with another waveform, an output bit that the combination holds
; low pulls its register bit low at the clock.
        .include "sid_exact.inc"

V3      = 14
samples = $0200                 ; one page: the indexed stores never cross it
model   = $F0                   ; the shift register: bits 0-7, 8-15, 16-22
output  = $F3
count   = $F4
index   = $F5

; TEST with noise, then `control` from `released` on.
.macro  RELEASE control
        SID_POKE V3+4, $88
        SID_POKE V3+4, control
        released .set written
.endmacro

; `n` OSC3 reads, the first `first` cycles after the release, then one every 512
; (DELAY takes X and Y: the index lives in memory).
.macro  RECORD n, first
        .local loop
        T 2, {lda #0}
        T 3, {sta index}
        ROOM_FOR 64
        UNTIL released + (first)
loop:   lda $D41B               ; 4
        ldx index               ; 3
        sta samples,x           ; 5
        inc index               ; 5
        DELAY 512 - 25
        ldx index               ; 3
        cpx #(n)                ; 2
        bne loop                ; 3
        SAME_PAGE loop
.endmacro

        SID_EXACT_CODE
reset:  SID_EXACT_START
        SID_POKE V3+0, $00
        SID_POKE V3+1, $08

        ; From TEST on: 64 clocks.
        RELEASE $80
        RECORD 64, 128
        jsr model_reset
        ldy #64
        jsr compare

        ; Noise with a low pulse (width $FFF) at the first clock: every output bit is
        ; low and written back; then pure noise.
        lda #$FF
        sta $D410
        sta $D411
        now .set 0
        RELEASE $C0
        UNTIL released + 400
        SID_POKE V3+4, $80
        RECORD 32, 512 + 128
        jsr model_reset
        lda #$00
        jsr model_write_back
        jsr model_clock
        ldy #32
        jsr compare

        ; Noise with the sawtooth at the first clock: the accumulator is $080000, the
        ; sawtooth byte $08, so only output bit 3 (register bit 9) stays.
        now .set 0
        RELEASE $A0
        UNTIL released + 400
        SID_POKE V3+4, $80
        RECORD 32, 512 + 128
        jsr model_reset
        jsr model_output
        and #$08
        jsr model_write_back
        jsr model_clock
        ldy #32
        jsr compare

        REPORT_PASS

; Y samples against the model, which is clocked after each.
compare:
        sty count
        ldx #0
@next:  jsr model_output
        cmp samples,x
        beq @same
        FAIL
@same:  jsr model_clock
        inx
        cpx count
        bne @next
        rts

model_reset:
        lda #$FF
        sta model
        sta model+1
        lda #$7F
        sta model+2
        rts

; Shift left; bit 22 (model+2 bit 6) XOR bit 17 (model+2 bit 1) into bit 0.
model_clock:
        lda model+2
        lsr
        lsr
        lsr
        lsr
        lsr                     ; bit 1: bit 22
        eor model+2             ; bit 1: bit 22 XOR bit 17
        lsr
        lsr                     ; into the carry
        rol model
        rol model+1
        rol model+2
        lda model+2
        and #$7F
        sta model+2
        rts

; Output bit j (7..0) is register byte TapByte[j], bit TapMask[j].
TapByte: .byte 0, 0, 0, 1, 1, 1, 2, 2
TapMask: .byte $01, $04, $20, $02, $08, $40, $04, $10

model_output:
        txa
        pha
        ldx #7
@bit:   ldy TapByte,x
        lda model,y
        and TapMask,x
        cmp #1                  ; carry = the bit
        rol output
        dex
        bpl @bit
        pla
        tax
        lda output
        rts

; A: the output byte of the combination; its low bits clear their register bits.
model_write_back:
        sta output
        txa
        pha
        ldx #0
@bit:   lsr output
        bcs @kept
        ldy TapByte,x
        lda TapMask,x
        eor #$FF
        and model,y
        sta model,y
@kept:  inx
        cpx #8
        bne @bit
        pla
        tax
        rts

        SID_EXACT_VECTORS
