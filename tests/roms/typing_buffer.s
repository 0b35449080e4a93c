; A keyboard routine other than the free firmware's that keeps the Kernel's keyboard
; buffer (KEYD, its fill level NDX and its size XMAX): one scan of the matrix per 60 Hz
; interrupt of CIA1 timer A, line 0 first, each key that went down since the scan
; before appended to the buffer while it has room, and dropped when it is full. The
; program takes the characters out of the buffer into RECEIVED; after each RETURN it
; runs a slow command while the interrupt goes on: about four seconds in a delay loop
; after the odd RETURNs, a listing of 300 lines scrolled up the screen after the even
; ones.
;
; The expected text comes with the autoload file at EXPECTED: its length, then its
; characters. When as many characters have arrived, or nothing has arrived for ten
; seconds of the machine, the program compares: PASS when the text arrived exactly;
; otherwise it stops in the monitor (an unknown emulator trap) for the test to look at
; RECEIVED.
        .include "test.inc"
        .include "key_reader.inc"

EXPECTED = $C000                ; length, then the text
RECEIVED = $C100                ; the characters as they arrive
COUNT   = $02                   ; characters received
RETURNS = $03                   ; RETURNs received
SHIFT   = $05                   ; $40 while a SHIFT key is down
DOWN    = $06                   ; keys of a line that went down
CODE    = $07
LINE    = $08
IDLE    = $09                   ; 2 bytes: interrupts since the last character
IDLE_LIMIT = 600                ; ten seconds
LOOPS   = $0B
LINES   = $0C
PREVIOUS = $10                  ; 8 bytes: the scan before
NDX     = $C6                   ; characters in the keyboard buffer
KEYD    = $0277                 ; the keyboard buffer
XMAX    = $0289                 ; its size
SCREEN  = $0400

        .segment "KERNEL"
reset:  MACHINE_START
        CIA_INTERRUPTS_OFF
        VIC_SCREEN $14, $1B, $08, 0, 0
        lda #0
        sta COUNT
        sta RETURNS
        sta IDLE
        sta IDLE+1
        sta NDX
        lda #10
        sta XMAX
        KEY_READER_START

wait:   lda COUNT
        cmp EXPECTED
        bcs check
        KEY_READER_IDLE_OVER check
        lda NDX
        beq wait
        sei                     ; the first character out of the buffer
        lda KEYD
        pha
        ldx #0
shift:  lda KEYD+1,x
        sta KEYD,x
        inx
        cpx NDX
        bne shift
        dec NDX
        lda #0
        sta IDLE
        sta IDLE+1
        cli
        pla
        ldx COUNT
        sta RECEIVED,x
        inc COUNT
        cmp #'~'
        bne wait
        inc RETURNS
        lda RETURNS
        lsr
        bcc even
        jsr delay
        jmp wait
even:   jsr listing
        jmp wait

check:  KEY_READER_COMPARE

; 12 x 256 x 256 turns of five cycles: about four seconds.
delay:  lda #12
        sta LOOPS
:       ldy #0
:       ldx #0
:       dex
        bne :-
        dey
        bne :--
        dec LOOPS
        bne :---
        rts

; 300 lines, each scrolling the screen up by a row and filling the bottom row.
listing:
        lda #3
        sta LOOPS
:       lda #100
        sta LINES
:       jsr scroll
        dec LINES
        bne :-
        dec LOOPS
        bne :--
        rts

scroll: ldx #0
:       lda SCREEN+40,x
        sta SCREEN,x
        lda SCREEN+$100+40,x
        sta SCREEN+$100,x
        lda SCREEN+$200+40,x
        sta SCREEN+$200,x
        inx
        bne :-
:       lda SCREEN+$300+40,x
        sta SCREEN+$300,x
        inx
        cpx #$C0                ; up to the last row, at $07C0
        bne :-
        ldx #39
        lda LINES
:       sta SCREEN+$3C0,x
        dex
        bpl :-
        rts

; One scan: SHIFT first, then lines 0 to 7; keys down now that were up before go into
; the buffer.
irq:    pha
        txa
        pha
        tya
        pha
        KEY_READER_TICK_AND_SHIFT
        ldx #0
lines:  lda line_bits,x
        sta $DC00
        lda $DC01
        cpx #1                  ; the SHIFT keys count apart
        bne :+
        ora #$80
:       cpx #6
        bne :+
        ora #$10
:       tay
        eor #$FF
        and PREVIOUS,x
        sta DOWN
        tya
        sta PREVIOUS,x
        ldy #0
bits:   lsr DOWN                ; bit 0 first
        bcc next
        stx LINE                ; line * 8 + bit, $40 with SHIFT
        txa
        asl
        asl
        asl
        sta CODE
        tya
        ora CODE
        ora SHIFT
        tax
        lda decode,x
        beq kept
        ldx NDX
        cpx XMAX
        bcs kept                ; the buffer is full: the key is lost
        sta KEYD,x
        inc NDX
kept:   ldx LINE
next:   iny
        cpy #8
        bne bits
        inx
        cpx #8
        bne lines
        pla
        tay
        pla
        tax
        pla
nmi:    rti

        KEY_READER_TABLES

        .segment "VECTORS"
        .word nmi, reset, irq
