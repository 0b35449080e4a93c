; Voice 2 plays a sawtooth at $1000; bit 7 of $D418 holds it for three frames.
        .include "sid_play.inc"
script: .byte $18, $0F, $13, $00, $14, $F0
        .byte $0E, $00, $0F, $10
        .byte $12, $21, WAIT, 4
        .byte $18, $8F, WAIT, 3
        .byte $18, $0F, WAIT, 4
        .byte END, 0
