; Three notes on voice 0 at full volume, each held for 20 frames and released for 5:
; a sawtooth at $1CD6 (433 Hz), a triangle at $1000 (240 Hz) and a pulse of width $800
; at $2E00 (691 Hz). Attack 0, decay 0, sustain 15, release 0.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15, release 0
        .byte WAIT, 5
        .byte $00, $D6, $01, $1C                ; frequency $1CD6
        .byte $04, $21, WAIT, 20                ; SAW + GATE
        .byte $04, $20, WAIT, 5                 ; release
        .byte $00, $00, $01, $10                ; frequency $1000
        .byte $04, $11, WAIT, 20                ; TRI + GATE
        .byte $04, $10, WAIT, 5
        .byte $00, $00, $01, $2E                ; frequency $2E00
        .byte $02, $00, $03, $08                ; pulse width $800
        .byte $04, $41, WAIT, 20                ; PUL + GATE
        .byte $04, $40, WAIT, 5
        .byte END, 0
