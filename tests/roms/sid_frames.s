; Volume 15, then 50 frames without a SID write.
        .include "sid_play.inc"
script: .byte $18, $0F, WAIT, 50
        .byte END, 0
