; Register writes in the middle of a line, hardware-exact mode. Every frame DEN is off
; through line $30, so the frame has no bad line: the graphics stay in idle state and
; show the byte at $3FFF ($1F: three pixels of $D021, five black) in every column.
; DEN is set again in line 50, so the border opens at line 51 as usual. With no bad
; line and no sprite, the processor has every cycle, and each line of a band is a loop
; of exactly 63 cycles that writes a register three times. A write in cycle c shows
; from the pixels of cycle c + 1 on, which begin at X = 24 + 8 (c + 1 - 16):
;   lines  60- 75: $D021 red from cycle 29 (X 136), green from 37 (X 200), yellow from
;                  52 (X 320); before cycle 29 yellow (from the line before; the first
;                  line blue). Yellow stays down to line 141.
;   lines 100-115: $D016 x scroll 3 from cycle 40 (X 224), 0 from 48 (X 288): the
;                  pattern three pixels to the right between them, background in the
;                  gap, the shifted byte's last three pixels lost at X 288
;   lines 141-156: $D021 cyan from cycle 17 (X 40), light red from 24 (X 96), black
;                  from 31 (X 152); before cycle 17 black (the first line yellow). The
;                  band's loop begins in line 140, after its cycle 17.
; Line 160 turns blue from X 328 ($D021 written in cycle 53); x scroll 0, and DEN off
; for the next frame.
        .include "test.inc"
        .include "vic_common.inc"
        .include "vic_exact.inc"

count   = $80                   ; lines left in a band
PAD     = 56

; `cycles` cycles of delay: none, or 2 and more.
.macro  DELAY0 cycles
        .if cycles > 0
        DELAY cycles
        .endif
.endmacro

; From cycle `entry` of a line: `lines` lines, each writing `register` with v1 in cycle
; w1, v2 in w2 and v3 in w3 (w1 < w2 < w3, or w1 before `entry` + 6 for the cycles of
; the next line); ends in cycle `entry` + 5 of the line after the band.
.macro  BAND entry, lines, register, v1, w1, v2, w2, v3, w3
        .local loop, back, start, d0, d1, d2, d3
        start = entry + 6       ; the loop's first cycle in each line
        d0 = (w1 - 3 - start + 63) .mod 63
        d1 = w2 - w1 - 4
        d2 = w3 - w2 - 4
        d3 = 43 - d0 - d1 - d2
        .assert d0 <> 1 && d1 <> 1 && d2 <> 1 && d3 <> 1 && d1 >= 0 && d2 >= 0 && d3 >= 0, error, "no such band"
        ldx #v1                 ; entry
        lda #v2                 ; + 2
        ldy #v3                 ; + 4
loop:   DELAY0 d0
        stx register
        DELAY0 d1
        sta register
        DELAY0 d2
        sty register
        DELAY0 d3
        dec count
        bne loop                ; 63 cycles a line, the last 62
back:
        SAME_PAGE back, loop
.endmacro

; From cycle c: to cycle c + 1 of the line `lines` later (reads only).
.macro  SKIP_LINES lines
        ldy #lines
        WAIT_LINES
.endmacro

        .segment "KERNEL"
reset:  MACHINE_START
        CIA_INTERRUPTS_OFF
        VIC_SCREEN $14, $0B, $08, 14, 6
        lda #$1F
        sta $3FFF
        .res PAD, $EA           ; NOPs that keep the timed loops within their pages
frame:  WAIT_LINE 290           ; past line 276, whose $D012 reads 20 too
        lda #16
        sta count
        SYNC_LINE 20
        SYNC_TO_LINE 50         ; cycle 13 of line 50
        lda #$1B                ; 13-14
        sta $D011               ; 15-18: DEN on, the border opens at line 51
        SKIP_LINES 10           ; 19-20: cycle 20 of line 60
        BAND 20, 16, $D021, 2, 29, 5, 37, 7, 52
        lda #16                 ; cycle 25 of line 76
        sta count               ; 27-29
        SKIP_LINES 24           ; 30-31: cycle 31 of line 100
        BAND 31, 16, $D016, $0B, 40, $08, 48, $08, 55
        lda #16                 ; cycle 36 of line 116
        sta count               ; 38-40
        SKIP_LINES 24           ; 41-42: cycle 42 of line 140
        BAND 42, 16, $D021, 3, 17, 10, 24, 0, 31
        SKIP_LINES 4            ; cycle 47 of line 156: on to line 160
        lda #6
        sta $D021
        lda #$08
        sta $D016
        lda #$0B                ; DEN off before line $30 of the next frame
        sta $D011
        jmp frame

        RTI_VECTORS
