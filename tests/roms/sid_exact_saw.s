; A sawtooth on voice 0 at frequency $1D45 (440 Hz) and full volume for two seconds,
; for the frequencies in the exact SID's recording.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15
        .byte $00, $45, $01, $1D                ; frequency $1D45
        .byte $04, $21, WAIT, 100               ; SAW + GATE
        .byte END, 0
