; CIA1's time-of-day clock: the 12-hour wrap, the latch on reading the hours, the stop
; on writing them, the divider of the 50 Hz input and the alarm.
;
; The exact mode's values follow the chip: hours run 12, 1, ..., 11 with PM flipping
; from 11 to 12 (11:59:59.9 AM is followed by 12:00:00.0 PM, 12:59:59.9 by 1:00:00.0 of
; the same half), writing an hour of 12 flips PM, the tenths come every five pulses of
; the mains' 50 Hz with CRA bit 7 set and every six with it clear (98525 or 118230
; cycles, counted in timer A underflows of 1000 cycles), and the alarm is compared at
; every write of the time or the alarm too. The standard mode's values are its rules:
; hours 0 to 11 (11 to 0 flipping PM), a written 12 counting on to 1 of its half, a
; tenth every five frames (98280 cycles) whatever CRA bit 7 says, and the alarm
; compared at a tenth and at a write of the tenths.
        .include "cia_exact.inc"

CIA1    = $DC00
TALO    = CIA1 + 4
TAHI    = CIA1 + 5
TOD10   = CIA1 + 8
TODSEC  = CIA1 + 9
TODMIN  = CIA1 + 10
TODHR   = CIA1 + 11
ICR     = CIA1 + 13
CRA     = CIA1 + 14
CRB     = CIA1 + 15

seen        = $80               ; the tenths last seen
t0          = $81
t1          = $82
t2          = $83
ok          = $84               ; 1: the check held
hours       = $85
count       = $86               ; timer A underflows within one tenth

.macro  SET_TIME hr, min, sec, tenths
        WRITE TODHR, hr
        WRITE TODMIN, min
        WRITE TODSEC, sec
        WRITE TOD10, tenths
.endmacro

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        RUN_OPS cases
        REPORT_PASS

clear_flags:
        lda ICR
        rts

; Until the tenths change (read without latching).
wait_tenth:
        lda TOD10
        sta seen
:       lda TOD10
        cmp seen
        beq :-
        rts

; About 330000 cycles: more than three tenths.
wait_long:
        ldy #0
        ldx #0
:       dex
        bne :-
        dey
        bne :-
        rts

; ok: the tenths read after an hours read keep the value of before while the clock
; runs on, and a second read sees the clock again.
latch_check:
        lda TOD10
        sta t0
        lda TODHR
        jsr wait_long
        lda TOD10
        sta t1
        lda TOD10
        sta t2
        jmp judge

; ok: the hours written (as they are) stop the clock, the tenths written start it.
stop_check:
        lda TODHR
        sta hours
        lda TOD10
        sta t0
        lda hours
        sta TODHR
        jsr wait_long
        lda TOD10
        sta t1
        lda t0
        sta TOD10
        jsr wait_long
        lda TOD10
        sta t2
; ok when t1 = t0 and t2 differs.
judge:  lda #0
        sta ok
        lda t1
        cmp t0
        bne :+
        lda t2
        cmp t0
        beq :+
        inc ok
:       rts

; The timer A underflows (latch 999) within the next whole tenth, CRA bit 7 as in A
; (with START and LOAD).
measure_tenth:
        pha
        lda #<999
        sta TALO
        lda #>999
        sta TAHI
        jsr wait_tenth
        pla
        sta CRA
        lda ICR
        lda #0
        sta count
        lda TOD10
        sta seen
@poll:  lda ICR
        and #$01
        beq :+
        inc count
:       lda TOD10
        cmp seen
        beq @poll
        lda #$80
        sta CRA
        rts

divide_by_6:
        lda #$11
        jmp measure_tenth
divide_by_5:
        lda #$91
        jmp measure_tenth

; The clock's tenths (it stands) written to the alarm's, CRB bit 7 set.
alarm_tenths:
        lda TOD10
        sta TOD10
        rts

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

cases:
        WRITE CRA, $80                  ; 50 Hz
        WRITE CRB, $00
        ; 11:59:59.9 AM.
        SET_TIME $11, $59, $59, $09
        CALL wait_tenth
        READ TODHR, $92, $80
        READ TODMIN, $00, $00
        READ TODSEC, $00, $00
        READ TOD10, $00, $00
        ; An hour of 12 written, then 12:59:59.9.
        WRITE TODHR, $12
        READ TODHR, $92, $12
        READ TOD10, $00, $00
        WRITE TODMIN, $59
        WRITE TODSEC, $59
        WRITE TOD10, $09
        CALL wait_tenth
        READ TODHR, $81, $01
        READ TODMIN, $00, $00
        READ TODSEC, $00, $00
        READ TOD10, $00, $00

        CALL latch_check
        READ ok, 1, 1
        CALL stop_check
        READ ok, 1, 1

        CALL divide_by_6
        READ count, 118, 98
        CALL divide_by_5
        READ count, 98, 98

        ; The clock stopped at 1:02:03, the alarm written to the same time: compared at
        ; the alarm's write in the exact mode, at the tenths' write in both.
        SET_TIME $01, $02, $03, $04
        WRITE TODHR, $01
        CALL clear_flags
        WRITE CRB, $80
        WRITE TODHR, $01
        WRITE TODMIN, $02
        WRITE TODSEC, $03
        CALL alarm_tenths
        WRITE CRB, $00
        READ ICR, $04, $00
        WRITE TOD10, $04
        READ ICR, $04, $04
        ; The alarm a tenth ahead: compared at the tenth.
        WRITE CRB, $80
        WRITE TOD10, $05
        WRITE CRB, $00
        SET_TIME $01, $02, $03, $04
        CALL clear_flags
        CALL wait_tenth
        READ ICR, $04, $04
        END_OPS

        .segment "VECTORS"
        .word report_fail, reset, report_fail
