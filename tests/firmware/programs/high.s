; A machine-code program loaded elsewhere than the start of Basic, at $C000: started
; at its first byte, it saves its mark, the last byte of this file, as "OK". Only the
; Kernel's serial routines are called, so it runs on any Kernel.
        .include "marked.inc"

        .segment "HEADER"
        .word $C000
        .segment "CODE"
        SAVE_MARK mark
mark:   .byte "C"               ; the last byte: the tests tell copies apart by it
