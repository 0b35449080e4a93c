; Kernel ROM: the serial bus, logical files, LOAD and SAVE.
;
; The eight bus routines start at fixed addresses. Start-up overwrites the first two
; bytes of each with an emulator trap ($02 n), so the drive and the printer are served
; by the host; the trap then continues at one of the three resume points below. What
; stands there in this image (a "device not present" answer) only runs if the image
; is used without the traps.
;
; Devices: 0 keyboard, 3 screen, 4 and up the serial bus (4 printer, 8 drive); the
; cassette (1) and RS-232 (2) are not present.

        .include "kernel.inc"

        .segment "BUS_TALK"
bus_talk:                       ; TALK: A = device
        lda #$80
        .byte $2C               ; skips the next two bytes

        .segment "BUS_LISTEN"
bus_listen:                     ; LISTEN: A = device
        lda #$80
        jmp bus_absent

; Without the traps nobody answers on the bus.
bus_absent:
        ora STATUS
        sta STATUS
        lda #$0D
        sta BUSBYTE
        jmp BUS_ACPTR_RE

        .segment "BUS_SECOND"
bus_second:                     ; secondary address after LISTEN: A = $60/$E0/$F0 + channel
        lda #$80
        jmp bus_absent

        .segment "BUS_TKSA"
bus_tksa:                       ; secondary address after TALK
        lda #$80
        jmp bus_absent

        .segment "BUS_CIOUT"
bus_ciout:                      ; send the byte in A
        lda #$80
        jmp bus_absent

        .segment "BUS_CIOUT_RESUME"
        sta BSOUR
        clc
        rts

        .segment "BUS_UNTALK"
bus_untalk:
        lda #$80
        jmp bus_absent

        .segment "BUS_UNLISTEN"
bus_unlisten:
        lda #$80
        jmp bus_absent

        .segment "BUS_ACPTR"
bus_acptr:                      ; receive a byte into A
        lda #$80
        jmp bus_absent

        .segment "BUS_RESUME"
        lda BUSBYTE             ; after ACPTR: the received byte
        cli                     ; after every other bus routine
        clc
        rts

        .segment "IO"

; ---- Bus sequences ---------------------------------------------------------------

; Open channel A (0-15) of device FA with the file name: LISTEN, SECOND $Fx, the name,
; UNLISTEN. ST bit 7 tells whether the device answered.
bus_open:
        pha
        lda FA
        jsr BUS_LISTEN
        pla
        ora #$F0
        jsr BUS_SECOND
        lda STATUS
        bmi @done
        ldy #0
@name:  cpy FNLEN
        beq @end
        lda (FNADR),y
        jsr BUS_CIOUT
        iny
        bne @name
@end:   jsr BUS_UNLISTEN
@done:  rts

; Close channel A of device FA: LISTEN, SECOND $Ex, UNLISTEN.
bus_close:
        pha
        lda FA
        jsr BUS_LISTEN
        pla
        and #$0F
        ora #$E0
        jsr BUS_SECOND
        jmp BUS_UNLISTEN

; ---- Logical files ---------------------------------------------------------------

; X := the table slot of logical file A; Z set when it is open.
find_lfn:
        ldx LDTND
@loop:  dex
        bmi @none
        cmp LAT,x
        bne @loop
@none:  rts

; LA, FA and SA from table slot X.
use_slot:
        lda LAT,x
        sta LA
        lda FAT,x
        sta FA
        lda SAT,x
        sta SA
        rts

; Table slot X is freed (the last entry moves into it).
free_slot:
        dec LDTND
        ldy LDTND
        lda LAT,y
        sta LAT,x
        lda FAT,y
        sta FAT,x
        lda SAT,y
        sta SAT,x
        rts

k_error:
        sec
        rts

; OPEN: the file set by SETLFS and SETNAM.
k_open:
        lda LA
        bne @number
        lda #6                  ; file number 0 cannot be opened
        bne k_error
@number:
        jsr find_lfn
        bne @new
        lda #2                  ; FILE OPEN
        bne k_error
@new:   ldx LDTND
        cpx #10
        bcc @slot
        lda #1                  ; TOO MANY FILES
        bne k_error
@slot:  inc LDTND
        lda LA
        sta LAT,x
        lda SA
        ora #$60
        sta SA
        sta SAT,x
        lda FA
        sta FAT,x
        beq @ok                 ; keyboard
        cmp #3
        beq @ok                 ; screen
        bcc @absent             ; cassette, RS-232
        lda #0
        sta STATUS
        lda SA
        bmi @ok                 ; no secondary address: nothing to send
        lda FNLEN
        beq @ok
        lda SA
        stx KTMP2
        jsr bus_open
        ldx KTMP2
        lda STATUS
        bmi @absent
@ok:    clc
        rts
@absent:
        jsr free_slot
        lda #5                  ; DEVICE NOT PRESENT
        sec
        rts

; CLOSE: logical file A.
k_close:
        jsr find_lfn
        bne @done               ; not open: nothing to do
        stx KTMP2
        jsr use_slot
        lda FA
        cmp #4
        bcc @free
        lda SA
        bmi @free
        jsr bus_close
@free:  ldx KTMP2
        jsr free_slot
@done:  clc
        rts

; CHKIN: logical file X becomes the input.
k_chkin:
        txa
        jsr find_lfn
        bne channel_not_open
        jsr use_slot
        lda FA
        beq @set
        cmp #3
        beq @set
        bcc channel_absent
        jsr BUS_TALK
        lda SA
        bmi @check
        jsr BUS_TKSA
@check: lda STATUS
        bmi channel_absent
        lda FA
@set:   sta DFLTN
        clc
        rts

; The failures of CHKIN and CHKOUT.
channel_not_open:
        lda #3                  ; FILE NOT OPEN
        sec
        rts
channel_absent:
        lda #5                  ; DEVICE NOT PRESENT
        sec
        rts

; CHKOUT: logical file X becomes the output.
k_chkout:
        txa
        jsr find_lfn
        bne channel_not_open
        jsr use_slot
        lda FA
        bne @dev
        lda #7                  ; the keyboard is no output
        sec
        rts
@dev:   cmp #3
        beq @set
        bcc channel_absent
        jsr BUS_LISTEN
        lda SA
        bmi @check
        jsr BUS_SECOND
@check: lda STATUS
        bmi channel_absent
        lda FA
@set:   sta DFLTO
        clc
        rts

; CLRCHN: the serial devices are released; keyboard in, screen out.
k_clrchn:
        ldx #3
        cpx DFLTO
        bcs @input
        jsr BUS_UNLISTEN
@input: cpx DFLTN
        bcs @reset
        jsr BUS_UNTALK
@reset: stx DFLTO
        lda #0
        sta DFLTN
        rts

; CLALL: every file forgotten, channels reset.
k_clall:
        lda #0
        sta LDTND
        jmp k_clrchn

; CHRIN: a character from the input device. Keeps X and Y.
k_chrin:
        lda DFLTN
        beq @keyboard
        cmp #3
        beq @screen
        bcc @none               ; cassette, RS-232
        lda STATUS              ; after the end of a file: RETURN
        bne @none
        jmp BUS_ACPTR
@none:  lda #$0D
        clc
        rts
@keyboard:
        stx SAVEX
        sty SAVEY
        jsr kbd_chrin
        jmp @restore
@screen:                        ; the logical line under the cursor
        stx SAVEX
        sty SAVEY
        lda CRSW
        bne @next
        lda TBLX
        sta LXSP
        lda PNTR
        sta LXSP+1
        jsr scr_read_line
@next:  jsr scr_read_next
@restore:
        ldx SAVEX
        ldy SAVEY
        cmp #0                  ; Z and N as the character
        clc
        rts

; CHROUT: the character in A to the output device. Keeps A, X and Y.
k_chrout:
        pha
        lda DFLTO
        cmp #3
        bne @other
        pla
        jmp scr_print
@other: bcc @none
        pla
        jmp BUS_CIOUT
@none:  pla
        clc
        rts

; GETIN: a key from the keyboard buffer (0 when none), else as CHRIN. Keeps X and Y.
k_getin:
        lda DFLTN
        bne k_chrin
        stx SAVEX
        sty SAVEY
        jsr kbd_getin
        ldx SAVEX
        ldy SAVEY
        cmp #0                  ; Z and N as the character
        clc
        rts

; STOP: Z set while RUN/STOP is held; then the channels are reset and the keyboard
; buffer emptied.
k_stop:
        lda STKEY
        cmp #$7F
        bne @done
        php
        jsr k_clrchn
        lda #0
        sta NDX
        plp
@done:  rts

        .segment "KERNEL"

; ---- LOAD and SAVE -----------------------------------------------------------------

; LOAD entry: A = 0 load, 1 verify; X/Y = address used with secondary address 0.
k_load_entry:
        stx MEMUSS
        sty MEMUSS+1
        jmp ($0330)

; Secondary address 0 loads at X/Y, any other at the address in the file's first two
; bytes. Returns X/Y = the end (first byte after the data), MEMUSS = the start; carry
; set and A = error on failure.
load_not_found:
        jsr load_close
        lda #4                  ; FILE NOT FOUND
        sec
        rts

; The end of a LOAD: the drive stops talking, channel 0 closes.
load_close:
        jsr BUS_UNTALK
        lda #0
        jmp bus_close

io_absent:
        lda #5                  ; DEVICE NOT PRESENT
io_fail:
        sec
        rts

k_load:
        sta VERCK
        lda #0
        sta STATUS
        jsr check_device
        bcs io_fail
        lda SA
        sta LOADSA
        ldx #0
        jsr k_message           ; SEARCHING FOR name
        jsr print_name
        lda #0
        jsr bus_open
        lda STATUS
        bmi io_absent
        lda FA
        jsr BUS_TALK
        lda #$60
        jsr BUS_TKSA
        jsr BUS_ACPTR
        tax
        lda STATUS
        and #$02
        bne load_not_found           ; the drive could not open the file
        jsr BUS_ACPTR
        tay
        lda STATUS
        and #$02
        bne load_not_found
        lda LOADSA
        bne @own
        ldx MEMUSS
        ldy MEMUSS+1
@own:   stx EAL
        stx MEMUSS
        sty EAL+1
        sty MEMUSS+1
        ldx #1                  ; LOADING / VERIFYING
        lda VERCK
        beq @msg
        inx
@msg:   jsr k_message
        bit STATUS
        bvs @end                ; nothing after the address
        ldy #0
        lda VERCK
        bne @verify
        ; loading: the common case costs one status test per byte
@load:  jsr BUS_ACPTR
        ldx STATUS
        bne @last
        sta (EAL),y
        inc EAL
        bne @load
        inc EAL+1
        bit STKEY               ; RUN/STOP is checked every 256 bytes
        bmi @load
        bpl @break
@last:  txa
        and #$02
        bne @end                ; nothing came
        lda BUSBYTE
        sta (EAL),y
        inc EAL
        bne @eof
        inc EAL+1
@eof:   txa
        and #$40
        beq @load
        bne @end
@verify:
        lda STKEY
        cmp #$7F
        beq @break
        jsr BUS_ACPTR
        ldx STATUS
        txa
        and #$02
        bne @end                ; nothing came
        lda BUSBYTE
        cmp (EAL),y
        beq @same
        lda #$10                ; verify mismatch
        ora STATUS
        sta STATUS
@same:  inc EAL
        bne @next
        inc EAL+1
@next:  bit STATUS
        bvc @verify
@end:   jsr load_close
        lda VERCK
        bne @done
        lda STATUS              ; a block the drive could not read: the program is
        and #$10                ; not loaded whole
        bne @damaged
@done:  ldx EAL
        ldy EAL+1
        clc
        rts
@damaged:
        lda #6                  ; the drive status tells why
        sec
        rts
@break: jsr load_close
        lda #0                  ; BREAK
        sec
        rts

; SAVE entry: A = zero-page address of the start pointer, X/Y = end (exclusive).
k_save_entry:
        stx EAL
        sty EAL+1
        tax
        lda 0,x
        sta STAL
        lda 1,x
        sta STAL+1
        jmp ($0332)

; Writes the start address and the bytes from STAL up to EAL over channel 1; carry set
; and A = error when the drive refused the file or could not write all of it.
k_save:
        lda #0
        sta STATUS
        jsr check_device
        bcc @named
        rts
@named: lda #$61
        sta SA
        ldx #3                  ; SAVING name
        jsr k_message
        jsr print_name
        lda #1
        jsr bus_open
        lda STATUS
        bpl @present
        jmp io_absent
@present:
        lda FA
        jsr BUS_LISTEN
        lda #$61
        jsr BUS_SECOND
        lda STAL
        sta SAL
        jsr BUS_CIOUT
        lda STAL+1
        sta SAL+1
        jsr BUS_CIOUT
        lda STATUS
        and #$03
        bne @refused            ; the drive did not open the file
@byte:  lda SAL
        cmp EAL
        lda SAL+1
        sbc EAL+1
        bcs @end
        lda STKEY
        cmp #$7F
        beq @break
        ldy #0
        lda (SAL),y
        jsr BUS_CIOUT
        inc SAL
        bne @byte
        inc SAL+1
        bne @byte
@end:   jsr save_close
        lda STATUS              ; a byte or the close the drive could not write:
        and #$03                ; the file is not saved
        bne @failed
        clc
        rts
@failed:
        lda #7                  ; the drive status tells why
        sec
        rts
@refused:
        jsr save_close
        lda #7                  ; NOT OUTPUT FILE
        sec
        rts
@break: jsr save_close
        lda #0                  ; BREAK
        sec
        rts

; The end of a SAVE: the drive stops listening, channel 1 closes.
save_close:
        jsr BUS_UNLISTEN
        lda #1
        jmp bus_close

; LOAD and SAVE need a serial device and a file name; carry set and A = error if not.
check_device:
        lda FA
        cmp #4
        bcs @named
        cmp #1
        bne @illegal
        lda #5                  ; no cassette
        sec
        rts
@illegal:
        lda #9                  ; ILLEGAL DEVICE NUMBER
        sec
        rts
@named: lda FNLEN
        bne @ok
        lda #8                  ; MISSING FILE NAME
        sec
        rts
@ok:    clc
        rts

; The file name on the screen, when messages are on.
print_name:
        bit MSGFLG
        bpl @done
        ldy #0
@loop:  cpy FNLEN
        beq @end
        lda (FNADR),y
        jsr scr_print
        iny
        bne @loop
@end:   lda #$0D
        jsr scr_print
@done:  rts

; Kernel message X on the screen, when messages are on (bit 7 of MSGFLG).
k_message:
        bit MSGFLG
        bpl @done
        lda msg_offsets,x
        tax
@loop:  lda messages,x
        beq @done
        jsr scr_print
        inx
        bne @loop
@done:  rts

msg_offsets:
        .byte msg_search-messages, msg_loading-messages, msg_verify-messages
        .byte msg_saving-messages
messages:
msg_search:
        .byte "SEARCHING FOR ", 0
msg_loading:
        .byte "LOADING", $0D, 0
msg_verify:
        .byte "VERIFYING", $0D, 0
msg_saving:
        .byte "SAVING ", 0
