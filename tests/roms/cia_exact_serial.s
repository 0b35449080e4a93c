; The serial register in output mode (CRA bit 6): a byte written to SDR shifts out at
; half timer A's underflow rate, the SP flag comes after its eighth bit, and a byte
; written while another shifts follows it.
;
; The exact mode's values follow the chip: the shift register takes the byte at the
; first timer A underflow after the write, and each underflow moves CNT, the eighth
; rising edge being the sixteenth underflow: the SP flag comes with it. A byte written
; meanwhile waits in SDR and follows at once, flagged sixteen underflows later. Timer B
; counting CNT ($21) counts the eight rising edges of each byte. The standard mode's
; values are its rules: sixteen underflows after a write into an idle register, a
; second byte queued without a flag in between (one flag, 32 underflows after the
; first write), and timer B's input mode $21 counting cycles.
        .include "cia_exact.inc"

CIA1    = $DC00
TALO    = CIA1 + 4
TAHI    = CIA1 + 5
TBLO    = CIA1 + 6
TBHI    = CIA1 + 7
SDR     = CIA1 + 12
ICR     = CIA1 + 13
CRA     = CIA1 + 14
CRB     = CIA1 + 15

SHIFT_OUT = $51                 ; CRA: START, LOAD, serial output

underflows  = $80               ; timer A underflows counted
sp_at       = $81               ; and $82: the count at the first and second SP flag

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        RUN_OPS cases
        REPORT_PASS

timers_off:
        lda #0
        sta CRA
        sta CRB
clear_flags:
        lda ICR
        rts

; Two bytes out with timer A's latch $FF: the first written right after an underflow,
; the second after the next one; sp_at holds the underflow counts (from the first
; write) of the SP flags seen until 40 underflows.
two_bytes:
        lda #0
        sta underflows
        sta sp_at
        sta sp_at+1
:       lda ICR                 ; an underflow: the write comes long before the next
        and #$01
        beq :-
        lda #$A5
        sta SDR
        ldy #0
@poll:  lda ICR
        tax
        and #$01
        beq @sp
        inc underflows
        lda underflows
        cmp #1
        bne @sp
        lda #$5A                ; the second byte, while the first shifts
        sta SDR
@sp:    txa
        and #$08
        beq @next
        lda underflows
        sta sp_at,y
        iny
@next:  lda underflows
        cmp #40
        bne @poll
        rts

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

; A fresh start of the serial register: timer A standing at 3, the direction back to
; input and out again with the probe's CRA.
.macro  RESTART
        WRITE CRA, $00
        WRITE TALO, 3
        WRITE TAHI, 0
        CALL clear_flags
.endmacro

cases:
        CALL timers_off
        ; The flag's time with latch 3 (underflows in w1 + 5 + 4k): the SDR write in
        ; w1 + 6 is taken at w1 + 9, the sixteenth edge is w1 + 69, read at d = 59. The
        ; standard mode flags at the sixteenth underflow after the write, s1 + 68,
        ; which the read sees from d = 58. Timer A flags bit 0 all along.
        RESTART
        PROBE CRA, SHIFT_OUT, 0, SDR, $A5, ICR, 57, $01, $01
        RESTART
        PROBE CRA, SHIFT_OUT, 0, SDR, $A5, ICR, 58, $01, $09
        RESTART
        PROBE CRA, SHIFT_OUT, 0, SDR, $A5, ICR, 59, $09, $09
        READ SDR, $A5, $A5

        ; Two bytes, timer B counting CNT: one-shot from $FF, so the standard mode's
        ; cycles stop it at its latch.
        CALL timers_off
        WRITE TBLO, $FF
        WRITE TBHI, $00
        WRITE CRB, $29
        WRITE TALO, $FF
        WRITE TAHI, $00
        WRITE CRA, SHIFT_OUT
        CALL two_bytes
        READ sp_at, 16, 32
        READ sp_at+1, 32, 0
        READ TBLO, $EF, $FF
        CALL timers_off
        END_OPS

        .segment "VECTORS"
        .word report_fail, reset, report_fail
