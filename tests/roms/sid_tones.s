; Voice 0 at full level: a pulse of width $800 at $1CD6 (433 Hz) for 20 frames, then a
; sawtooth at $1000 (240 Hz) for 20 frames.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15
        .byte $00, $D6, $01, $1C                ; frequency $1CD6
        .byte $02, $00, $03, $08                ; pulse width $800
        .byte $04, $41, WAIT, 20                ; PUL + GATE
        .byte $00, $00, $01, $10                ; frequency $1000
        .byte $04, $21, WAIT, 20                ; SAW + GATE
        .byte END, 0
