; The timers' outputs on PB6 (timer A) and PB7 (timer B), read on port B and through
; the keyboard matrix: the harness holds the key E (port A line 1, port B line 6).
;
; The exact mode's values follow the chip: with CRA bit 1 set timer A drives PB6 in
; place of the port's latch and direction; in pulse mode (bit 2 clear) it is high in
; the cycle of an underflow only, in toggle mode it is set high at the START and
; inverted at each underflow. A timer started without LOAD in cycle w from a count of 3
; underflows in w + 4, w + 8, ...; the probe reads in w + 4 + d. PB6 low pulls port A's
; line 1 low through the key. The standard mode keeps these bits without effect: the
; ports read their latches and inputs.
        .include "cia_exact.inc"

CIA1    = $DC00
CIA2    = $DD00
PRA     = CIA1
PRB     = CIA1 + 1
DDRA    = CIA1 + 2
DDRB    = CIA1 + 3
TAHI    = CIA1 + 5
CRA     = CIA1 + 14

PULSE   = $03                   ; CRA: START, timer A on PB6 as a pulse
TOGGLE  = $07                   ; CRA: START, timer A on PB6 as a toggle

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        RUN_OPS cases
        REPORT_PASS

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

; Timer A standing at 3 (its latch 3 too).
.macro  RESTART
        WRITE CRA, $00
        WRITE TAHI, 0
.endmacro

cases:
        WRITE DDRA, $00
        WRITE DDRB, $00
        WRITE CRA, $00
        WRITE CIA1 + 4, 3
        RESTART
        ; Pulse: high in w + 4 and w + 8.
        PROBE1 CRA, PULSE, PRB, 0, $FF, $FF
        RESTART
        PROBE1 CRA, PULSE, PRB, 1, $BF, $FF
        RESTART
        PROBE1 CRA, PULSE, PRB, 3, $BF, $FF
        RESTART
        PROBE1 CRA, PULSE, PRB, 4, $FF, $FF
        ; Toggle: high from the START, low from w + 4, high from w + 8.
        RESTART
        PROBE1 CRA, TOGGLE, PRB, 0, $BF, $FF
        RESTART
        PROBE1 CRA, TOGGLE, PRB, 3, $BF, $FF
        RESTART
        PROBE1 CRA, TOGGLE, PRB, 4, $FF, $FF
        ; Through the matrix: PB6 low holds port A's line 1 low.
        RESTART
        PROBE1 CRA, TOGGLE, PRA, 0, $FD, $FF
        RESTART
        PROBE1 CRA, TOGGLE, PRA, 4, $FF, $FF
        ; The output in place of the port's own lines, all outputs at 0: PB6 high from
        ; w + 8 (the second write comes six cycles after the START).
        WRITE DDRB, $FF
        WRITE PRB, $00
        RESTART
        PROBE CRA, TOGGLE, 0, DDRA, $00, PRB, 0, $40, $00
        WRITE DDRB, $00
        WRITE CRA, $00

        ; CIA2's timer B on PB7 of the user port.
        WRITE CIA2 + 3, $00
        WRITE CIA2 + 15, $00
        WRITE CIA2 + 6, 3
        WRITE CIA2 + 7, 0
        PROBE1 CIA2 + 15, TOGGLE, CIA2 + 1, 0, $7F, $FF
        WRITE CIA2 + 15, $00
        WRITE CIA2 + 7, 0
        PROBE1 CIA2 + 15, TOGGLE, CIA2 + 1, 4, $FF, $FF
        WRITE CIA2 + 15, $00
        END_OPS

        .segment "VECTORS"
        .word report_fail, reset, report_fail
