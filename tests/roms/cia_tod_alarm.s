; A time-of-day alarm raised by a write of the tenths: the interrupt comes after the
; writing instruction, with the address of the next instruction pushed, and before that
; next instruction runs. CIA1 with IRQ, then CIA2 with NMI (I set).
        .include "test.inc"

taken   = $02                   ; interrupts handled so far

; The clock of the CIA at `base` set to 01:02:03; the hours write halts it until the
; tenths are written.
.macro  SET_TIME base
        lda #$01
        sta base + $0B
        lda #$02
        sta base + $0A
        lda #$03
        sta base + $09
.endmacro

; The CIA at `base`: alarm 01:02:03.4, the clock set to 01:02:03 (halted), the alarm
; interrupt enabled.
.macro  ALARM_SET_UP base
        lda #$80                ; writes go to the alarm
        sta base + $0F
        SET_TIME base
        lda #$04
        sta base + $08
        lda #$00                ; writes go to the clock
        sta base + $0F
        SET_TIME base
        lda #$84
        sta base + $0D
.endmacro

        .segment "KERNEL"
reset:  STACK_START
        CIA_INTERRUPTS_OFF
        lda #0
        sta taken

        ALARM_SET_UP $DC00
        cli
        lda #$04
store1: sta $DC08               ; the clock meets the alarm
after1: ldx taken
        cpx #1
        beq ok1
        FAIL
ok1:    sei

        ALARM_SET_UP $DD00      ; the same alarm, raised as NMI
        lda #$04
store2: sta $DD08
after2: ldx taken
        cpx #2
        beq ok2
        FAIL
ok2:    lda $DC0D               ; no second alarm came meanwhile
        CHECK_A $00
        PASS

; Stack on entry: P at $0101+X, PC low at $0102+X, PC high at $0103+X.
irq:    tsx
        lda $0103,x
        CHECK_A >after1
        lda $0102,x
        CHECK_A <after1
        lda $0101,x
        and #$10
        CHECK_A $00             ; pushed by an interrupt, not BRK
        lda $DC0D
        CHECK_A $84             ; alarm flagged, bit 7 set; the read acknowledges
        inc taken
        rti

nmi:    tsx
        lda $0103,x
        CHECK_A >after2
        lda $0102,x
        CHECK_A <after2
        lda $DD0D
        CHECK_A $84
        inc taken
        rti

        .segment "VECTORS"
        .word nmi, reset, irq
