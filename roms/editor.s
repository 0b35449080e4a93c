; Kernel ROM: the screen editor and the keyboard.
;
; The screen is 25 rows of 40 columns at HIBASE*256 with colour RAM at $D800. Two rows
; can form one logical line of up to 80 characters: LDTB1 holds one flag per row, bit 7
; set when the row begins a logical line. Output wraps into the next row (making it a
; continuation, or inserting a blank row when the next row begins another line) and
; scrolls at the bottom. Line input waits for keys with a blinking cursor, echoes them
; through the editor, and on RETURN hands back the logical line under the cursor.
;
; The keyboard is scanned by the periodic interrupt: port A of CIA1 drives one matrix
; line low at a time, port B reads the eight keys of that line (0 = pressed). Key index
; = line * 8 + bit; the decode tables below give the character for each index with no
; modifier, SHIFT, the logo key or CTRL.

        .include "kernel.inc"

JOYMASK = $0293         ; port B lines held low by joystick 1 (masked out of the scan)
ROWBUF  = $0294         ; the eight lines as read by the scan ($0294-$029B)
KTMP3   = $029C         ; bits left on the line being decoded
LINEBIT = $F2           ; keys of the line being decoded

IDX_LSHIFT = 15         ; key indices of the modifiers
IDX_RSHIFT = 52
IDX_CTRL   = 58
IDX_LOGO   = 61
NO_KEY     = 64

        .segment "EDITOR"

; Screen row offsets (row * 40).
rowlo:  .repeat ROWS, r
        .byte <(r * COLS)
        .endrepeat
rowhi:  .repeat ROWS, r
        .byte >(r * COLS)
        .endrepeat

; PNT and USER for the cursor row TBLX.
scr_setpnt:
        ldx TBLX
        lda rowlo,x
        sta PNT
        sta USER
        lda rowhi,x
        pha
        clc
        adc HIBASE
        sta PNT+1
        pla
        adc #>COLRAM
        sta USER+1
        rts

; SRCPTR/SRCCOL for row X. Keeps X.
row_src:
        ldy #SRCPTR
        bne row_pointers        ; always taken

; DSTPTR/DSTCOL for row X. Keeps X.
row_dst:
        ldy #DSTPTR

; Row X's screen address into the zero-page pointer at Y, its colour RAM address into
; the pointer COLOUR_OFFSET bytes further on.
COLOUR_OFFSET = SRCCOL - SRCPTR
.assert DSTCOL - DSTPTR = COLOUR_OFFSET, error, "the colour pointers must lie alike"
row_pointers:
        lda rowlo,x
        sta a:0,y
        sta a:COLOUR_OFFSET,y
        lda rowhi,x
        pha
        clc
        adc HIBASE
        sta a:1,y
        pla
        adc #>COLRAM
        sta a:COLOUR_OFFSET+1,y
        rts

; One row from SRCPTR/SRCCOL to DSTPTR/DSTCOL.
copy_row:
        ldy #COLS-1
@loop:  lda (SRCPTR),y
        sta (DSTPTR),y
        lda (SRCCOL),y
        sta (DSTCOL),y
        dey
        bpl @loop
        rts

; Row X blank, in the current colour. Keeps X.
clear_row:
        jsr row_dst
        ldy #COLS-1
@loop:  lda #$20
        sta (DSTPTR),y
        lda COLOR
        sta (DSTCOL),y
        dey
        bpl @loop
        rts

; Everything moves up one row; the bottom row comes in blank.
scroll_up:
        ldx #0
@row:   jsr row_dst
        lda LDTB1+1,x
        sta LDTB1,x
        inx
        jsr row_src
        jsr copy_row
        cpx #ROWS-1
        bne @row
        jsr clear_row
        lda #$80
        sta LDTB1+ROWS-1
        ora LDTB1               ; the top row always begins a line
        sta LDTB1
        lda LXSP                ; a line input in progress moves up with its row
        beq @done
        dec LXSP
@done:  rts

; A blank row is inserted at row X; the rows from X on move down, the last one is lost.
insert_line:
        stx KTMP
        cpx LXSP                ; a line input from the new row on moves down
        beq @below
        bcs @rows
@below: inc LXSP
@rows:  ldx #ROWS-1
@row:   cpx KTMP
        beq @clear
        jsr row_dst
        dex
        jsr row_src
        jsr copy_row
        lda LDTB1,x
        sta LDTB1+1,x
        jmp @row
@clear: jmp clear_row

; X := the first row of the logical line that holds row X.
line_start:
@loop:  lda LDTB1,x
        bmi @done
        dex
        bne @loop
@done:  rts

; X := the last row of the logical line that holds row X.
line_end:
@loop:  cpx #ROWS-1
        beq @done
        lda LDTB1+1,x
        bmi @done
        inx
        bne @loop
@done:  rts

; The one-row logical line starting at row X takes the next row as its continuation.
; At the bottom the screen scrolls first (the cursor row moves up with it).
extend_line:
        cpx #ROWS-1
        bne @mid
        jsr scroll_up
        dec TBLX
        lda #0
        sta LDTB1+ROWS-1
        rts
@mid:   lda LDTB1+1,x
        bpl @done               ; already continued
        inx
        jsr insert_line
        lda #0
        sta LDTB1,x
@done:  rts

; Clear the screen, every row its own line, cursor home.
scr_clear:
        ldx #ROWS-1
@loop:  jsr clear_row
        lda #$80
        sta LDTB1,x
        dex
        bpl @loop
scr_home:
        lda #0
        sta TBLX
        sta PNTR
        jmp scr_setpnt

; Editor start: screen cleared, cursor home, modes off.
scr_init:
        lda #0
        sta RVS
        sta QTSW
        sta INSRT
        sta CRSW
        sta LXSP
        sta LXSP+1
        lda #1
        sta BLNSW
        jmp scr_clear

; Cursor one row down; at the bottom the screen scrolls.
cursor_down:
        ldx TBLX
        cpx #ROWS-1
        bcc @next
        jsr scroll_up
        jmp scr_setpnt
@next:  inc TBLX
        jmp scr_setpnt

; RETURN: to the start of the row after the cursor's logical line; modes end.
scr_newline:
        lda #0
        sta PNTR
        sta RVS
        sta QTSW
        sta INSRT
        ldx TBLX
        jsr line_end
        stx TBLX
        jmp cursor_down

cursor_up:
        lda TBLX
        beq @done
        dec TBLX
        jmp scr_setpnt
@done:  rts

cursor_right:
        inc PNTR
        lda PNTR
        cmp #COLS
        bcc @done
        lda #0
        sta PNTR
        jmp cursor_down
@done:  rts

cursor_left:
        lda PNTR
        beq @wrap
        dec PNTR
        rts
@wrap:  lda TBLX
        beq @done
        dec TBLX
        lda #COLS-1
        sta PNTR
        jmp scr_setpnt
@done:  rts

; After a character: the cursor moves right; past the last column the logical line
; grows into the next row, or, when it already has two rows, a new line begins.
advance:
        inc PNTR
        lda PNTR
        cmp #COLS
        bcc @done
        lda #0
        sta PNTR
        ldx TBLX
        lda LDTB1,x
        bpl @full
        jsr extend_line
        inc TBLX
        jmp scr_setpnt
@full:  jmp cursor_down
@done:  rts

; Geometry of the cursor's logical line: KTMP2 its first row, DSTPTR/DSTCOL its
; address, KTMP the cursor's index in it, KTMP+1 its last index (39 or 79).
line_geom:
        ldx TBLX
        jsr line_start
        stx KTMP2
        jsr row_dst
        lda PNTR
        ldx TBLX
        cpx KTMP2
        beq @first
        clc
        adc #COLS
@first: sta KTMP
        ldx TBLX
        jsr line_end
        ldy #COLS-1
        cpx KTMP2
        beq @one
        ldy #2*COLS-1
@one:   sty KTMP+1
        rts

; INST/DEL: the character left of the cursor goes, the rest of the logical line closes up.
do_delete:
        lda PNTR
        bne @left
        ldx TBLX
        lda LDTB1,x
        bmi @done               ; at the start of a logical line there is nothing to delete
        dec TBLX
        lda #COLS
        sta PNTR
        jsr scr_setpnt
@left:  dec PNTR
        jsr line_geom
        ldy KTMP
@shift: cpy KTMP+1
        beq @last
        iny
        lda (DSTPTR),y
        dey
        sta (DSTPTR),y
        iny
        lda (DSTCOL),y
        dey
        sta (DSTCOL),y
        iny
        bne @shift
@last:  lda #$20
        sta (DSTPTR),y
        lda COLOR
        sta (DSTCOL),y
@done:  rts

; SHIFT+INST/DEL: a blank opens at the cursor; a full one-row line grows into two rows.
; The following characters are inserted as in quote mode.
do_insert:
        jsr line_geom
        ldy KTMP+1
        lda (DSTPTR),y
        cmp #$20
        beq @room
        cpy #2*COLS-1
        beq @done               ; the logical line is full
        ldx KTMP2
        jsr extend_line
        jsr scr_setpnt
        jsr line_geom
@room:  ldy KTMP+1
@shift: cpy KTMP
        beq @put
        dey
        lda (DSTPTR),y
        iny
        sta (DSTPTR),y
        dey
        lda (DSTCOL),y
        iny
        sta (DSTCOL),y
        dey
        jmp @shift
@put:   lda #$20
        sta (DSTPTR),y
        lda COLOR
        sta (DSTCOL),y
        inc INSRT
@done:  rts

rvs_on: lda #$80
        sta RVS
        rts
rvs_off:
        lda #0
        sta RVS
        rts
set_lower:
        lda VMCSB
        ora #$02
        sta VMCSB
        rts
set_upper:
        lda VMCSB
        and #$FD
        sta VMCSB
        rts
lock_case:
        lda #$80
        sta MODE
        rts
unlock_case:
        lda #0
        sta MODE
        rts

; Character codes of the sixteen colours, by colour number.
colour_codes:
        .byte $90, $05, $1C, $9F, $9C, $1E, $1F, $9E
        .byte $81, $95, $96, $97, $98, $99, $9A, $9B

; The other control codes and their actions.
ctrl_codes:
        .byte $11, $91, $1D, $9D, $13, $93, $12, $92, $14, $94, $0E, $8E, $08, $09
ctrl_lo:
        .byte <(cursor_down-1), <(cursor_up-1), <(cursor_right-1), <(cursor_left-1)
        .byte <(scr_home-1), <(scr_clear-1), <(rvs_on-1), <(rvs_off-1)
        .byte <(do_delete-1), <(do_insert-1), <(set_lower-1), <(set_upper-1)
        .byte <(lock_case-1), <(unlock_case-1)
ctrl_hi:
        .byte >(cursor_down-1), >(cursor_up-1), >(cursor_right-1), >(cursor_left-1)
        .byte >(scr_home-1), >(scr_clear-1), >(rvs_on-1), >(rvs_off-1)
        .byte >(do_delete-1), >(do_insert-1), >(set_lower-1), >(set_upper-1)
        .byte >(lock_case-1), >(unlock_case-1)
CTRL_COUNT = ctrl_lo - ctrl_codes

; Character output to the screen (CHROUT for device 3). Keeps A, X and Y.
scr_print:
        sta DATA
        pha
        txa
        pha
        tya
        pha
        lda DATA
        jsr print_char
        pla
        tay
        pla
        tax
        pla
        clc
        rts

print_char:
        cmp #$0D
        beq @newline
        cmp #$8D
        beq @newline
        cmp #$20
        bcc @ctrl
        cmp #$80
        bcc @show
        cmp #$A0
        bcs @show
@ctrl:  ; in insert mode, and in quote mode except for DEL, control codes are shown
        ldx INSRT
        bne @astext
        ldx QTSW
        beq @act
        cmp #$14
        beq @act
@astext:
        cmp #$80
        bcs @high
        ora #$80                ; $00-$1F: reversed @, A-Z, [ ...
        bne @put
@high:  ora #$40                ; $80-$9F: reversed graphics
        bne @put
@act:   ldx #15
@colour:
        cmp colour_codes,x
        beq @setcol
        dex
        bpl @colour
        ldx #CTRL_COUNT-1
@find:  cmp ctrl_codes,x
        beq @run
        dex
        bpl @find
        rts                     ; other control codes do nothing
@run:   lda ctrl_hi,x
        pha
        lda ctrl_lo,x
        pha
        rts
@setcol:
        stx COLOR
        rts
@newline:
        jmp scr_newline

@show:  ; character code to screen code
        cmp #$FF
        beq @pi
        cmp #$40
        bcc @rvs                ; $20-$3F stay
        cmp #$60
        bcc @minus40            ; $40-$5F: @, A-Z ...
        cmp #$80
        bcc @minus20            ; $60-$7F: graphics
        cmp #$C0
        bcc @minus40            ; $A0-$BF: graphics
        sbc #$80                ; $C0-$FE (carry set)
        jmp @rvs
@pi:    lda #$5E
        bne @rvs
@minus20:
        sbc #$1F                ; carry clear: subtracts $20
        bne @rvs
@minus40:
        sec
        sbc #$40
@rvs:   ldx RVS
        beq @quote
        ora #$80
@quote: ldx DATA
        cpx #$22
        bne @put
        ldx INSRT
        bne @put
        pha
        lda QTSW
        eor #1
        sta QTSW
        pla
@put:   ldy PNTR
        sta (PNT),y
        lda COLOR
        sta (USER),y
        lda INSRT
        beq @advance
        dec INSRT
@advance:
        jmp advance

; ---- Cursor blink (from the interrupt) -------------------------------------------

kbd_blink:
        lda BLNSW
        bne @done
        dec BLNCT
        bne @done
        lda #20
        sta BLNCT
        ldy PNTR
        lda BLNON
        bne cursor_restore
        lda (PNT),y
        sta GDBLN
        eor #$80
        sta (PNT),y
        lda (USER),y
        sta GDCOL
        lda COLOR
        sta (USER),y
        lda #1
        sta BLNON
@done:  rts

; Blinking off; the character under the cursor is restored.
scr_cursor_off:
        php
        sei
        lda #1
        sta BLNSW
        lda BLNON
        beq @done
        jsr cursor_restore
@done:  plp
        rts

; The character and colour under the inverted cursor shown again.
cursor_restore:
        ldy PNTR
        lda GDBLN
        sta (PNT),y
        lda GDCOL
        sta (USER),y
        lda #0
        sta BLNON
        rts

; ---- Line input --------------------------------------------------------------------

; CHRIN from the keyboard: the first call edits until RETURN, then every call hands
; back one character of the logical line, and a final RETURN.
kbd_chrin:
        lda CRSW
        beq @start
        jmp scr_read_next
@start:
        lda TBLX
        sta LXSP
        lda PNTR
        sta LXSP+1
@wait:  lda #1
        sta BLNCT
        lda #0
        sta BLNSW
@poll:  lda NDX
        beq @poll
        jsr scr_cursor_off
        jsr kbd_getin
        cmp #$0D
        beq @return
        jsr scr_print
        jmp @wait
@return:
        jsr scr_read_line
        jmp scr_read_next

; Prepare to read the cursor's logical line: from where the input began when that was
; on this line (a program's prompt stays out), else from its start; trailing blanks
; are dropped.
scr_read_line:
        ldx TBLX
        jsr line_start
        stx KTMP2
        jsr row_src
        lda SRCPTR
        sta RDBASE
        lda SRCPTR+1
        sta RDBASE+1
        ldx TBLX
        jsr line_end
        stx KTMP2+1
        lda #0
        sta RDIDX
        lda LXSP
        cmp KTMP2
        bcc @end
        cmp KTMP2+1
        beq @inline
        bcs @end
@inline:
        lda LXSP+1
        ldx LXSP
        cpx KTMP2
        beq @first
        clc
        adc #COLS
@first: sta RDIDX
@end:   ldy #COLS
        ldx KTMP2+1
        cpx KTMP2
        beq @trim
        ldy #2*COLS
@trim:  cpy RDIDX
        beq @done
        dey
        lda (RDBASE),y
        cmp #$20
        beq @trim
        iny
@done:  sty RDEND
        lda #1
        sta CRSW
        lda #0
        sta QTSW
        rts

; Next character of the line being read; at its end the cursor goes to the next line.
scr_read_next:
        ldy RDIDX
        cpy RDEND
        bcs @eol
        inc RDIDX
        lda (RDBASE),y
        and #$7F                ; screen code to character code
        cmp #$20
        bcc @plus40             ; @, A-Z ...
        cmp #$40
        bcc @done               ; blank, digits, punctuation
        cmp #$60
        bcc @plus80             ; graphics of the upper half
        adc #$3F                ; $60-$7F to $A0-$BF (carry set)
        clc
        rts
@plus40:
        ora #$40
        clc
        rts
@plus80:
        ora #$80
@done:  clc
        rts
@eol:   lda #0
        sta CRSW
        jsr scr_newline
        lda #$0D
        clc
        rts

; ---- Keyboard buffer ---------------------------------------------------------------

; GETIN from the keyboard: the oldest key, or 0 when none is waiting.
kbd_getin:
        lda NDX
        beq @none
        php
        sei
        ldy KEYD
        ldx #0
@shift: lda KEYD+1,x
        sta KEYD,x
        inx
        cpx NDX
        bne @shift
        dec NDX
        plp
        tya
@none:  clc
        rts

; ---- Keyboard scan (from the interrupt) --------------------------------------------

kbd_scan:
        lda #0
        sta SHFLAG
        lda #NO_KEY
        sta SFDX
        ; joystick 1 pulls port B lines low whatever port A drives: leave them out
        lda #$FF
        sta CIA1+PRA
        lda CIA1+PRB
        eor #$FF
        sta JOYMASK
        ; all eight lines into ROWBUF, then once more: the keys may change between two
        ; reads (the host types a new key at a frame's end), so the scan is repeated
        ; until both passes agree
@read:  ldx #7
@pass1: lda line_patterns,x
        sta CIA1+PRA
        lda CIA1+PRB
        ora JOYMASK
        sta ROWBUF,x
        dex
        bpl @pass1
        ldx #7
@pass2: lda line_patterns,x
        sta CIA1+PRA
        lda CIA1+PRB
        ora JOYMASK
        cmp ROWBUF,x
        bne @read
        dex
        bpl @pass2
        ldy #0                  ; key index
        ldx #0                  ; line
@line:  lda ROWBUF,x
        cmp #$FF
        bne @keys
        tya                     ; no key on this line
        clc
        adc #8
        tay
        bne @nextline
@keys:  sta LINEBIT
        lda #8
        sta KTMP3
@bit:   lsr LINEBIT
        bcs @up
        cpy #IDX_LSHIFT
        beq @shift
        cpy #IDX_RSHIFT
        beq @shift
        cpy #IDX_CTRL
        beq @ctrl
        cpy #IDX_LOGO
        beq @logo
        sty SFDX
        jmp @up
@shift: lda #1
        bne @mod
@logo:  lda #2
        bne @mod
@ctrl:  lda #4
@mod:   ora SHFLAG
        sta SHFLAG
@up:    iny
        dec KTMP3
        bne @bit
@nextline:
        inx
        cpx #8
        bne @line
@scanned:
        lda #$7F                ; leave the RUN/STOP line selected
        sta CIA1+PRA
        ; SHIFT with the logo key switches between the two character sets
        lda SHFLAG
        cmp #3
        bne @nocase
        cmp LSTSHF
        beq @nocase
        bit MODE
        bmi @nocase
        lda VMCSB
        eor #$02
        sta VMCSB
@nocase:
        lda SHFLAG
        sta LSTSHF
        ; a key that was not down at the last scan goes into the buffer
        ldx SFDX
        cpx LSTX
        beq @held
        stx LSTX
        cpx #NO_KEY
        beq @done
        lda #16                 ; first repeat after about a quarter of a second
        sta KOUNT
        bne @decode
@held:  cpx #NO_KEY
        beq @done
        bit RPTFLG
        bmi @repeat
        cpx #0                  ; INST/DEL, the cursor keys and SPACE repeat
        beq @repeat
        cpx #2
        beq @repeat
        cpx #7
        beq @repeat
        cpx #60
        bne @done
@repeat:
        dec KOUNT
        bne @done
        lda #4
        sta KOUNT
        lda NDX                 ; no repeats pile up while keys are waiting
        bne @done
@decode:
        lda SHFLAG
        and #7
        asl a
        tay
        lda key_tables,y
        sta $F5
        lda key_tables+1,y
        sta $F6
        ldy SFDX
        lda ($F5),y
        cmp #$FF
        beq @done
        ldx NDX
        cpx XMAX
        bcs @done
        sta KEYD,x
        inc NDX
@done:  rts

; Port A patterns that drive one matrix line low.
line_patterns:
        .byte $FE, $FD, $FB, $F7, $EF, $DF, $BF, $7F

; Decode table by modifiers: none, SHIFT, logo, SHIFT+logo, then CTRL with any others.
key_tables:
        .word keys_plain, keys_shift, keys_logo, keys_shift
        .word keys_ctrl, keys_ctrl, keys_ctrl, keys_ctrl

; Characters by key index (line * 8 + bit); $FF: no character.
keys_plain:
        .byte $14, $0D, $1D, $88, $85, $86, $87, $11     ; DEL RETURN CRSR-R F7 F1 F3 F5 CRSR-D
        .byte "3WA4ZSE", $FF                            ; ... LEFT SHIFT
        .byte "5RD6CFTX"
        .byte "7YG8BHUV"
        .byte "9IJ0MKON"
        .byte "+PL-.:@,"
        .byte $5C, "*;", $13, $FF, "=", $5E, "/"        ; pound * ; HOME RSHIFT = up-arrow /
        .byte "1", $5F, $FF, "2 ", $FF, "Q", $03         ; 1 left-arrow CTRL 2 SPACE logo Q STOP
keys_shift:
        .byte $94, $8D, $9D, $8C, $89, $8A, $8B, $91     ; INST RETURN CRSR-L F8 F2 F4 F6 CRSR-U
        .byte "#", $D7, $C1, "$", $DA, $D3, $C5, $FF
        .byte "%", $D2, $C4, "&", $C3, $C6, $D4, $D8
        .byte "'", $D9, $C7, "(", $C2, $C8, $D5, $D6
        .byte ")", $C9, $CA, "0", $CD, $CB, $CF, $CE
        .byte $DB, $D0, $CC, $DD, ">[@<"                 ; SHIFT+@ gives @ as typed texts expect
        .byte $A9, $C0, "]", $93, $FF, "=", $DE, "?"
        .byte "!", $5F, $FF, $22, $A0, $FF, $D1, $83
keys_logo:
        .byte $94, $8D, $9D, $8C, $89, $8A, $8B, $91
        .byte $96, $B3, $B0, $97, $AD, $AE, $B1, $FF     ; logo+digit: the second eight colours
        .byte $98, $B2, $AC, $99, $BC, $BB, $A3, $BD
        .byte $9A, $B7, $A5, $9B, $BF, $B4, $B8, $BE
        .byte ")", $A2, $B5, "0", $A7, $A1, $B9, $AA
        .byte $A6, $AF, $B6, $DC, ">[", $A4, "<"
        .byte $A8, $DF, "]", $93, $FF, "=", $DE, "?"
        .byte $81, $5F, $FF, $95, $A0, $FF, $AB, $83
keys_ctrl:
        .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
        .byte $1C, $17, $01, $9F, $1A, $13, $05, $FF     ; CTRL+digit: the first eight colours
        .byte $9C, $12, $04, $1E, $03, $06, $14, $18
        .byte $1F, $19, $07, $9E, $02, $08, $15, $16
        .byte $12, $09, $0A, $92, $0D, $0B, $0F, $0E     ; CTRL+9 reverse on, CTRL+0 off
        .byte $FF, $10, $0C, $FF, $FF, $1B, $FF, $FF
        .byte $1C, $FF, $1D, $FF, $FF, $1F, $1E, $FF
        .byte $90, $06, $FF, $05, $FF, $FF, $11, $FF
