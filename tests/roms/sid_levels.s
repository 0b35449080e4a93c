; Silence levels: volume 0, 8 and 15 with no waveform, six frames each.
        .include "sid_play.inc"
script: .byte $18, $00, WAIT, 6
        .byte $18, $08, WAIT, 6
        .byte $18, $0F, WAIT, 6
        .byte END, 0
