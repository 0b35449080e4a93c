; A machine-code program loaded elsewhere than the start of Basic, at $C000: started
; at its first byte, it saves its mark, the last byte of this file, as "OK". Only the
; Kernel's serial routines are called, so it runs on any Kernel.
        .include "serial_traps.inc"
        .include "test.inc"
        .include "drive_calls.inc"

DRIVE_POINTER = $FB
DRIVE_LENGTH = $FD
DRIVE_SECONDARY = $FE

        .segment "HEADER"
        .word $C000
        .segment "CODE"
        lda #<ok
        sta DRIVE_POINTER
        lda #>ok
        sta DRIVE_POINTER+1
        lda #2
        sta DRIVE_LENGTH
        lda mark
        jsr drive_save_byte
        bcs failed
        PASS
failed: FAIL

        DRIVE_CALLS
ok:     .byte "OK"
mark:   .byte "C"               ; the last byte: the tests tell copies apart by it
