; TEST restarts voice 0: twice for a sawtooth at $1000, twice for noise at $2345,
; each time held for two frames.
        .include "sid_play.inc"
script: .byte $18, $0F, $05, $00, $06, $F0
        .byte $00, $00, $01, $10
        .byte $04, $21, WAIT, 3                 ; SAW + GATE
        .byte $04, $29, WAIT, 2                 ; + TEST
        .byte $04, $21, WAIT, 3
        .byte $04, $29, WAIT, 2
        .byte $04, $21, WAIT, 3
        .byte $00, $45, $01, $23
        .byte $04, $81, WAIT, 3                 ; NSE + GATE
        .byte $04, $89, WAIT, 2                 ; + TEST
        .byte $04, $81, WAIT, 3
        .byte $04, $89, WAIT, 2
        .byte $04, $81, WAIT, 3
        .byte END, 0
