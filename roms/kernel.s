; Kernel ROM: reset, chip initialisation, interrupts, the jiffy clock and the jump
; table through which programs reach the Kernel.
;
; Reset initialises the CIAs, the SID, the VIC and the memory cells of the Kernel, starts
; CIA1 timer A as a 60 Hz interrupt (keyboard scan, cursor blink, clock), and enters the
; shell in the Basic ROM through its cold-start vector at $A000. RESTORE (an NMI that is
; not CIA2's) and BRK re-initialise the I/O and enter the shell's warm start at $A002.

        .include "kernel.inc"

; CIA1 timer A period for about 60 interrupts a second on the 985248 Hz clock: the timer
; counts latch + 1 cycles between underflows.
IRQ_LATCH  = 985248 / 60 - 1

BORDER     = 11                 ; dark grey
BACKGROUND = 0                  ; black
TEXTCOLOUR = 15                 ; light grey

        .segment "KERNEL"

reset:  sei
        cld
        ldx #$FF
        txs
        jsr k_ioinit
        jsr k_ramtas
        jsr k_restor
        jsr k_cint
        cli
        jmp (BASIC_COLD)

; IOINIT: both CIAs quiet, keyboard lines, VIC bank 0, serial lines idle, the SID silent,
; the processor port in its normal configuration, then the 60 Hz interrupt.
k_ioinit:
        lda #$7F
        sta CIA1+ICR            ; every CIA interrupt source off
        sta CIA2+ICR
        sta CIA1+PRA
        lda #$08                ; timers stopped, one-shot
        sta CIA1+CRA
        sta CIA2+CRA
        sta CIA1+CRB
        sta CIA2+CRB
        ldx #$00
        stx CIA1+DDRB           ; port B reads the keyboard
        stx CIA2+DDRB
        dex
        stx CIA1+DDRA           ; port A drives the keyboard lines
        lda #$07                ; VIC bank 0, serial outputs released
        sta CIA2+PRA
        lda #$3F
        sta CIA2+DDRA
        ; the port register first: with the direction bits still inputs every line reads
        ; 1, so the ROMs stay visible while the directions are set
        lda #$37
        sta R6510
        lda #$2F
        sta D6510
        lda #0
        ldx #$18
@sid:   sta SID,x
        dex
        bpl @sid
        lda #<IRQ_LATCH
        sta CIA1+TALO
        lda #>IRQ_LATCH
        sta CIA1+TAHI
        lda #$81                ; timer A interrupts on
        sta CIA1+ICR
        lda #$11                ; load and start, continuous
        sta CIA1+CRA
        lda CIA2+ICR            ; nothing pending
        rts

; RAMTAS: Kernel work areas cleared, memory bounds set. RAM is not tested, so that the
; prompt comes up within a few frames.
k_ramtas:
        lda #0
        tay
@clear: sta $0002,y
        sta $0200,y
        sta $0300,y
        iny
        bne @clear
        lda #<$0800
        sta MEMSTR
        lda #>$0800
        sta MEMSTR+1
        lda #<$A000
        sta MEMTOP
        lda #>$A000
        sta MEMTOP+1
        lda #>SCREEN
        sta HIBASE
        rts

; RESTOR: the RAM vectors at $0314-$0333 to the Kernel's own routines.
k_restor:
        ldy #VECTOR_SIZE-1
@copy:  lda default_vectors,y
        sta CINV,y
        dey
        bpl @copy
        rts

; VECTOR: carry set copies the RAM vectors to the table at X/Y, carry clear sets them
; from it.
k_vector:
        stx KTMP2
        sty KTMP2+1
        ldy #VECTOR_SIZE-1
        bcc @set
@get:   lda CINV,y
        sta (KTMP2),y
        dey
        bpl @get
        rts
@set:   lda (KTMP2),y
        sta CINV,y
        dey
        bpl @set
        rts

default_vectors:
        .word IRQ_KERNEL, brk_default, nmi_default
        .word k_open, k_close, k_chkin, k_chkout, k_clrchn, k_chrin, k_chrout
        .word k_stop, k_getin, k_clall, brk_default, k_load, k_save
VECTOR_SIZE = * - default_vectors

; CINT: VIC in 40 x 25 text mode with the Character ROM's upper-case set, sprites and
; raster interrupt off, the editor and keyboard state reset, the screen cleared.
k_cint:
        lda #$1B
        sta SCROLY
        lda #$08
        sta SCROLX
        lda #$14
        sta VMCSB
        lda #0
        sta SPENA
        sta IRQMSK
        lda #$FF
        sta VICIRQ
        lda #BORDER
        sta EXTCOL
        lda #BACKGROUND
        sta BGCOL0
        lda #TEXTCOLOUR
        sta COLOR
        lda #>SCREEN
        sta HIBASE
        lda #10
        sta XMAX
        lda #0
        sta NDX
        sta MODE
        sta RPTFLG
        sta SHFLAG
        sta LSTSHF
        sta BLNON
        sta DFLTN
        lda #3
        sta DFLTO
        lda #64
        sta LSTX
        sta SFDX
        lda #20
        sta BLNCT
        jmp scr_init

; UDTIM: the jiffy clock counts up and wraps after 24 hours; STKEY follows RUN/STOP.
k_udtim:
        inc TIME+2
        bne @wrap
        inc TIME+1
        bne @wrap
        inc TIME
@wrap:  lda TIME+2
        cmp #<$4F1A01
        lda TIME+1
        sbc #>$4F1A01
        lda TIME
        sbc #^$4F1A01
        bcc @stop
        lda #0
        sta TIME
        sta TIME+1
        sta TIME+2
@stop:  lda #$7F
        sta CIA1+PRA
        lda CIA1+PRB
        ora #$7F                ; $7F exactly while RUN/STOP is down
        sta STKEY
        rts

k_rdtim:
        lda TIME+2
        ldx TIME+1
        ldy TIME
        rts

k_settim:
        php
        sei
        sta TIME+2
        stx TIME+1
        sty TIME
        plp
        rts

k_setlfs:
        sta LA
        stx FA
        sty SA
        rts

k_setnam:
        sta FNLEN
        stx FNADR
        sty FNADR+1
        rts

k_readst:
        lda STATUS
        rts

k_setmsg:
        sta MSGFLG
        lda STATUS
        rts

k_settmo:
        sta TIMOUT
        rts

k_memtop:
        bcc @set
        ldx MEMTOP
        ldy MEMTOP+1
        rts
@set:   stx MEMTOP
        sty MEMTOP+1
        rts

k_membot:
        bcc @set
        ldx MEMSTR
        ldy MEMSTR+1
        rts
@set:   stx MEMSTR
        sty MEMSTR+1
        rts

k_screen:
        ldx #COLS
        ldy #ROWS
        rts

; PLOT: carry set reads the cursor into X (row) and Y (column), carry clear sets it.
k_plot: bcs @get
        stx TBLX
        sty PNTR
        jsr scr_setpnt
@get:   ldx TBLX
        ldy PNTR
        clc
        rts

k_iobase:
        ldx #<CIA1
        ldy #>CIA1
        rts

k_scnkey:
        jmp kbd_scan

; ---- NMI and BRK --------------------------------------------------------------------

; NMI: CIA2's own interrupts are acknowledged and return; RESTORE goes back to the shell.
nmi_default:
        pha
        txa
        pha
        tya
        pha
        lda CIA2+ICR
        bmi @cia
        lda #0
        jmp warm_start
@cia:   jmp IRQ_RETURN

; BRK: back to the shell, which shows where the BRK was.
brk_default:
        tsx
        sec
        lda $0105,x             ; the pushed PC is the BRK's address + 2
        sbc #2
        sta KTMP
        lda $0106,x
        sbc #0
        tay
        ldx KTMP
        lda #1

; Warm start: A = 0 after RESTORE, 1 after BRK with X/Y its address. The I/O and the
; screen are initialised again; the program in memory stays.
warm_start:
        cld
        sta KTMP
        stx KTMP+1
        ldx #$FF
        txs
        tya
        pha
        lda KTMP+1
        pha
        lda KTMP
        pha
        jsr k_restor
        jsr k_ioinit
        jsr k_cint
        jsr k_clall
        pla
        sta KTMP
        pla
        tax
        pla
        tay
        lda KTMP
        cli
        jmp (BASIC_WARM)

; ---- The periodic interrupt ---------------------------------------------------------

        .segment "IRQ"          ; $EA31: the Kernel's interrupt work
irq_kernel:
        jsr k_udtim
        jsr kbd_blink
        jsr kbd_scan
        lda CIA1+ICR            ; acknowledge timer A
        jmp IRQ_RETURN

        .segment "IRQRETURN"    ; $EA81: registers back, return from the interrupt
        pla
        tay
        pla
        tax
        pla
        rti

        .segment "ENTRY"        ; $FF48: IRQ and BRK enter here
irq_entry:
        pha
        txa
        pha
        tya
        pha
        tsx
        lda $0104,x             ; the pushed status: B set for BRK
        and #$10
        beq @irq
        jmp (CBINV)
@irq:   jmp (CINV)

nmi_entry:
        sei
        jmp (NMINV)

        .segment "JUMPTABLE"    ; $FF81
        jmp k_cint              ; $FF81 CINT
        jmp k_ioinit            ; $FF84 IOINIT
        jmp k_ramtas            ; $FF87 RAMTAS
        jmp k_restor            ; $FF8A RESTOR
        jmp k_vector            ; $FF8D VECTOR
        jmp k_setmsg            ; $FF90 SETMSG
        jmp BUS_SECOND          ; $FF93 SECOND
        jmp BUS_TKSA            ; $FF96 TKSA
        jmp k_memtop            ; $FF99 MEMTOP
        jmp k_membot            ; $FF9C MEMBOT
        jmp k_scnkey            ; $FF9F SCNKEY
        jmp k_settmo            ; $FFA2 SETTMO
        jmp BUS_ACPTR           ; $FFA5 ACPTR
        jmp BUS_CIOUT           ; $FFA8 CIOUT
        jmp BUS_UNTALK          ; $FFAB UNTLK
        jmp BUS_UNLISTEN        ; $FFAE UNLSN
        jmp BUS_LISTEN          ; $FFB1 LISTEN
        jmp BUS_TALK            ; $FFB4 TALK
        jmp k_readst            ; $FFB7 READST
        jmp k_setlfs            ; $FFBA SETLFS
        jmp k_setnam            ; $FFBD SETNAM
        jmp (IOPEN)             ; $FFC0 OPEN
        jmp (IOPEN+2)           ; $FFC3 CLOSE
        jmp (IOPEN+4)           ; $FFC6 CHKIN
        jmp (IOPEN+6)           ; $FFC9 CHKOUT
        jmp (IOPEN+8)           ; $FFCC CLRCHN
        jmp (IOPEN+10)          ; $FFCF CHRIN
        jmp (IOPEN+12)          ; $FFD2 CHROUT
        jmp k_load_entry        ; $FFD5 LOAD
        jmp k_save_entry        ; $FFD8 SAVE
        jmp k_settim            ; $FFDB SETTIM
        jmp k_rdtim             ; $FFDE RDTIM
        jmp (IOPEN+14)          ; $FFE1 STOP
        jmp (IOPEN+16)          ; $FFE4 GETIN
        jmp (IOPEN+18)          ; $FFE7 CLALL
        jmp k_udtim             ; $FFEA UDTIM
        jmp k_screen            ; $FFED SCREEN
        jmp k_plot              ; $FFF0 PLOT
        jmp k_iobase            ; $FFF3 IOBASE

        .segment "VECTORS"
        .word nmi_entry, reset, irq_entry
