; Envelopes on voice 0 with a constant wave (pulse width 0, frequency 0): a gate-on
; with attack 0, decay 0, sustain 8; later a gate-on with attack 9 (250 ms) released
; after one frame with release 0.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $02, $00, $03, $00
        .byte $05, $00, $06, $80
        .byte $04, $41, WAIT, 3                 ; attack, decay, sustain 8
        .byte $04, $40, WAIT, 2                 ; released (release 0: 6 ms)
        .byte $05, $90, $06, $F0
        .byte $04, $41, WAIT, 1                 ; a slow attack ...
        .byte $04, $40, WAIT, 2                 ; ... released early
        .byte END, 0
