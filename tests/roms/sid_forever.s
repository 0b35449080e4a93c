; Three voices play until the program is stopped from outside.
        .include "sid_play.inc"
script: .byte $18, $0F
        .byte $05, $00, $06, $F0, $0C, $00, $0D, $F0, $13, $00, $14, $F0
        .byte $01, $10, $08, $18, $0F, $20, $03, $08, $0A, $08
        .byte $04, $21, $0B, $41, $12, $11
        .byte FOREVER, 0
