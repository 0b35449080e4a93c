; The ZUV demo: raster-interrupt colour bars, multicolour and expanded sprites that pass
; in front of and behind the logo, a smooth-scrolling text line, a tune on the three SID
; voices, and a ship steered with the joystick (either port: the host keypad drives
; joystick 2 unless told otherwise). RUN/STOP returns to the prompt.
;
; The raster interrupt runs four times a frame: at the top (music, sprites, joystick,
; scroller), before the bars (the background colour changes line by line), and before
; and after the scrolling row (its fine scroll and 38-column mode).

        .include "stub.inc"

; ---- Machine ------------------------------------------------------------------------
SCREEN   = $0400
COLRAM   = $D800
SPRITES  = $3000                ; sprite shapes are copied here (pointers 192-194)
SPRPTR   = SCREEN + $03F8
VIC      = $D000
SPR_XMSB = $D010
SCROLY   = $D011
RASTER   = $D012
SPENA    = $D015
SCROLX   = $D016
YXPAND   = $D017
VICIRQ   = $D019
IRQMASK  = $D01A
SPBGPR   = $D01B
SPMC     = $D01C
XXPAND   = $D01D
EXTCOL   = $D020
BGCOL0   = $D021
SPMC0    = $D025
SPMC1    = $D026
SPCOL    = $D027
SID      = $D400
SIGVOL   = $D418
CIA1PRA  = $DC00
CIA1PRB  = $DC01
CIA1ICR  = $DC0D
CINV     = $0314
IRQ_RETURN = $EA81              ; Kernel: registers back, RTI
CINT     = $FF81
IOINIT   = $FF84
RESTOR   = $FF8A

; ---- Layout ---------------------------------------------------------------------------
LINE_TOP    = 16                ; frame work, in the upper border
BAR_START   = 146               ; first line of the colour bars
BAR_COUNT   = 64
SCROLL_ROW  = 22
SCROLL_LINE = 51 + SCROLL_ROW * 8 - 2
SCROLL_END  = 51 + SCROLL_ROW * 8 + 9
LOGO_ROW    = 1
SHIP        = 0                 ; sprite numbers
FIRST_BALL  = 1
FIRST_STAR  = 5

; ---- Variables ------------------------------------------------------------------------
        .segment "BSS"
sprite_x:    .res 8             ; X low bytes
sprite_xh:   .res 8             ; X bit 8
sprite_y:    .res 8
ball_tx:     .res 4             ; positions in the sine table
ball_ty:     .res 4
frame:       .res 1
bar_phase:   .res 1
bar_line:    .res 1
scroll_x:    .res 1             ; fine scroll 0-7
scroll_pos:  .res 1             ; next character of the text
logo_phase:  .res 1
fire_colour: .res 1
voice_ptr:   .res 6             ; per voice: address of the next note
voice_time:  .res 3             ; frames left of the current note
freq_lo:     .res 1             ; note_frequency's result
freq_hi:     .res 1
scratch:     .res 1

        SYS_STUB
        .segment "CODE"

start:  sei
        cld
        lda #$7F                ; the Kernel's timer interrupt off: the raster drives us
        sta CIA1ICR
        lda CIA1ICR
        lda #0
        sta EXTCOL
        sta BGCOL0
        jsr draw_screen
        jsr init_sprites
        jsr init_music
        lda #0
        sta frame
        sta bar_phase
        sta scroll_pos
        sta logo_phase
        lda #7
        sta scroll_x
        lda #<irq_top
        sta CINV
        lda #>irq_top
        sta CINV+1
        lda #$1B                ; text mode, raster compare bit 8 clear
        sta SCROLY
        lda #LINE_TOP
        sta RASTER
        lda #$01
        sta IRQMASK
        sta VICIRQ
        cli

; The main program only waits for RUN/STOP.
main:   lda #$7F
        sta CIA1PRA
        lda CIA1PRB
        and #$80
        bne main

; Back to the prompt: interrupts, chips and screen as the Kernel sets them up.
finish: sei
        lda #0
        sta IRQMASK
        sta SPENA
        lda #$0F
        sta VICIRQ
        jsr RESTOR
        jsr IOINIT
        jsr CINT
@release:                       ; wait until RUN/STOP is up again
        lda #$7F
        sta CIA1PRA
        lda CIA1PRB
        and #$80
        beq @release
        cli
        rts

; ---- Interrupts -----------------------------------------------------------------------

.macro  NEXT_IRQ line, handler
        lda #line
        sta RASTER
        lda #<handler
        sta CINV
        lda #>handler
        sta CINV+1
.endmacro

irq_top:
        lda #$0F
        sta VICIRQ
        lda #$08                ; 40 columns, no fine scroll
        sta SCROLX
        jsr play_music
        jsr move_ship
        jsr move_balls
        jsr move_stars
        jsr place_sprites
        jsr scroll_text
        jsr cycle_logo
        inc frame
        NEXT_IRQ BAR_START - 3, irq_bars
        jmp IRQ_RETURN

irq_bars:
        lda #$0F
        sta VICIRQ
        jsr draw_bars
        NEXT_IRQ SCROLL_LINE, irq_scroll
        jmp IRQ_RETURN

irq_scroll:
        lda #$0F
        sta VICIRQ
        lda scroll_x            ; 38 columns hide the characters coming in and going out
        sta SCROLX
        NEXT_IRQ SCROLL_END, irq_bottom
        jmp IRQ_RETURN

irq_bottom:
        lda #$0F
        sta VICIRQ
        lda #$08
        sta SCROLX
        NEXT_IRQ LINE_TOP, irq_top
        jmp IRQ_RETURN

; ---- Colour bars ------------------------------------------------------------------------

; One background colour per line. The raster register shows a line some cycles before
; the VIC draws it, so the loop waits for the line above the one to colour and writes
; the colour after that line has been drawn.
draw_bars:
        lda #BAR_START - 1
        sta bar_line
        ldx bar_phase
        ldy #BAR_COUNT
@line:  lda bar_line
@wait:  cmp RASTER
        bne @wait
        lda bar_colours,x
        .repeat 6
        nop                     ; past the drawing of the line above
        .endrepeat
        sta BGCOL0
        inx
        inc bar_line
        dey
        bne @line
        lda bar_line
@last:  cmp RASTER
        bne @last
        .repeat 8
        nop                     ; past the drawing of the last bar
        .endrepeat
        lda #0
        sta BGCOL0
        inc bar_phase
        rts

; ---- Sprites ----------------------------------------------------------------------------

init_sprites:
        ldx #3 * 64 - 1
@copy:  lda shapes,x
        sta SPRITES,x
        dex
        cpx #$FF
        bne @copy
        lda #SPRITES / 64       ; ship
        sta SPRPTR
        ldx #4                  ; balls
        lda #SPRITES / 64 + 1
@balls: sta SPRPTR,x
        dex
        bne @balls
        lda #SPRITES / 64 + 2   ; stars
        sta SPRPTR + 5
        sta SPRPTR + 6
        sta SPRPTR + 7
        ldx #7
@setup: lda sprite_colours,x
        sta SPCOL,x
        lda start_x,x
        sta sprite_x,x
        lda start_xh,x
        sta sprite_xh,x
        lda start_y,x
        sta sprite_y,x
        dex
        bpl @setup
        ldx #3
@phase: lda ball_start_tx,x
        sta ball_tx,x
        lda ball_start_ty,x
        sta ball_ty,x
        dex
        bpl @phase
        lda #%00011110          ; the balls are multicolour
        sta SPMC
        lda #1                  ; highlight
        sta SPMC0
        lda #11                 ; shade
        sta SPMC1
        lda #%00001100          ; two balls twice as large
        sta XXPAND
        sta YXPAND
        lda #%00001010          ; two balls pass behind the logo, the others in front
        sta SPBGPR
        lda #$FF
        sta SPENA
        lda sprite_colours + SHIP
        sta fire_colour
        jmp place_sprites

; Positions and X bit 8 of all sprites into the VIC.
place_sprites:
        ldx #7
        ldy #14
        lda #0
        sta scratch             ; the X bit 8 byte
@each:  lda sprite_x,x
        sta VIC,y
        lda sprite_y,x
        sta VIC+1,y
        lda sprite_xh,x
        lsr a
        rol scratch
        dey
        dey
        dex
        bpl @each
        lda scratch
        sta SPR_XMSB
        rts

; The ship follows the joystick of either port; fire flashes it.
move_ship:
        lda #$FF                ; no keyboard line driven: port B shows joystick 1 only
        sta CIA1PRA
        lda CIA1PRA
        and CIA1PRB
        sta scratch             ; the joystick bits, 0 = active
        lsr scratch
        bcs @down
        lda sprite_y + SHIP
        cmp #52
        bcc @down
        sbc #2
        sta sprite_y + SHIP
@down:  lsr scratch
        bcs @left
        lda sprite_y + SHIP
        cmp #228
        bcs @left
        adc #2
        sta sprite_y + SHIP
@left:  lsr scratch
        bcs @right
        lda sprite_x + SHIP
        sec
        sbc #2
        sta sprite_x + SHIP
        bcs @min
        dec sprite_xh + SHIP
@min:   lda sprite_xh + SHIP    ; not beyond the left edge (x 24)
        bne @right
        lda sprite_x + SHIP
        cmp #24
        bcs @right
        lda #24
        sta sprite_x + SHIP
@right: lsr scratch
        bcs @fire
        lda sprite_x + SHIP
        clc
        adc #2
        sta sprite_x + SHIP
        bcc @max
        inc sprite_xh + SHIP
@max:   lda sprite_xh + SHIP    ; not beyond the right edge (x 320)
        beq @fire
        lda sprite_x + SHIP
        cmp #320 - 256 + 1
        bcc @fire
        lda #320 - 256
        sta sprite_x + SHIP
@fire:  lsr scratch
        bcs @steady
        lda frame
        lsr a
        and #$0F
        ora #$01
        sta SPCOL + SHIP
        rts
@steady:
        lda fire_colour
        sta SPCOL + SHIP
        rts

; The balls run on curves made of two sines.
move_balls:
        ldx #3
@ball:  lda ball_tx,x
        clc
        adc ball_dx,x
        sta ball_tx,x
        tay
        lda sine,y
        clc
        adc #32
        sta sprite_x + FIRST_BALL,x
        lda #0
        adc #0
        sta sprite_xh + FIRST_BALL,x
        lda ball_ty,x
        clc
        adc ball_dy,x
        sta ball_ty,x
        tay
        lda sine,y              ; y = 50 + sine * 5 / 8
        lsr a
        sta scratch
        lsr a
        lsr a
        clc
        adc scratch
        adc #50
        sta sprite_y + FIRST_BALL,x
        dex
        bpl @ball
        rts

; The stars fly to the left at three speeds and come back on the right.
move_stars:
        ldx #2
@star:  lda sprite_x + FIRST_STAR,x
        sec
        sbc star_speed,x
        sta sprite_x + FIRST_STAR,x
        bcs @next
        lda sprite_xh + FIRST_STAR,x
        beq @wrap
        lda #0
        sta sprite_xh + FIRST_STAR,x
        beq @next
@wrap:  lda #1                  ; off the left edge: back to x 344
        sta sprite_xh + FIRST_STAR,x
        lda #344 - 256
        sta sprite_x + FIRST_STAR,x
@next:  dex
        bpl @star
        rts

; ---- Scroller and logo -----------------------------------------------------------------

; One pixel a frame; every eight pixels the row moves one character to the left.
scroll_text:
        dec scroll_x
        bpl @done
        lda #7
        sta scroll_x
        ldx #0
@shift: lda SCREEN + SCROLL_ROW * 40 + 1,x
        sta SCREEN + SCROLL_ROW * 40,x
        inx
        cpx #39
        bne @shift
        ldx scroll_pos
        lda scroll_message,x
        bpl @char
        ldx #0                  ; the end: from the start again
        lda scroll_message
@char:  sta SCREEN + SCROLL_ROW * 40 + 39
        inx
        stx scroll_pos
@done:  rts

; Every fourth frame the logo's colours move down one row.
cycle_logo:
        lda frame
        and #3
        bne @done
        inc logo_phase
        ldy #0
@row:   tya
        clc
        adc logo_phase
        and #7
        tax
        lda logo_colours,x
        jsr colour_row
        iny
        cpy #7
        bne @row
@done:  rts

; Colour A for the 40 cells of logo row Y. Keeps Y.
colour_row:
        pha
        lda logo_row_lo,y
        sta $FB
        lda logo_row_hi,y
        sta $FC
        pla
        sty $FD
        ldy #39
@cell:  sta ($FB),y
        dey
        bpl @cell
        ldy $FD
        rts

; ---- Screen -----------------------------------------------------------------------------

draw_screen:
        ldx #0
@clear: lda #$20
        sta SCREEN,x
        sta SCREEN + $100,x
        sta SCREEN + $200,x
        sta SCREEN + $2E8,x
        lda #1
        sta COLRAM,x
        sta COLRAM + $100,x
        sta COLRAM + $200,x
        sta COLRAM + $2E8,x
        inx
        bne @clear
        ; the logo: blocks of reversed blanks, in two halves of 140 characters
        ldx #0
@logo:  lda logo,x
        cmp #'#'
        bne @second
        lda #$A0
        sta SCREEN + LOGO_ROW * 40,x
@second:
        lda logo + 140,x
        cmp #'#'
        bne @next
        lda #$A0
        sta SCREEN + LOGO_ROW * 40 + 140,x
@next:  inx
        cpx #140
        bne @logo
        ldx #39
@lines: lda line1,x
        sta SCREEN + 9 * 40,x
        lda line2,x
        sta SCREEN + 10 * 40,x
        lda #15
        sta COLRAM + 9 * 40,x
        lda #12
        sta COLRAM + 10 * 40,x
        lda scroll_colours,x
        sta COLRAM + SCROLL_ROW * 40,x
        dex
        bpl @lines
        ldy #0
@rows:  lda logo_colours,y      ; logo rows in their first colours
        jsr colour_row
        iny
        cpy #7
        bne @rows
        rts

; ---- Music ------------------------------------------------------------------------------

init_music:
        ldx #$18
        lda #0
@clear: sta SID,x
        dex
        bpl @clear
        ldx #2
@voice: lda voice_start_lo,x
        sta voice_ptr,x
        lda voice_start_hi,x
        sta voice_ptr+3,x
        lda #1
        sta voice_time,x
        ldy voice_regs,x
        lda voice_ad,x
        sta SID+5,y
        lda voice_sr,x
        sta SID+6,y
        lda #$00
        sta SID+2,y
        lda #$08                ; pulse width 50 %
        sta SID+3,y
        dex
        bpl @voice
        lda #$0F
        sta SIGVOL
        rts

; Per voice: when its note has run out the next one starts (gate on); two frames before
; the end the gate goes off so that the next note attacks anew. A note is a number
; (12 per octave from C0; 0 a rest; $FF: back to the start) and a length in frames.
play_music:
        ldx #2
@voice: ldy voice_regs,x
        dec voice_time,x
        beq @next_note
        lda voice_time,x
        cmp #2
        bne @done
        lda voice_wave,x        ; gate off: release
        sta SID+4,y
        jmp @done
@next_note:
        lda voice_ptr,x
        sta $FB
        lda voice_ptr+3,x
        sta $FC
        ldy #0
        lda ($FB),y
        cmp #$FF
        bne @note
        lda voice_start_lo,x    ; the end: from the start again
        sta voice_ptr,x
        sta $FB
        lda voice_start_hi,x
        sta voice_ptr+3,x
        sta $FC
        lda ($FB),y
@note:  pha
        iny
        lda ($FB),y
        sta voice_time,x
        lda voice_ptr,x
        clc
        adc #2
        sta voice_ptr,x
        bcc @same
        inc voice_ptr+3,x
@same:  pla
        ldy voice_regs,x
        cmp #0
        beq @rest
        jsr note_frequency
        lda freq_lo
        sta SID+0,y
        lda freq_hi
        sta SID+1,y
        lda voice_wave,x
        ora #$01                ; gate on
        sta SID+4,y
        jmp @done
@rest:  lda voice_wave,x
        sta SID+4,y
@done:  dex
        bpl @voice
        rts

; The SID frequency of note A into freq_lo/freq_hi: the sixth octave's value halved once
; for every octave below it. Keeps X and Y.
note_frequency:
        sty $FD
        stx $FE
        ldx #0                  ; octaves below the sixth
@octave:
        cmp #6 * 12
        bcs @top
        adc #12
        inx
        bne @octave
@top:   sec
        sbc #6 * 12
        tay
        lda octave6_lo,y
        sta freq_lo
        lda octave6_hi,y
        sta freq_hi
        cpx #0
        beq @done
@half:  lsr freq_hi
        ror freq_lo
        dex
        bne @half
@done:  ldy $FD
        ldx $FE
        rts

; ---- Data -------------------------------------------------------------------------------

; SID frequency values of C6 to B6 for the 985248 Hz clock (frequency * 2^24 / clock).
octave6_lo:
        .byte <17820, <18880, <20003, <21192, <22452, <23787
        .byte <25202, <26700, <28288, <29970, <31752, <33640
octave6_hi:
        .byte >17820, >18880, >20003, >21192, >22452, >23787
        .byte >25202, >26700, >28288, >29970, >31752, >33640

voice_regs:     .byte 0, 7, 14          ; register offsets of the three voices
voice_wave:     .byte $40, $10, $80     ; pulse melody, triangle bass, noise drums
voice_ad:       .byte $09, $08, $03
voice_sr:       .byte $A4, $A6, $00
voice_start_lo: .byte <melody, <bass, <drums
voice_start_hi: .byte >melody, >bass, >drums

; Note numbers: octave * 12 + semitone.
C2 = 24
D2 = 26
E2 = 28
F2 = 29
G2 = 31
A2 = 33
B2 = 35
C3 = 36
D3 = 38
C4 = 48
F5 = 65
G5 = 67
A5 = 69
B5 = 71
C6 = 72
D6 = 74
E6 = 76
F6 = 77
G6 = 79
E5 = 64
C1 = 12
EIGHTH  = 12
QUARTER = 24

melody: .byte E5, EIGHTH, G5, EIGHTH, C6, EIGHTH, G5, EIGHTH
        .byte E5, EIGHTH, G5, EIGHTH, C6, EIGHTH, E6, EIGHTH
        .byte C6, EIGHTH, B5, EIGHTH, A5, EIGHTH, E5, EIGHTH
        .byte A5, EIGHTH, C6, EIGHTH, E6, EIGHTH, C6, EIGHTH
        .byte A5, EIGHTH, C6, EIGHTH, F6, EIGHTH, C6, EIGHTH
        .byte A5, EIGHTH, F5, EIGHTH, A5, EIGHTH, C6, EIGHTH
        .byte B5, EIGHTH, D6, EIGHTH, G6, EIGHTH, F6, EIGHTH
        .byte D6, EIGHTH, B5, EIGHTH, G5, EIGHTH, B5, EIGHTH
        .byte $FF
bass:   .byte C3, QUARTER, C3, QUARTER, G2, QUARTER, C3, QUARTER
        .byte A2, QUARTER, A2, QUARTER, E2, QUARTER, A2, QUARTER
        .byte F2, QUARTER, F2, QUARTER, C3, QUARTER, F2, QUARTER
        .byte G2, QUARTER, G2, QUARTER, D3, QUARTER, G2, QUARTER
        .byte $FF
drums:  .repeat 16
        .byte C1, EIGHTH, G6, EIGHTH, C4, EIGHTH, G6, EIGHTH
        .endrepeat
        .byte $FF

sprite_colours: .byte 3, 2, 5, 14, 7, 1, 15, 12
start_x:        .byte 172, 0, 0, 0, 0, 200, 60, 120
start_xh:       .byte 0, 0, 0, 0, 0, 0, 1, 0
start_y:        .byte 214, 0, 0, 0, 0, 124, 164, 204
star_speed:     .byte 1, 2, 3
ball_start_tx:  .byte 0, 64, 128, 192
ball_start_ty:  .byte 32, 96, 160, 224
ball_dx:        .byte 1, 2, 1, 3
ball_dy:        .byte 2, 1, 3, 2

bar_colours:                    ; 16 lines a bar: dark to white and back, four hues
        .repeat 4
        .byte 6, 6, 14, 14, 3, 3, 1, 1, 3, 3, 14, 14, 6, 6, 0, 0
        .byte 9, 9, 8, 8, 7, 7, 1, 1, 7, 7, 8, 8, 9, 9, 0, 0
        .byte 11, 11, 5, 5, 13, 13, 1, 1, 13, 13, 5, 5, 11, 11, 0, 0
        .byte 4, 4, 10, 10, 15, 15, 1, 1, 15, 15, 10, 10, 4, 4, 0, 0
        .endrepeat

logo_colours:       .byte 2, 8, 7, 13, 3, 14, 4, 10
logo_row_lo:
        .repeat 7, r
        .byte <(COLRAM + (LOGO_ROW + r) * 40)
        .endrepeat
logo_row_hi:
        .repeat 7, r
        .byte >(COLRAM + (LOGO_ROW + r) * 40)
        .endrepeat

; Text in screen codes: letters A-Z are 1-26, blanks, digits and signs keep their codes.
.macro  SCREENCODE text
        .repeat .strlen(text), i
        .byte .strat(text, i) - (.strat(text, i) >= $40) * $40
        .endrepeat
.endmacro

logo:   .byte "       #######  ##   ##  ##   ##        "
        .byte "            ##  ##   ##  ##   ##        "
        .byte "           ##   ##   ##  ##   ##        "
        .byte "          ##    ##   ##   ## ##         "
        .byte "         ##     ##   ##   ## ##         "
        .byte "        ##      ##   ##    ###          "
        .byte "       #######   #####      #           "

line1:  SCREENCODE "  RASTER BARS * SPRITES * THREE VOICES  "
line2:  SCREENCODE "  KEYPAD STEERS THE SHIP - STOP ENDS IT "
scroll_colours:
        .byte 2, 10, 8, 7, 13, 5, 3, 14, 6, 4, 4, 6, 14, 3, 5, 13, 7, 8, 10, 2
        .byte 2, 10, 8, 7, 13, 5, 3, 14, 6, 4, 4, 6, 14, 3, 5, 13, 7, 8, 10, 2
scroll_message:
        SCREENCODE "WELCOME TO ZUV, THE 8-BIT HOME COMPUTER ON YOUR LINUX BOX ...   "
        SCREENCODE "THIS DEMO AND THE FIRMWARE IT RUNS ON ARE FREE AND OUR OWN ...   "
        SCREENCODE "STEER THE SHIP WITH THE KEYPAD, PRESS RUN/STOP TO LEAVE ...       "
        .byte $FF

sine:
        .byte 128, 131, 134, 137, 140, 144, 147, 150, 153, 156, 159, 162, 165, 168, 171, 174
        .byte 177, 179, 182, 185, 188, 191, 193, 196, 199, 201, 204, 206, 209, 211, 213, 216
        .byte 218, 220, 222, 224, 226, 228, 230, 232, 234, 235, 237, 239, 240, 241, 243, 244
        .byte 245, 246, 248, 249, 250, 250, 251, 252, 253, 253, 254, 254, 254, 255, 255, 255
        .byte 255, 255, 255, 255, 254, 254, 254, 253, 253, 252, 251, 250, 250, 249, 248, 246
        .byte 245, 244, 243, 241, 240, 239, 237, 235, 234, 232, 230, 228, 226, 224, 222, 220
        .byte 218, 216, 213, 211, 209, 206, 204, 201, 199, 196, 193, 191, 188, 185, 182, 179
        .byte 177, 174, 171, 168, 165, 162, 159, 156, 153, 150, 147, 144, 140, 137, 134, 131
        .byte 128, 125, 122, 119, 116, 112, 109, 106, 103, 100, 97, 94, 91, 88, 85, 82
        .byte 79, 77, 74, 71, 68, 65, 63, 60, 57, 55, 52, 50, 47, 45, 43, 40
        .byte 38, 36, 34, 32, 30, 28, 26, 24, 22, 21, 19, 17, 16, 15, 13, 12
        .byte 11, 10, 8, 7, 6, 6, 5, 4, 3, 3, 2, 2, 2, 1, 1, 1
        .byte 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 6, 6, 7, 8, 10
        .byte 11, 12, 13, 15, 16, 17, 19, 21, 22, 24, 26, 28, 30, 32, 34, 36
        .byte 38, 40, 43, 45, 47, 50, 52, 55, 57, 60, 63, 65, 68, 71, 74, 77
        .byte 79, 82, 85, 88, 91, 94, 97, 100, 103, 106, 109, 112, 116, 119, 122, 125

; Sprite shapes: 21 rows of 24 pixels, then a padding byte.
.macro  HIRES s
        .repeat 3, b
pixels  .set 0
        .repeat 8, k
pixels  .set (pixels << 1) | (.strat(s, b * 8 + k) = '#')
        .endrepeat
        .byte pixels
        .endrepeat
.endmacro

; Multicolour: 12 double-wide pixels; '.' transparent, 1 and 3 the shared colours, 2 the
; sprite's own.
.macro  MULTI s
        .repeat 3, b
pixels  .set 0
        .repeat 4, k
pair    .set .strat(s, b * 4 + k)
pixels  .set (pixels << 2) | (pair = '1') | ((pair = '2') * 2) | ((pair = '3') * 3)
        .endrepeat
        .byte pixels
        .endrepeat
.endmacro

shapes:
ship:   HIRES "...........##..........."
        HIRES "..........####.........."
        HIRES "..........####.........."
        HIRES ".........######........."
        HIRES ".........##..##........."
        HIRES ".........##..##........."
        HIRES ".........######........."
        HIRES "........########........"
        HIRES "........########........"
        HIRES ".......##########......."
        HIRES "......############......"
        HIRES ".....##############....."
        HIRES "....####.######.####...."
        HIRES "...####..######..####..."
        HIRES "...###...######...###..."
        HIRES "...##....##..##....##..."
        HIRES ".........##..##........."
        HIRES "........#.#..#.#........"
        HIRES ".......#..#..#..#......."
        HIRES "........................"
        HIRES "........................"
        .byte 0
ball:   MULTI "....2222...."
        MULTI "..22222222.."
        MULTI ".2221122222."
        MULTI ".2211112222."
        MULTI "221111122222"
        MULTI "221111122222"
        MULTI "222111222222"
        MULTI "222222222222"
        MULTI "222222222223"
        MULTI "222222222223"
        MULTI "222222222223"
        MULTI "222222222233"
        MULTI "222222222233"
        MULTI "222222222233"
        MULTI "222222222333"
        MULTI ".2222222333."
        MULTI ".2222223333."
        MULTI "..22233333.."
        MULTI "...233333..."
        MULTI "....3333...."
        MULTI "............"
        .byte 0
star:   HIRES "..........#............."
        HIRES "..........#............."
        HIRES ".........###............"
        HIRES "....###########........."
        HIRES "......#######..........."
        HIRES ".......#####............"
        HIRES "......##...##..........."
        HIRES ".....#.......#.........."
        .repeat 13
        HIRES "........................"
        .endrepeat
        .byte 0
