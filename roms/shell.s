; Basic ROM: the command shell.
;
; Shows a banner and the READY. prompt, reads a line through the Kernel's line input
; and runs it as one command:
;   LOAD "name"[,device[,1]]  load a program (at $0801, or with ,1 at its own address)
;   SAVE "name"[,device]      save the program area $0801 up to its end
;   RUN                       start the program last loaded
;   SYS address               call machine code (decimal, or hex with $)
;   LIST                      list the program area (programs and loaded directories)
;   $[pattern]                show the drive's directory
;   @[command]                send a drive command, show the drive status
;   NEW, POKE address,value, PEEK address, HELP
; It talks to the Kernel only through the jump table and the Kernel's documented cells.

        .include "kernel.inc"

; Zero page of the shell (the area a Basic interpreter would use).
PTR     = $03           ; general pointer
NUM     = $05           ; number being parsed or printed
NUM2    = $07           ; second number
LOADADR = $09           ; start address of the last load
LOADED  = $0B           ; non-zero after a successful load
DEV     = $0C           ; device of the current command
SECAD   = $0D           ; secondary address of the current command
NAMEPOS = $0E           ; file name: index in BUF
NAMELEN = $0F           ; file name: length
TMP     = $10
TMP2    = $11
QUOTE   = $12           ; LIST: inside quotes
CMDPOS  = $13           ; index of the command in BUF
ERRCMD  = $14           ; message prefix for drive errors (0 load, 1 save)
BUF     = $0200         ; the command line (88 characters and a 0)
BUFMAX  = 88

DRIVE   = 8             ; device number when none is given

        .segment "BASIC"

        .word cold_start        ; $A000: cold start
        .word warm_start        ; $A002: warm start (RESTORE, BRK)
        .byte "ZUV SHELL 1.0"

cold_start:
        ldx #$FF
        txs
        cld
        lda #<$0801
        sta TXTTAB
        lda #>$0801
        sta TXTTAB+1
        lda #<$A000
        sta MEMSIZ
        lda #>$A000
        sta MEMSIZ+1
        ldx #3
        lda #0
@regs:  sta SYSREGS,x
        dex
        bpl @regs
        jsr do_new
        jsr banner
        jmp ready

; A = 0 after RESTORE; A = 1 after BRK, X/Y its address.
warm_start:
        cmp #1
        bne ready
        stx NUM
        sty NUM+1
        ldx #<msg_break_at
        ldy #>msg_break_at
        jsr print_string
        jsr print_hex16
        jsr newline

ready:  ldx #$FF
        txs
        cld
        jsr CLRCHN
        lda #$80                ; Kernel messages on (SEARCHING, LOADING ...)
        jsr $FF90
        ldx #<msg_ready
        ldy #>msg_ready
        jsr print_string
main:   jsr read_line
        ldx #0
        jsr skip_spaces
        lda BUF,x
        beq main                ; an empty line: no prompt
        jsr execute
        jmp ready

; A line of the input channel into BUF, 0-terminated: up to its RETURN or the end of
; the file; what comes past BUFMAX is dropped. From the keyboard, a status left over
; from the last file must not end the line at once.
read_line:
        lda #0
        sta STATUS
read_channel_line:
        ldy #0
@loop:  jsr get_byte
        bcs @end
        cmp #$0D
        beq @end
        cpy #BUFMAX
        bcs @loop
        sta BUF,y
        iny
        bne @loop
@end:   lda #0
        sta BUF,y
        rts

; ---- Command dispatch -----------------------------------------------------------------

; Command table: the name, its last character with bit 7 set, the handler address.
.macro  COMMAND name, handler
        .repeat .strlen(name)-1, i
        .byte .strat(name, i)
        .endrepeat
        .byte .strat(name, .strlen(name)-1) | $80
        .word handler
.endmacro

commands:
        COMMAND "LOAD", cmd_load
        COMMAND "SAVE", cmd_save
        COMMAND "RUN", cmd_run
        COMMAND "SYS", cmd_sys
        COMMAND "LIST", cmd_list
        COMMAND "NEW", cmd_new
        COMMAND "HELP", cmd_help
        COMMAND "POKE", cmd_poke
        COMMAND "PEEK", cmd_peek
        COMMAND "$", cmd_directory
        COMMAND "@", cmd_drive
        .byte 0

; Runs the command at BUF,X. A name made of letters must not go on with a letter
; (so LISTEN is no LIST).
execute:
        stx CMDPOS
        ldy #0
@entry: lda commands,y
        beq @unknown
        ldx CMDPOS
@char:  lda BUF,x
        jsr fold
        sta TMP
        lda commands,y
        and #$7F
        cmp TMP
        bne @skip
        inx
        lda commands,y
        iny
        asl a
        bcc @char
        lda commands-1,y        ; a name of letters must end here
        and #$7F
        cmp #'A'
        bcc @found
        lda BUF,x
        jsr fold
        jsr is_letter
        bcc @next
@found: lda commands,y
        sta PTR
        lda commands+1,y
        sta PTR+1
        jmp (PTR)
@skip:  lda commands,y          ; past the rest of this name
        iny
        asl a
        bcc @skip
@next:  iny                     ; past the handler address
        iny
        jmp @entry
@unknown:
        ldx #ERR_UNKNOWN
        jmp error

; Shifted letters count as the plain ones in command names.
fold:   cmp #$C1
        bcc @done
        cmp #$DB
        bcs @done
        and #$7F
@done:  rts

; Carry clear when A is a letter A-Z.
is_letter:
        cmp #'A'
        bcc @no
        cmp #'Z'+1
        bcs @no
        clc
        rts
@no:    sec
        rts

; Carry clear when A is a digit.
is_digit:
        cmp #'0'
        bcc @no
        cmp #'9'+1
        bcs @no
        clc
        rts
@no:    sec
        rts

skip_spaces:
@loop:  lda BUF,x
        cmp #' '
        bne @done
        inx
        bne @loop
@done:  rts

; Nothing but blanks may follow.
expect_end:
        jsr skip_spaces
        lda BUF,x
        bne syntax_error
        rts

syntax_error:
        ldx #ERR_SYNTAX
        jmp error

; A number at BUF,X: decimal, or hexadecimal after $. NUM := it, carry clear; carry set
; when there is none or it does not fit 16 bits.
parse_number:
        jsr skip_spaces
        lda #0
        sta NUM
        sta NUM+1
        sta TMP2                ; overflow
        lda BUF,x
        cmp #'$'
        beq @hex
        jsr is_digit
        bcs @none
@dec:   lda BUF,x
        jsr is_digit
        bcs @end
        and #$0F
        sta TMP
        lda NUM                 ; NUM2 := NUM * 2
        asl a
        sta NUM2
        lda NUM+1
        rol a
        sta NUM2+1
        bcs @over
        lda NUM2                ; NUM := NUM * 8
        sta NUM
        lda NUM2+1
        sta NUM+1
        asl NUM
        rol NUM+1
        bcs @over
        asl NUM
        rol NUM+1
        bcs @over
        lda NUM                 ; NUM * 10 + the digit
        clc
        adc NUM2
        sta NUM
        lda NUM+1
        adc NUM2+1
        sta NUM+1
        bcs @over
        lda NUM
        clc
        adc TMP
        sta NUM
        bcc @nextd
        inc NUM+1
        bne @nextd
@over:  inc TMP2                ; too big: the digits are still consumed
@nextd: inx
        jmp @dec
@none:  sec
        rts
@hex:   inx
        lda BUF,x
        jsr hex_digit
        bcs @none
@hexl:  lda BUF,x
        jsr hex_digit
        bcs @end
        sta TMP
        ldy #4
@shift: asl NUM
        rol NUM+1
        bcc @noover
        inc TMP2
@noover:
        dey
        bne @shift
        lda NUM
        ora TMP
        sta NUM
        inx
        jmp @hexl
@end:   lda TMP2
        cmp #1                  ; carry set when it overflowed
        rts

; A hexadecimal digit to its value, carry clear; carry set when it is none.
hex_digit:
        jsr is_digit
        bcs @letter
        and #$0F
        rts
@letter:
        cmp #'A'
        bcc @no
        cmp #'F'+1
        bcs @no
        sbc #'A'-11             ; carry clear: A - ('A' - 10)
        clc
        rts
@no:    sec
        rts

; A number that must be there.
need_number:
        jsr parse_number
        bcc @ok
        ldx #ERR_SYNTAX
        lda TMP2
        beq @error
        ldx #ERR_QUANTITY
@error: jmp error
@ok:    rts

; ",number" if a comma follows: carry clear and NUM; carry set if no comma.
comma_number:
        jsr skip_spaces
        lda BUF,x
        cmp #','
        bne @none
        inx
        jsr parse_number
        bcs @bad
        clc
        rts
@bad:   jmp syntax_error
@none:  sec
        rts

; The file name at BUF,X: in quotes (the closing quote may be missing), or bare up to
; a comma. NAMEPOS/NAMELEN; carry set when it is empty.
parse_name:
        jsr skip_spaces
        lda BUF,x
        cmp #'"'
        bne @bare
        inx
        stx NAMEPOS
@quoted:
        lda BUF,x
        beq @qend
        cmp #'"'
        beq @qclose
        inx
        bne @quoted
@qclose:
        jsr name_length
        inx
        jmp @check
@qend:  jsr name_length
        jmp @check
@bare:  stx NAMEPOS
@word:  lda BUF,x
        beq @wend
        cmp #','
        beq @wend
        inx
        bne @word
@wend:  stx TMP
        jsr trimmed_length      ; trailing blanks are no part of the name
        ldx TMP
@check: lda NAMELEN
        beq @empty
        clc
        rts
@empty: sec
        rts

; NAMELEN := X - NAMEPOS, without the blanks that end the name.
trimmed_length:
@trim:  cpx NAMEPOS
        beq name_length
        lda BUF-1,x
        cmp #' '
        bne name_length
        dex
        bne @trim
; NAMELEN := X - NAMEPOS.
name_length:
        txa
        sec
        sbc NAMEPOS
        sta NAMELEN
        rts

; SETNAM with the parsed name.
set_name:
        lda NAMELEN
        ldx NAMEPOS
        ldy #>BUF
        jmp SETNAM

; ---- LOAD, SAVE, RUN, SYS ------------------------------------------------------------

; The file name that LOAD and SAVE need (an error without one); the device is the
; drive until a number after the name says otherwise.
file_name_and_drive:
        jsr parse_name
        bcc @named
        ldx #ERR_NONAME
        jmp error
@named: lda #DRIVE
        sta DEV
        rts

cmd_load:
        jsr file_name_and_drive
        lda #0
        sta SECAD
        jsr comma_number
        bcs @go
        jsr device_number
        jsr comma_number
        bcs @go
        lda NUM
        sta SECAD
@go:    jsr expect_end
        jsr drive_refresh
        jsr set_name
        lda #0
        ldx DEV
        ldy SECAD
        jsr SETLFS
        lda #0
        ldx TXTTAB
        ldy TXTTAB+1
        jsr LOAD
        bcc @loaded
        ldy #0
        jmp io_error
@loaded:
        stx NUM2
        sty NUM2+1
        lda MEMUSS
        sta LOADADR
        sta NUM
        lda MEMUSS+1
        sta LOADADR+1
        sta NUM+1
        lda #1
        sta LOADED
        lda LOADADR             ; a load into the program area ends it
        cmp TXTTAB
        bne @report
        lda LOADADR+1
        cmp TXTTAB+1
        bne @report
        lda NUM2
        sta VARTAB
        lda NUM2+1
        sta VARTAB+1
@report:                        ; LOADED $start-$last
        ldx #<msg_loaded
        ldy #>msg_loaded
        jsr print_string
        jsr print_hex16
        lda #'-'
        jsr CHROUT
        lda NUM2
        bne @dec
        dec NUM2+1
@dec:   dec NUM2
        lda NUM2
        sta NUM
        lda NUM2+1
        sta NUM+1
        jsr print_hex16
        jmp newline

; The device number in NUM, checked.
device_number:
        lda NUM+1
        bne @bad
        lda NUM
        cmp #31
        bcs @bad
        sta DEV
        rts
@bad:   ldx #ERR_QUANTITY
        jmp error

cmd_save:
        jsr file_name_and_drive
        jsr comma_number
        bcs @go
        jsr device_number
@go:    jsr expect_end
        jsr set_name
        lda #0
        ldx DEV
        ldy #1
        jsr SETLFS
        lda #TXTTAB
        ldx VARTAB
        ldy VARTAB+1
        jsr SAVE
        bcc @saved
        ldy #1
        jmp io_error
@saved: rts

; The program last loaded: at the start of the program area its first line must be
; SYS address; anywhere else it starts at its load address.
cmd_run:
        jsr expect_end
        lda LOADED
        beq @area
        lda LOADADR
        cmp TXTTAB
        bne @address
        lda LOADADR+1
        cmp TXTTAB+1
        beq @area
@address:
        lda LOADADR
        sta NUM
        lda LOADADR+1
        sta NUM+1
        jmp call_num
@area:  jsr find_sys
        bcc call_num
        ldx #ERR_NOTHING
        ldy #1
        lda (TXTTAB),y          ; link high byte 0: the program area is empty
        beq @err
        ldx #ERR_NOTMC
@err:   jmp error

; NUM := the address of the SYS that begins the first line of the program area;
; carry set when there is none.
find_sys:
        ldy #1
        lda (TXTTAB),y
        beq @none
        ldy #4                  ; the line's text into BUF
        ldx #0
@copy:  lda (TXTTAB),y
        sta BUF,x
        beq @parse
        iny
        inx
        cpx #BUFMAX
        bcc @copy
        lda #0
        sta BUF,x
@parse: ldx #0
        jsr skip_spaces
        lda BUF,x
        cmp #$9E                ; the SYS token
        bne @none
        inx
        jsr skip_spaces
        lda BUF,x
        cmp #'('
        bne @number
        inx
@number:
        jmp parse_number
@none:  sec
        rts

cmd_sys:
        jsr need_number
        jsr expect_end

; Calls NUM as a subroutine with A, X, Y and P from SYSREGS, and keeps them afterwards.
; The program runs without the Kernel's LOAD messages.
call_num:
        lda #0
        jsr $FF90
        jsr @call
        php
        sta SYSREGS
        stx SYSREGS+1
        sty SYSREGS+2
        pla
        sta SYSREGS+3
        cld
        rts
@call:  lda SYSREGS+3
        pha
        lda SYSREGS
        ldx SYSREGS+1
        ldy SYSREGS+2
        plp
        jmp (NUM)

; ---- LIST ----------------------------------------------------------------------------

; Each line: its number, a blank, the text with keyword codes spelled out (not inside
; quotes). Lines are followed by their end byte, not by their links, so a directory
; loaded with LOAD "$",8 lists as well.
cmd_list:
        jsr expect_end
        lda TXTTAB
        sta PTR
        lda TXTTAB+1
        sta PTR+1
@line:  ldy #1
        lda (PTR),y
        beq @done               ; link high byte 0: end of the program
        lda PTR+1
        cmp MEMSIZ+1
        bcs @done
        jsr STOP
        beq @done
        ldy #2
        lda (PTR),y
        sta NUM
        iny
        lda (PTR),y
        sta NUM+1
        jsr print_dec
        lda #' '
        jsr CHROUT
        lda #0
        sta QUOTE
        ldy #4
@char:  lda (PTR),y
        beq @eol
        cmp #'"'
        bne @token
        pha
        lda QUOTE
        eor #1
        sta QUOTE
        pla
@token: ldx QUOTE
        bne @plain
        cmp #$80
        bcc @plain
        cmp #$CC
        bcs @plain
        jsr print_keyword
        jmp @nextc
@plain: jsr CHROUT
@nextc: iny
        bne @char
@eol:   jsr newline
        iny                     ; the next line follows the end byte
        tya
        clc
        adc PTR
        sta PTR
        bcc @line
        inc PTR+1
        bne @line
@done:  rts

; The keyword of code A ($80-$CB). Keeps Y.
print_keyword:
        sty TMP2
        sec
        sbc #$7F
        tax                     ; keywords to pass: code - $80, plus one
        ldy #$FF
@find:  dex
        beq @print
@skip:  iny
        lda keywords,y
        bpl @skip
        bmi @find
@print: iny
        lda keywords,y
        pha
        and #$7F
        jsr CHROUT
        pla
        bpl @print
        ldy TMP2
        rts

.macro  KEYWORD name
        .repeat .strlen(name)-1, i
        .byte .strat(name, i)
        .endrepeat
        .byte .strat(name, .strlen(name)-1) | $80
.endmacro

; The keyword codes $80-$CB of the machine's program files.
keywords:
        KEYWORD "END"
        KEYWORD "FOR"
        KEYWORD "NEXT"
        KEYWORD "DATA"
        KEYWORD "INPUT#"
        KEYWORD "INPUT"
        KEYWORD "DIM"
        KEYWORD "READ"
        KEYWORD "LET"
        KEYWORD "GOTO"
        KEYWORD "RUN"
        KEYWORD "IF"
        KEYWORD "RESTORE"
        KEYWORD "GOSUB"
        KEYWORD "RETURN"
        KEYWORD "REM"
        KEYWORD "STOP"
        KEYWORD "ON"
        KEYWORD "WAIT"
        KEYWORD "LOAD"
        KEYWORD "SAVE"
        KEYWORD "VERIFY"
        KEYWORD "DEF"
        KEYWORD "POKE"
        KEYWORD "PRINT#"
        KEYWORD "PRINT"
        KEYWORD "CONT"
        KEYWORD "LIST"
        KEYWORD "CLR"
        KEYWORD "CMD"
        KEYWORD "SYS"
        KEYWORD "OPEN"
        KEYWORD "CLOSE"
        KEYWORD "GET"
        KEYWORD "NEW"
        KEYWORD "TAB("
        KEYWORD "TO"
        KEYWORD "FN"
        KEYWORD "SPC("
        KEYWORD "THEN"
        KEYWORD "NOT"
        KEYWORD "STEP"
        KEYWORD "+"
        KEYWORD "-"
        KEYWORD "*"
        KEYWORD "/"
        KEYWORD "^"
        KEYWORD "AND"
        KEYWORD "OR"
        KEYWORD ">"
        KEYWORD "="
        KEYWORD "<"
        KEYWORD "SGN"
        KEYWORD "INT"
        KEYWORD "ABS"
        KEYWORD "USR"
        KEYWORD "FRE"
        KEYWORD "POS"
        KEYWORD "SQR"
        KEYWORD "RND"
        KEYWORD "LOG"
        KEYWORD "EXP"
        KEYWORD "COS"
        KEYWORD "SIN"
        KEYWORD "TAN"
        KEYWORD "ATN"
        KEYWORD "PEEK"
        KEYWORD "LEN"
        KEYWORD "STR$"
        KEYWORD "VAL"
        KEYWORD "ASC"
        KEYWORD "CHR$"
        KEYWORD "LEFT$"
        KEYWORD "RIGHT$"
        KEYWORD "MID$"
        KEYWORD "GO"

; ---- The drive: directory, commands and status --------------------------------------

; "$" and what follows it is the name of the directory listing, read over channel 0
; and shown line by line without touching the program area.
cmd_directory:
        ldx CMDPOS
        stx NAMEPOS
        jsr line_length
        lda #DRIVE
        sta DEV
        jsr drive_refresh
        jsr set_name
        lda #2
        ldx DEV
        ldy #0
        jsr SETLFS
        jsr OPEN
        bcc @opened
        ldy #2
        jmp io_error
@opened:
        ldx #2
        jsr CHKIN
        bcs @absent
        jsr get_byte            ; the load address
        jsr get_byte
        bcs @failed
@line:  jsr get_byte            ; link
        bcs @end
        sta TMP
        jsr get_byte
        bcs @end
        ora TMP
        beq @end                ; a zero link ends the listing
        jsr get_byte            ; the line number (the block count)
        bcs @end
        sta NUM
        jsr get_byte
        bcs @end
        sta NUM+1
        jsr print_dec
        lda #' '
        jsr CHROUT
@char:  jsr get_byte
        bcs @eol
        tax
        beq @eol
        jsr CHROUT
        jmp @char
@eol:   jsr newline
        jsr STOP
        bne @line
@end:   jsr close_listing
        rts
@failed:                        ; nothing came: the drive says why
        jsr close_listing
        ldy #2
        jmp drive_error
@absent:
        jsr close_listing
        lda #5
        ldy #2
        jmp io_error

; The drive reads its directory again whenever one of its channels closes. Closing
; channel 0, which the shell never keeps open, before LOAD and "$" makes files that
; were put into the directory while the machine runs visible.
drive_refresh:
        lda DEV
        cmp #8
        bcc @done
        jsr LISTEN
        lda #$E0
        jsr SECOND
        jsr UNLSN
        lda #0
        sta STATUS
@done:  rts

close_listing:
        jsr CLRCHN
        lda #2
        jmp CLOSE

; The next byte of the input channel, carry set when the data had already ended.
get_byte:
        jsr READST
        bne @end
        jsr CHRIN
        clc
        rts
@end:   sec
        rts

; NAMELEN := the length of the rest of BUF from NAMEPOS, trailing blanks dropped.
line_length:
        ldx NAMEPOS
@end:   lda BUF,x
        beq @trim
        inx
        bne @end
@trim:  jmp trimmed_length

; "@" alone shows the drive status; "@text" sends text as a command first.
cmd_drive:
        ldx CMDPOS
        inx
        jsr skip_spaces
        stx NAMEPOS
        jsr line_length
        lda #DRIVE
        sta DEV
        lda NAMELEN
        beq @status
        lda #0
        sta STATUS
        jsr set_name
        lda #15
        ldx DEV
        ldy #15
        jsr SETLFS
        jsr OPEN                ; the name goes to the command channel
        bcc @sent
        ldy #2
        jmp io_error
@sent:  lda #15
        jsr CLOSE
@status:
        jsr read_status
        bcc @show
        lda #5
        ldy #2
        jmp io_error
@show:  ldx #<BUF
        ldy #>BUF
        jsr print_string
        jmp newline

; The drive status text into BUF (without its RETURN); carry set when the drive is
; not there.
read_status:
        lda #0
        sta STATUS
        jsr SETNAM
        lda #15
        ldx DEV
        ldy #15
        jsr SETLFS
        jsr OPEN
        ldx #15
        jsr CHKIN
        bcs @absent
        jsr read_channel_line
        jsr @close
        clc
        rts
@absent:
        jsr @close
        sec
        rts
@close: jsr CLRCHN
        lda #15
        jmp CLOSE

; A failed LOAD (Y=0), SAVE (Y=1) or drive command (Y=2) with Kernel error A: the
; drive's own status tells more when it has one to tell.
io_error:
        sty ERRCMD
        cmp #0
        bne @io
        ldx #ERR_BREAK
        jmp error
@io:    tax
        cpx #5                  ; DEVICE NOT PRESENT needs no drive status
        beq @kernel
        lda DEV
        cmp #8
        bcs drive_reason
@kernel:
        jmp error

; The drive status as the reason of a failure (Y as for io_error).
drive_error:
        sty ERRCMD
        ldx #ERR_FAILED
; Message X, unless the drive reports an error of its own.
drive_reason:
        stx TMP
        jsr drive_error_text
        ldx TMP
        bcc report_drive
        jmp error
report_drive:                   ; ?LOAD FAILED: 62,FILE NOT FOUND,00,00
        lda #'?'
        jsr CHROUT
        ldy ERRCMD
        ldx failed_lo,y
        lda failed_hi,y
        tay
        jsr print_string
        ldx #<msg_failed
        ldy #>msg_failed
        jsr print_string
        ldx #<BUF
        ldy #>BUF
        jsr print_string
        jsr newline
        jmp ready

; Reads the drive status into BUF; carry clear when it reports an error (not 00).
drive_error_text:
        jsr read_status
        bcs @none
        lda BUF
        beq @none
        cmp #'0'
        bne @error
        lda BUF+1
        cmp #'0'
        beq @none
@error: clc
        rts
@none:  sec
        rts

failed_lo:
        .byte <word_load, <word_save, <word_drive
failed_hi:
        .byte >word_load, >word_save, >word_drive

; ---- NEW, POKE, PEEK, HELP -------------------------------------------------------------

cmd_new:
        jsr expect_end
do_new: lda #0
        tay
        sta (TXTTAB),y
        iny
        sta (TXTTAB),y
        sta LOADED
        lda TXTTAB
        clc
        adc #2
        sta VARTAB
        lda TXTTAB+1
        adc #0
        sta VARTAB+1
        rts

cmd_poke:
        jsr need_number
        lda NUM
        sta PTR
        lda NUM+1
        sta PTR+1
        jsr comma_number
        bcs @bad
        lda NUM+1
        bne @range
        jsr expect_end
        lda NUM
        ldy #0
        sta (PTR),y
        rts
@bad:   jmp syntax_error
@range: ldx #ERR_QUANTITY
        jmp error

cmd_peek:
        jsr need_number
        jsr expect_end
        ldy #0
        lda (NUM),y
        sta NUM
        sty NUM+1
        jsr print_dec
        jmp newline

cmd_help:
        jsr expect_end
        ldx #<help_text
        ldy #>help_text
        jmp print_string

; ---- Output ------------------------------------------------------------------------

newline:
        lda #$0D
        jmp CHROUT

; The 0-terminated text at X/Y.
print_string:
        stx PTR
        sty PTR+1
        ldy #0
@loop:  lda (PTR),y
        beq @done
        jsr CHROUT
        iny
        bne @loop
        inc PTR+1
        bne @loop
@done:  rts

; NUM in decimal, without leading zeros. NUM is used up.
print_dec:
        lda #0
        sta TMP2                ; no digit printed yet
        ldx #0
@place: lda #0
        sta TMP
@sub:   lda NUM
        sec
        sbc dec_lo,x
        pha
        lda NUM+1
        sbc dec_hi,x
        bcc @digit
        sta NUM+1
        pla
        sta NUM
        inc TMP
        bne @sub
@digit: pla
        lda TMP
        ora TMP2
        beq @skip
        lda TMP
        ora #'0'
        jsr CHROUT
        sta TMP2
@skip:  inx
        cpx #4
        bne @place
        lda NUM
        ora #'0'
        jmp CHROUT
dec_lo: .byte <10000, <1000, <100, <10
dec_hi: .byte >10000, >1000, >100, >10

; $ and NUM in four hexadecimal digits.
print_hex16:
        lda #'$'
        jsr CHROUT
        lda NUM+1
        jsr print_hex8
        lda NUM
print_hex8:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        jsr @digit
        pla
        and #$0F
@digit: cmp #10
        bcc @num
        adc #'A'-'0'-11         ; carry set
@num:   adc #'0'
        jmp CHROUT

; Message X (an index into the error table) with a question mark, then the prompt.
error:  lda #'?'
        jsr CHROUT
        lda error_hi,x
        tay
        lda error_lo,x
        tax
        jsr print_string
        jsr newline
        jmp ready

; ---- The banner ------------------------------------------------------------------------

; Two bars of colour around three lines of text, then the prompt.
banner:
        lda #$93
        jsr CHROUT
        ldx #COLS-1
@bar:   lda #$A0                ; a reversed blank: a solid cell
        sta SCREEN,x
        sta SCREEN+4*COLS,x
        txa
        lsr a
        lsr a
        tay
        lda bar_colours,y
        sta COLRAM,x
        sta COLRAM+4*COLS,x
        dex
        bpl @bar
        ldx #1
        ldy #0
        clc
        jsr PLOT
        ldx #<banner_title
        ldy #>banner_title
        jsr print_string
        lda MEMSIZ              ; the free bytes of the program area
        sec
        sbc TXTTAB
        sta NUM
        lda MEMSIZ+1
        sbc TXTTAB+1
        sta NUM+1
        ldx #<banner_memory
        ldy #>banner_memory
        jsr print_string
        jsr print_dec
        ldx #<banner_help
        ldy #>banner_help
        jsr print_string
        ldx #6
        ldy #0
        clc
        jmp PLOT

bar_colours:
        .byte 6, 14, 3, 13, 5, 7, 8, 10, 2, 4

banner_title:
        .byte $05, "   ZUV HOME COMPUTER  FREE FIRMWARE 1.0", $0D, 0
banner_memory:
        .byte $9B, "      64K RAM SYSTEM  ", 0
banner_help:
        .byte " BYTES FREE", $0D
        .byte "   TYPE HELP FOR THE LIST OF COMMANDS", $0D, 0

; ---- Texts -----------------------------------------------------------------------------

msg_ready:
        .byte "READY.", $0D, 0
msg_break_at:
        .byte "BREAK AT ", 0
msg_loaded:
        .byte "LOADED ", 0
msg_failed:
        .byte " FAILED: ", 0
word_load:
        .byte "LOAD", 0
word_save:
        .byte "SAVE", 0
word_drive:
        .byte "DIRECTORY", 0

help_text:
        .byte "LOAD ", $22, "NAME", $22, ",8      LOAD AT $0801", $0D
        .byte "LOAD ", $22, "NAME", $22, ",8,1    LOAD AT ITS ADDRESS", $0D
        .byte "SAVE ", $22, "NAME", $22, ",8      SAVE THE PROGRAM", $0D
        .byte "RUN               START THE PROGRAM", $0D
        .byte "SYS ADDRESS       CALL MACHINE CODE", $0D
        .byte "LIST              LIST THE PROGRAM", $0D
        .byte "$                 SHOW THE DIRECTORY", $0D
        .byte "@                 SHOW THE DRIVE STATUS", $0D
        .byte "@COMMAND          SEND A DRIVE COMMAND", $0D
        .byte "NEW               CLEAR THE PROGRAM", $0D
        .byte "POKE ADDRESS,BYTE WRITE MEMORY", $0D
        .byte "PEEK ADDRESS      READ MEMORY", $0D
        .byte "NUMBERS: DECIMAL, OR HEX AS $C000", $0D, 0

ERR_BREAK    = 0
ERR_SYNTAX   = 10
ERR_UNKNOWN  = 11
ERR_NOTHING  = 12
ERR_NOTMC    = 13
ERR_QUANTITY = 14
ERR_NONAME   = 8
ERR_FAILED   = 15

; Messages by number: the Kernel's I/O errors 0-9, then the shell's own.
error_lo:
        .byte <e_break, <e_files, <e_open, <e_notopen, <e_notfound, <e_device
        .byte <e_notin, <e_notout, <e_noname, <e_illdev, <e_syntax, <e_unknown
        .byte <e_nothing, <e_notmc, <e_quantity, <e_failed
error_hi:
        .byte >e_break, >e_files, >e_open, >e_notopen, >e_notfound, >e_device
        .byte >e_notin, >e_notout, >e_noname, >e_illdev, >e_syntax, >e_unknown
        .byte >e_nothing, >e_notmc, >e_quantity, >e_failed
e_break:    .byte "BREAK", 0
e_files:    .byte "TOO MANY FILES", 0
e_open:     .byte "FILE OPEN", 0
e_notopen:  .byte "FILE NOT OPEN", 0
e_notfound: .byte "FILE NOT FOUND", 0
e_device:   .byte "DEVICE NOT PRESENT", 0
e_notin:    .byte "NOT INPUT FILE", 0
e_notout:   .byte "NOT OUTPUT FILE", 0
e_noname:   .byte "MISSING FILE NAME", 0
e_illdev:   .byte "ILLEGAL DEVICE NUMBER", 0
e_syntax:   .byte "SYNTAX ERROR", 0
e_unknown:  .byte "UNKNOWN COMMAND - TYPE HELP", 0
e_nothing:  .byte "NOTHING TO RUN", 0
e_notmc:    .byte "NO SYS LINE: NOT MACHINE CODE", 0
e_quantity: .byte "ILLEGAL QUANTITY", 0
e_failed:   .byte "DIRECTORY FAILED", 0
