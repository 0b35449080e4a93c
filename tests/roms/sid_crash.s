; A tone for a few frames, then the fatal opcode: the program stops in the monitor.
        .include "sid_play.inc"
script: .byte $18, $0F, $05, $00, $06, $F0
        .byte $01, $10, $04, $21, WAIT, 4
        .byte CRASH, 0
