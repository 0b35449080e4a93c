; Noise on voice 0 through the low pass (resonance 0) while the cutoff falls: the
; cutoff's high byte $FF, $C0, $80, $40, $10, half a second each. The exact SID's
; recording shows the energy above the cutoff falling with it.
        .include "sid_play.inc"
script: .byte $05, $00, $06, $F0                ; attack 0, decay 0, sustain 15
        .byte $00, $00, $01, $F0                ; frequency $F000: noise across the band
        .byte $17, $01                          ; voice 0 through the filter
        .byte $18, $1F                          ; low pass, volume 15
        .byte $15, $07, $16, $FF
        .byte $04, $81, WAIT, 25                ; NSE + GATE
        .byte $16, $C0, WAIT, 25
        .byte $16, $80, WAIT, 25
        .byte $16, $40, WAIT, 25
        .byte $16, $10, WAIT, 25
        .byte END, 0
