; The CIA timers read back at every cycle around their events, measured by the
; processor's own cycles (cia_exact.inc's probes: the read comes 4 + d cycles after the
; starting write in the exact mode).
;
; The exact mode's values follow the chip: a START written in cycle w counts from
; w + 2 (the count read in w + 1 is the old one); with LOAD the latch is in the counter
; from w + 1 and counting starts at w + 3; at the edge that would count 1 down to 0 the
; timer underflows, shows the latch and loads it once more in the next edge, so a latch
; of N takes N + 1 cycles; a STOP lets it count once more; timer B counting timer A's
; underflows counts in their edges. The standard mode's values are its own rules: an
; access is seen at the start of its instruction, a started timer underflows `count`
; cycles later (`count` + 1 with LOAD), a period is latch + 1, timer B in the input
; modes $41 stands still and counts cycles in $61 and $21.
        .include "cia_exact.inc"

CIA1    = $DC00
CIA2    = $DD00
TALO    = CIA1 + 4
TAHI    = CIA1 + 5
TBLO    = CIA1 + 6
TBHI    = CIA1 + 7
ICR     = CIA1 + 13
CRA     = CIA1 + 14
CRB     = CIA1 + 15

; Timer A standing with count and latch `value`.
.macro  TA_STANDING value
        WRITE CRA, $00
        WRITE TALO, <(value)
        WRITE TAHI, >(value)
.endmacro

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        RUN_OPS cases
        REPORT_PASS

; Every timer of both chips stopped, their flags cleared.
timers_off:
        lda #0
        sta CRA
        sta CRB
        sta CIA2 + 14
        sta CIA2 + 15
clear_flags:
        lda ICR
        lda CIA2 + 13
        rts

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

cases:
        CALL timers_off
        ; START from a standing count of $10: exact 16 - (3 + d); standard 12 - 2 (d / 2).
        TA_STANDING $10
        PROBE1 CRA, $01, TALO, 0, $0D, $0C
        TA_STANDING $10
        PROBE1 CRA, $01, TALO, 1, $0C, $0C
        TA_STANDING $10
        PROBE1 CRA, $01, TALO, 2, $0B, $0A
        TA_STANDING $10
        PROBE1 CRA, $01, TALO, 3, $0A, $0A

        ; START with LOAD: latch $1210 over a standing $1234. Exact L - 2 - d; standard
        ; L + 1 - 4 - 2 (d / 2).
.macro  FORCE_LOAD_SETUP
        TA_STANDING $1234
        WRITE TALO, $10
.endmacro
        FORCE_LOAD_SETUP
        PROBE1 CRA, $11, TALO, 0, $0E, $0D
        FORCE_LOAD_SETUP
        PROBE1 CRA, $11, TALO, 1, $0D, $0D
        FORCE_LOAD_SETUP
        PROBE1 CRA, $11, TALO, 2, $0C, $0B
        FORCE_LOAD_SETUP
        PROBE1 CRA, $11, TALO, 3, $0B, $0B
        FORCE_LOAD_SETUP
        PROBE1 CRA, $11, TAHI, 0, $12, $12
        ; LOAD alone: the latch, standing.
        FORCE_LOAD_SETUP
        PROBE1 CRA, $10, TALO, 3, $10, $10

        ; A STOP six cycles after the START with LOAD: the count of the edge after it
        ; (exact 16 - 5, standard 17 - 6).
        TA_STANDING $10
        PROBE CRA, $11, 0, CRA, $00, TALO, 3, $0B, $0B
        ; With a latch of 5 that edge is the underflow: the latch, and the timer stops.
        ; The standard mode ran the underflow before the STOP and kept the 6 left of
        ; the next period.
        TA_STANDING 5
        PROBE CRA, $11, 0, CRA, $00, TALO, 0, $05, $06

        ; Continuous, latch 3: four cycles a period, the latch seen twice, then 2 and 1.
        ; The standard mode reads the period left: 4 at the underflow, then 2.
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 0, $01, $04
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 1, $03, $04
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 2, $03, $02
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 3, $02, $02
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 4, $01, $04
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 5, $03, $04
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 6, $03, $02
        TA_STANDING 3
        PROBE1 CRA, $11, TALO, 7, $02, $02
        ; The same on CIA2's timer B.
        WRITE CIA2 + 15, $00
        WRITE CIA2 + 6, 3
        WRITE CIA2 + 7, 0
        PROBE1 CIA2 + 15, $11, CIA2 + 6, 0, $01, $04
        WRITE CIA2 + 15, $00
        WRITE CIA2 + 7, 0
        PROBE1 CIA2 + 15, $11, CIA2 + 6, 1, $03, $04

        ; One-shot, latch 3: it stands with the latch after the underflow, START
        ; cleared in the underflow's cycle (the standard mode's underflow came first).
        TA_STANDING 3
        PROBE1 CRA, $19, TALO, 0, $01, $03
        TA_STANDING 3
        PROBE1 CRA, $19, TALO, 3, $03, $03
        TA_STANDING 3
        PROBE1 CRA, $19, CRA, 0, $09, $08
        TA_STANDING 3
        PROBE1 CRA, $19, CRA, 1, $08, $08

        ; The latch's high byte: only the latch while running (exact 16 - 8, standard
        ; 17 - 10), the count too while standing.
        TA_STANDING $10
        PROBE CRA, $11, 0, TAHI, $05, TALO, 0, $08, $07
        TA_STANDING $10
        PROBE CRA, $11, 0, TAHI, $05, TAHI, 0, $00, $00
        TA_STANDING $34
        PROBE1 TAHI, $05, TAHI, 0, $05, $05
        TA_STANDING $34
        PROBE1 TAHI, $06, TALO, 0, $34, $34

        ; Latch 2 underflows 4, 7, 10 cycles after its START; a latch written in the
        ; cycle of the third reaches the counter with the second load: 7 from the edge
        ; after, then 4 when read. The standard mode reloads the new latch at its next
        ; underflow and reads 6 of its period.
        TA_STANDING 2
        PROBE CRA, $11, 2, TALO, $07, TALO, 0, $04, $06

        ; Timer B counting timer A's underflows (latch 0: every second cycle from the
        ; third after A's START), from a standing $80. The standard mode's $41 stands.
.macro  CASCADE_SETUP count
        CALL timers_off
        TA_STANDING 0
        WRITE TBLO, count
        WRITE TBHI, 0
.endmacro
        CASCADE_SETUP $80
        PROBE CRB, $41, 0, CRA, $11, TBLO, 0, $7F, $80
        CASCADE_SETUP $80
        PROBE CRB, $41, 0, CRA, $11, TBLO, 1, $7E, $80
        CASCADE_SETUP $80
        PROBE CRB, $41, 0, CRA, $11, TBLO, 2, $7E, $80
        CASCADE_SETUP $80
        PROBE CRB, $41, 0, CRA, $11, TBLO, 3, $7D, $80
        ; $61: while CNT is high, which it is. The standard mode counts cycles from the
        ; CRB write ($80 - 10).
        CASCADE_SETUP $80
        PROBE CRB, $61, 0, CRA, $11, TBLO, 0, $7F, $76
        ; $21: CNT's rising edges, of which there are none.
        CASCADE_SETUP $80
        PROBE CRB, $21, 0, CRA, $11, TBLO, 0, $80, $76
        ; From 2, timer B underflows at timer A's second underflow: its flag with A's.
        CASCADE_SETUP 2
        PROBE CRB, $41, 0, CRA, $11, ICR, 0, $01, $00
        CASCADE_SETUP 2
        PROBE CRB, $41, 0, CRA, $11, ICR, 1, $03, $00
        CALL timers_off
        END_OPS

        .segment "VECTORS"
        .word report_fail, reset, report_fail
