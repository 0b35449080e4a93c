; Pulse widths 0 and $FFF on voice 0 at $1CD6, six frames each.
        .include "sid_play.inc"
script: .byte $18, $0F, $05, $00, $06, $F0
        .byte $00, $D6, $01, $1C
        .byte $02, $00, $03, $00                ; width 0
        .byte $04, $41, WAIT, 6
        .byte $03, $0F, $02, $FF                ; width $FFF
        .byte WAIT, 6
        .byte END, 0
