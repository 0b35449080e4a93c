; The cycles the VIC takes from the processor in the hardware-exact mode, measured with
; CIA1's timer A around a run of NOPs that spans one line's fetches: every cycle of a
; NOP is a read, so the processor stops in the first cycle BA is low.
;   A bad line: BA low from cycle 12, the c-accesses in cycles 15 to 54: 43 cycles.
;   Sprite n: BA low from cycle 55 + 2n, its s-accesses in cycles 58 + 2n and 59 + 2n
;   (counted on into the next line): 5 cycles alone; the windows of sprites n and n + 1
;   or n + 2 overlap (7 and 9 cycles), those of n and n + 3 leave a cycle between them
;   (10); all eight take cycles 55 to 63 and 1 to 10 of the next line, 19.
;   A bad line whose line fetches sprite 0 as well: 43, then at once 5 more.
        .include "exact.inc"
        .include "vic_exact.inc"

first   = $80                   ; the timer's low byte at the first read
case    = $81                   ; the case, for the report

; Measures NOPS NOPs from a line of the next frame (after line 80, so that what was
; written before has passed the lines' sprite checks): the first timer read in cycle 1
; to 7 of `line`, the second 3 + 2 NOPS + 4 cycles later plus what the VIC takes; fails
; unless it takes `stolen`.
.macro  MEASURE line, nops, stolen
        .local before, poll
        lda #$FF                ; the timer from $FFFF again: no wrap within the run
        sta $DC04
        sta $DC05
        lda #$11                ; force load, count
        sta $DC0E
        ldx #80
before: cpx $D012
        bne before
        ldx #line
poll:   cpx $D012
        bne poll
        lda $DC04
        sta first
        .repeat nops
        nop
        .endrepeat
        ldy $DC04
        tya
        eor #$FF
        sec
        adc first               ; first - second: the cycles between the reads
        sec
        sbc #2 * nops + 7
        cmp #stolen
        beq :+
        sta TEST_INFO+1
        lda #stolen
        sta TEST_INFO+2
        lda case
        sta TEST_INFO
        FAIL
:       inc case
.endmacro

; Sprites of `mask` with Y 100 (their rows on lines 101-121) over a screen switched off
; (no bad lines); the line 104's round of fetches measured.
.macro  SPRITES mask, stolen
        lda #mask
        sta $D015
        MEASURE 104, 36, stolen
.endmacro

        .segment "KERNEL"
reset:  EXACT_TEST_START
        lda #0
        sta case
        ldx #14
positions:
        lda #100                ; every sprite at Y 100, X 50 ...
        sta $D001,x
        lda #50
        sta $D000,x
        dex
        dex
        bpl positions
        lda #$14                ; the video matrix at $0400, its sprite pointers at $07F8
        sta $D018
        ldx #7
        lda #$80                ; ... from block $80
pointers:
        sta $07F8,x
        dex
        bpl pointers

        ; Bad lines 51, 59, ... 243 (vertical scroll 3), no sprites.
        lda #$1B
        sta $D011
        MEASURE 106, 40, 43     ; line 107 is a bad line
        MEASURE 100, 40, 0      ; lines 100-102 are not
        ; Sprite 0 on the bad line 107: line 106's round (5), the bad line (43) and its
        ; own round right after it (5).
        lda #$01
        sta $D015
        MEASURE 106, 40, 53

        lda #$0B                ; the screen off: no bad lines
        sta $D011
        SPRITES $01, 5
        SPRITES $80, 5
        SPRITES $03, 7
        SPRITES $18, 7
        SPRITES $05, 9
        SPRITES $09, 10
        SPRITES $81, 10
        SPRITES $55, 17
        SPRITES $AA, 17
        SPRITES $FF, 19
        lda #0
        sta $D015
        SPRITES $00, 0
        REPORT_PASS

irq:    jmp report_fail
nmi:    rti

        REPORT_FAIL_HANDLER

        .segment "VECTORS"
        .word nmi, reset, irq
