; Halts and the reset that ends them. Each start runs the next of the twelve halt
; opcodes from RAM, with an IRQ and an NMI armed to come a little later. In the exact
; mode the processor freezes (the code after the halt never runs, neither interrupt is
; taken) until the harness resets the machine; the reset sequence lowers S by 3. In the
; standard mode a halt opcode resets the machine at once (S kept), and $02 is the
; emulator's trap there, so it is left out. RAM keeps the count across the resets.
; Last, a Kernel trap at its patch address works in both modes.
        .include "exact.inc"

halts_done  = $0200             ; halts run so far
sp_at_reset = $0201             ; S as the reset left it
sp_before   = $0202             ; S when the halt ran
taken       = $0203             ; interrupts taken after the halt was set up
after_halt  = $0204             ; counts the code after the halt running
HALT_CODE   = $C000             ; the halt opcode, the byte read after it, then INC after_halt

        .segment "KERNEL"
        .org $E000
reset:  tsx
        stx sp_at_reset
        EXACT_TEST_START
        ldx halts_done
        beq first
        ; The halt that ended the last start: nothing ran after it.
        lda after_halt
        beq :+
        FAIL
:       lda taken
        beq :+
        FAIL
:       lda sp_before
        ldy TEST_MODE
        beq :+
        sec
        sbc #3
:       cmp sp_at_reset
        beq first
        FAIL

first:  ldx halts_done
        lda TEST_MODE
        beq :+
        cpx #12
        beq done
        bne halt_next
:       cpx #11                 ; the standard mode: $02 is left out
        beq done

halt_next:
        ; The interrupts work: an IRQ from CIA1 timer A is taken.
        lda #0
        sta taken
        jsr arm_interrupts
        cli
:       lda taken
        cmp #2                  ; the IRQ and the NMI
        bcc :-
        sei
        ; The halt: from RAM, with both interrupts armed to come 200 cycles later and I
        ; clear; a stack pointer of its own per halt.
        ldx halts_done
        lda halt_opcodes,x
        sta HALT_CODE
        lda #$00
        sta HALT_CODE+1
        lda #$EE                ; INC after_halt
        sta HALT_CODE+2
        lda #<after_halt
        sta HALT_CODE+3
        lda #>after_halt
        sta HALT_CODE+4
        lda #$4C                ; JMP HALT_CODE+2
        sta HALT_CODE+5
        lda #<(HALT_CODE+2)
        sta HALT_CODE+6
        lda #>(HALT_CODE+2)
        sta HALT_CODE+7
        inc halts_done
        lda #0
        sta taken
        txa
        eor #$F0
        tax
        txs
        stx sp_before
        jsr arm_interrupts
        cli
        jmp HALT_CODE

done:   ; The trap of the Kernel's UNTALK at its patch address: the dispatch continues at
        ; the resume address, where an RTS returns here.
        ldx #$FF
        txs
        lda #$55
        jsr KERNEL_UNTALK
        cmp #$55
        beq :+
        FAIL
:       REPORT_PASS

; CIA1 timer A and CIA2 timer A, one-shot, 200 cycles from now, their interrupts enabled.
arm_interrupts:
        lda #200
        sta $DC04
        sta $DD04
        lda #0
        sta $DC05
        sta $DD05
        lda #$81
        sta $DC0D
        sta $DD0D
        lda #$19                ; start, one-shot, force load
        sta $DC0E
        sta $DD0E
        rts

irq:    pha
        tsx
        lda $0102,x             ; the pushed P: B set is a failed check
        and #$10
        beq :+
        pla
        jmp report_fail
:       inc taken
        lda $DC0D
        pla
        rti

nmi:    inc taken
        bit $DD0D
        rti

        REPORT_FAIL_HANDLER

; $02 last: the standard mode does not run it.
halt_opcodes:
        .byte $12, $22, $32, $42, $52, $62, $72, $92, $B2, $D2, $F2, $02

KERNEL_UNTALK = $EDEF
        .res $EE82 - *, $FF
        rts                     ; the resume address of the bus traps

        .segment "VECTORS"
        .word nmi, reset, irq
