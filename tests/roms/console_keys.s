; Keyboard and picture test for the console front end, on a real virtual terminal and
; on the headless console. The screen shows sixteen bars in the sixteen colours (rows
; 0-15, solid and checkered cells in turn) and the keyboard matrix as it is now (rows
; 17-24, one row per port A line, one cell per port B bit: yellow while the key is
; down, dark grey while it is up). The program waits for the states of the table below
; one after the other; the border shows the number of the state it waits for, counted
; from 1, and the number of states plus 1 once all have been seen.
        .include "test.inc"

STEP    = $02                   ; index of the awaited state
BITS    = $03                   ; the port B value being shown
STATE   = $10                   ; 10 bytes: 8 lines, joystick 1, joystick 2
CELLS   = $FB                   ; pointer to a row of matrix cells in colour RAM
STATE_SIZE = 10
MATRIX_ROW = 17                 ; screen row of port A line 0
DOWN_COLOUR = 7
UP_COLOUR = 11

; The state with up to two keys held (line * 8 + bit, $FF none) and the two joystick
; bytes. Every port B read also shows joystick 1.
.macro  STATE_OF k1, k2, j1, j2
        .repeat 8, C
        .byte ($FF ^ (((((k1) >> 3) = C) * (1 << ((k1) & 7))) | ((((k2) >> 3) = C) * (1 << ((k2) & 7))))) & (j1)
        .endrepeat
        .byte j1, j2
.endmacro

NONE    = $FF

        .segment "KERNEL"
reset:  MACHINE_START
        ; screen $0400, characters $1000 (the Character ROM); display on, 25 rows;
        ; 40 columns; white border, blue background
        VIC_SCREEN $14, $1B, $08, 1, 6
        ldx #0
fill:   .repeat 4, Q
        lda screen_codes + Q * 250,x
        sta $0400 + Q * 250,x
        lda screen_colours + Q * 250,x
        sta $D800 + Q * 250,x
        .endrepeat
        inx
        cpx #250
        bne fill
        lda #0
        sta STEP

wait:   jsr read_state
        jsr show_matrix
        lda STEP
        cmp #STATE_COUNT
        beq wait                ; all seen: only the matrix goes on
        asl                     ; Y = STEP * 10
        sta BITS
        asl
        asl
        adc BITS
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
        ldx STEP
        inx
        stx $D020
        jmp wait

read_state:
        MATRIX_SCAN_PORTS
        ldx #7
line:   lda line_bits,x
        sta $DC00
        lda $DC01
        sta STATE,x
        dex
        bpl line
        lda #$FF                ; no line driven: joystick 1 alone
        sta $DC00
        lda $DC01
        sta STATE+8
        lda #$00                ; port A as input: joystick 2
        sta $DC02
        lda $DC00
        sta STATE+9
        rts

show_matrix:
        ldx #0
show_line:
        lda STATE,x
        sta BITS
        lda cell_rows_low,x
        sta CELLS
        lda cell_rows_high,x
        sta CELLS+1
        ldy #0
show_bit:
        lsr BITS
        lda #DOWN_COLOUR        ; a 0 bit is a key down
        bcc shown
        lda #UP_COLOUR
shown:  sta (CELLS),y
        iny
        iny
        iny
        iny
        cpy #32
        bne show_bit
        inx
        cpx #8
        bne show_line
        rts

line_bits:
        MATRIX_LINE_BITS

cell_rows_low:
        .repeat 8, L
        .byte <($D800 + (MATRIX_ROW + L) * 40 + 2)
        .endrepeat
cell_rows_high:
        .repeat 8, L
        .byte >($D800 + (MATRIX_ROW + L) * 40 + 2)
        .endrepeat

; Rows 0-15: solid (0) and checkered (1) cells in turn, in the row's colour; the
; matrix cells: solid at columns 2, 6, ... 30 of rows 17-24; blank (2) elsewhere.
screen_codes:
        .repeat 1000, I
        .if (I / 40) < 16
        .byte (I .mod 40) & 1
        .elseif (I / 40) >= MATRIX_ROW && (I .mod 40) >= 2 && (I .mod 40) < 32 && ((I .mod 40) - 2) .mod 4 = 0
        .byte 0
        .else
        .byte 2
        .endif
        .endrepeat
screen_colours:
        .repeat 1000, I
        .if (I / 40) < 16
        .byte I / 40
        .else
        .byte UP_COLOUR
        .endif
        .endrepeat

states:
        STATE_OF 1*8+2, NONE, $FF, $FF          ; 1: a
        STATE_OF 1*8+7, 0*8+7, $FF, $FF         ; 2: left Shift + Up: SHIFT, CRSR DOWN
        STATE_OF 1*8+7, 0*8+2, $FF, $FF         ; 3: Left alone: SHIFT, CRSR RIGHT
        STATE_OF NONE, NONE, $FF, $FA           ; 4: keypad 7 on joystick 2: up, left
STATE_COUNT = (* - states) / STATE_SIZE

        RTI_VECTORS

        .segment "CHARS"
        .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF    ; 0: solid
        .byte $AA, $55, $AA, $55, $AA, $55, $AA, $55    ; 1: checkered
