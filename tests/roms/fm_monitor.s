; A sawtooth at $1CD6 (433 Hz) on voice 0 for 10 frames, then the monitor; after it the
; note stays silent for 10 frames until a frequency write keys it again, for 10 frames.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15, release 0
        .byte $00, $D6, $01, $1C                ; frequency $1CD6
        .byte $04, $21, WAIT, 10                ; SAW + GATE
        .byte MONITOR, 0, WAIT, 10
        .byte $00, $D6, WAIT, 10                ; the frequency again: keyed on
        .byte END, 0
