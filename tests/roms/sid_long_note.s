; One sawtooth note on voice 0 at full volume, held for 1500 frames (thirty seconds of
; the machine), then released; the program ends after it.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15, release 0
        .byte $00, $D6, $01, $1C                ; frequency $1CD6
        .byte $04, $21                          ; SAW + GATE
        .byte WAIT, 250, WAIT, 250, WAIT, 250
        .byte WAIT, 250, WAIT, 250, WAIT, 250
        .byte $04, $20, WAIT, 5                 ; release
        .byte END, 0
