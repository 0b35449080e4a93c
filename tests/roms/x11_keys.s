; Keyboard and joystick test for the X11 front end. The program scans the keyboard
; matrix (one port A line at a time), reads both joystick ports and counts NMIs; it
; waits for the states of the table below one after the other and shows the number of
; the state it waits for (AND 15) as the border colour, so the test knows when to go
; on. The machine reset of the last step is recognised by a mark left in RAM: the
; program then ends with PASS.
        .include "test.inc"

STEP    = $02                   ; index of the awaited state
NMIS    = $03                   ; NMIs seen
STATE   = $10                   ; 11 bytes: 8 columns, joystick 1, joystick 2, NMIs
MARK    = $0340                 ; "KEY" after the first start
STATE_SIZE = 11

; The state with up to two keys held (column * 8 + row, $FF none), the two joystick
; bytes and the NMI count. Every port B read also shows joystick 1.
.macro  STATE_OF k1, k2, j1, j2, nmis
        .repeat 8, C
        .byte ($FF ^ (((((k1) >> 3) = C) * (1 << ((k1) & 7))) | ((((k2) >> 3) = C) * (1 << ((k2) & 7))))) & (j1)
        .endrepeat
        .byte j1, j2, nmis
.endmacro

NONE    = $FF

        .segment "KERNEL"
reset:  MACHINE_START
        lda #$1B
        sta $D011
        lda MARK                ; started before: this is the machine reset
        cmp #'K'
        bne first
        lda MARK+1
        cmp #'E'
        bne first
        lda MARK+2
        cmp #'Y'
        bne first
        PASS
first:  lda #'K'
        sta MARK
        lda #'E'
        sta MARK+1
        lda #'Y'
        sta MARK+2
        lda #0
        sta STEP
        sta NMIS
        lda #1
        sta $D020

wait:   jsr read_state
        lda STEP                ; Y = STEP * 11
        asl
        asl
        asl
        adc STEP
        adc STEP
        adc STEP
        tay
        ldx #0
compare:
        lda STATE,x
        cmp states,y
        bne wait
        iny
        inx
        cpx #STATE_SIZE
        bne compare
        inc STEP
        lda STEP
        clc
        adc #1
        sta $D020               ; shows the number of the next state, counted from 1
        lda STEP
        cmp #STATE_COUNT
        bne wait
        ; All seen: wait for the reset.
idle:   jmp idle

read_state:
        MATRIX_SCAN_PORTS
        ldx #7
column: lda column_bits,x
        sta $DC00
        lda $DC01
        sta STATE,x
        dex
        bpl column
        lda #$FF                ; no column driven: joystick 1 alone
        sta $DC00
        lda $DC01
        sta STATE+8
        lda #$00                ; port A as input: joystick 2
        sta $DC02
        lda $DC00
        sta STATE+9
        lda NMIS
        sta STATE+10
        rts

column_bits:
        MATRIX_LINE_BITS

nmi:    inc NMIS
irq:    rti

states:
        STATE_OF 1*8+2, NONE, $FF, $FF, 0       ; 1: a
        STATE_OF NONE, NONE, $FF, $FF, 0        ; 2: a still held, the focus elsewhere
        STATE_OF 7*8+6, NONE, $FF, $FF, 0       ; 3: q
        STATE_OF 1*8+7, 0*8+7, $FF, $FF, 0      ; 4: Shift_L + Up: SHIFT, CRSR DOWN
        STATE_OF 1*8+7, 0*8+2, $FF, $FF, 0      ; 5: Shift_L + Left: SHIFT, CRSR RIGHT
        STATE_OF 0*8+2, NONE, $FF, $FF, 0       ; 6: Right alone
        STATE_OF 6*8+5, 7*8+2, $FF, $FF, 0      ; 7: backslash (=) and Tab (CTRL)
        STATE_OF NONE, NONE, $FA, $FF, 0        ; 8: KP_7 on joystick 1: up, left
        STATE_OF NONE, NONE, $FE, $FF, 0        ; 9: KP_8 held, KP_7 let go: up
        STATE_OF NONE, NONE, $F5, $FF, 0        ; 10: KP_3: down, right
        STATE_OF NONE, NONE, $FF, $F6, 0        ; 11: Num Lock, then KP_9 on joystick 2
        STATE_OF NONE, NONE, $FF, $EF, 0        ; 12: autofire on, Escape held: fire
        STATE_OF NONE, NONE, $FF, $FF, 0        ; 13: ... not fire
        STATE_OF NONE, NONE, $FF, $EF, 0        ; 14: ... fire again
        STATE_OF NONE, NONE, $FF, $FF, 1        ; 15: End: one NMI
STATE_COUNT = (* - states) / STATE_SIZE

        .segment "VECTORS"
        .word nmi, reset, irq
