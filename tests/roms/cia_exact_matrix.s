; CIA1's ports through the keyboard matrix, driven either way. The harness holds the keys
; A (port A line 1, port B line 2), S (1, 5), D (2, 2) and B (3, 4); in variant 1
; (TEST_VARIANT) also joystick 2 left (port A line 2) and joystick 1's fire (port B
; line 4).
;
; The exact mode's values follow the matrix: a line held low pulls low every line of the
; other port a pressed key joins it to, and those pull on. Driving line 2 finds D on
; port B's line 2, which through A holds line 1 low, which through S pulls line 5: S's
; ghost at (2, 5). The joysticks hold their lines low like outputs. The standard mode's
; values are its rules: port B reads the keys of the driven port A lines only, and the
; reverse scan the lines whose keys meet a driven port B line; joystick 2 reads on port A
; only, joystick 1 on port B only.
        .include "cia_exact.inc"

TEST_VARIANT = $03EF

PRA     = $DC00
PRB     = $DC01
DDRA    = $DC02
DDRB    = $DC03

.macro  DRIVE ddra, pra, ddrb, prb
        WRITE DDRA, ddra
        WRITE PRA, pra
        WRITE DDRB, ddrb
        WRITE PRB, prb
.endmacro

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        lda TEST_VARIANT
        bne :+
        RUN_OPS keys
        REPORT_PASS
:       RUN_OPS keys_and_joysticks
        REPORT_PASS

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

keys:
        ; Port A line 2 driven.
        DRIVE $FF, $FB, $00, $FF
        READ PRB, $DB, $FB
        READ PRA, $F9, $FB
        ; Port B line 5 driven.
        DRIVE $00, $FF, $FF, $DF
        READ PRA, $F9, $FD
        READ PRB, $DB, $DF
        ; Nothing driven.
        DRIVE $00, $FF, $00, $FF
        READ PRA, $FF, $FF
        READ PRB, $FF, $FF
        END_OPS

keys_and_joysticks:
        DRIVE $FF, $FB, $00, $FF
        READ PRB, $CB, $EB
        READ PRA, $F1, $FB
        DRIVE $00, $FF, $FF, $DF
        READ PRA, $F1, $F9
        READ PRB, $CB, $CF
        ; The joysticks alone: line 2 and, through D, A and S, lines 1, 2 and 5; fire
        ; and, through B, line 3.
        DRIVE $00, $FF, $00, $FF
        READ PRA, $F1, $FB
        READ PRB, $CB, $EF
        END_OPS

        .segment "VECTORS"
        .word report_fail, reset, report_fail
