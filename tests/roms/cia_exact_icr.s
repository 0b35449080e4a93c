; The CIAs' interrupt control: when a flag can be read, when bit 7 and the interrupt
; output follow it, a read in the flag's own cycle, the mask written with a flag already
; there, and CIA2's NMI as an edge.
;
; The exact mode's values follow the older chip: a one-shot timer with latch L started
; (with LOAD) in cycle w flags in w + L + 2; bit 7 and the output follow a cycle later
; when the source is enabled. A read of the ICR in the flag's cycle returns the flag
; without bit 7 and the output never comes. Enabling a flagged source raises bit 7 and
; the output; disabling it does not drop them, only a read does. The standard mode's
; values are its rules: the flag, bit 7 and the interrupt come together at the
; underflow, a mask enabling a flagged source raises nothing, and disabling the last
; flagged source drops bit 7.
        .include "cia_exact.inc"

CIA1    = $DC00
CIA2    = $DD00
TALO    = CIA1 + 4
TAHI    = CIA1 + 5
ICR     = CIA1 + 13
CRA     = CIA1 + 14

irq_count   = $80
nmi_count   = $81
latency     = $82               ; 1 while a latency run goes on
latency_result = $83            ; the snippet's offset the interrupt returns to; $FF none
snippet_low = $84               ; the low byte of the snippet's address
saved_sp    = $85
edges_first = $86               ; NMIs after the first underflows, and after an ICR read
edges_second = $87

ONE_SHOT    = $19               ; CRA: START, one-shot, LOAD

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        RUN_OPS cases
        REPORT_PASS

timers_off:
        lda #0
        sta CRA
        sta CIA2 + 14
clear_flags:
        lda ICR
        lda CIA2 + 13
        rts

; A pending IRQ is taken in a window with I clear; irq_count says how many came.
irq_window:
        lda #0
        sta irq_count
        cli
        nop
        nop
        sei
        rts

; The interrupt of a one-shot timer A with its latch, started by the first instruction
; of a snippet of NOPs, of CIA1 (IRQ) or CIA2 (NMI): latency_result is the offset in the
; snippet where it came.
irq_latency:
        lda #<irq_snippet
        ldx #$81
        stx ICR
        bne latency_run
nmi_latency:
        lda #<nmi_snippet
        ldx #$81
        stx CIA2 + 13
latency_run:
        sta snippet_low
        jsr clear_flags
        tsx
        stx saved_sp
        lda #1
        sta latency
        lda #ONE_SHOT
        cli
        ldx snippet_low
        cpx #<irq_snippet
        bne :+
        jmp irq_snippet
:       jmp nmi_snippet
latency_none:
        lda #$FF
        sta latency_result
        jmp latency_end
; From the handlers, A pushed after the interrupt's P and PC.
latency_taken:
        tsx
        sec
        lda $0103,x
        sbc snippet_low
        sta latency_result
latency_end:
        sei
        ldx saved_sp
        txs
        lda #0
        sta latency
        sta CRA
        sta CIA2 + 14
        lda #$7F
        sta ICR
        sta CIA2 + 13
        jmp clear_flags

; CIA2 timer A continuous, its NMI enabled: one NMI until the ICR is read, then one more.
nmi_edges:
        lda #0
        sta nmi_count
        sta CIA2 + 14
        lda #$20
        sta CIA2 + 4
        lda #0
        sta CIA2 + 5
        jsr clear_flags
        lda #$81
        sta CIA2 + 13
        lda #$11
        sta CIA2 + 14
        jsr wait
        lda nmi_count
        sta edges_first
        lda CIA2 + 13           ; re-arms the output
        jsr wait
        lda nmi_count
        sta edges_second
        lda #0
        sta CIA2 + 14
        lda #$7F
        sta CIA2 + 13
        jmp clear_flags

; About 1300 cycles.
wait:   ldx #0
:       dex
        bne :-
        rts

irq:    pha
        tsx
        lda $0102,x             ; the pushed P: a BRK is a failed check
        and #$10
        beq :+
        pla
        jmp report_fail
:       lda latency
        beq :+
        jmp latency_taken
:       inc irq_count
        lda ICR
        pla
        rti

nmi:    pha
        lda latency
        beq :+
        jmp latency_taken
:       inc nmi_count
        pla
        rti

        CIA_EXACT_CODE
        REPORT_FAIL_HANDLER

cases:
        CALL timers_off
        WRITE TALO, 2
        WRITE TAHI, 0
        WRITE ICR, $81
        ; Read in the flag's cycle (w + 4): no bit 7, and no interrupt ever.
        PROBE1 CRA, ONE_SHOT, ICR, 0, $01, $81
        CALL irq_window
        READ irq_count, 0, 0
        ; A cycle later bit 7 is there; the read releases the output.
        PROBE1 CRA, ONE_SHOT, ICR, 1, $81, $81
        CALL irq_window
        READ irq_count, 0, 0
        ; Unread, the output waits for I to clear.
        PROBE1 CRA, ONE_SHOT, TALO, 1, $02, $02
        CALL irq_window
        READ irq_count, 1, 1

        ; The mask written with the flag already there.
        WRITE ICR, $7F
        CALL clear_flags
        WRITE CRA, ONE_SHOT
        PROBE1 ICR, $81, ICR, 0, $81, $01
        CALL irq_window
        READ irq_count, 0, 0
        ; Disabling the flagged source.
        WRITE ICR, $81
        CALL clear_flags
        WRITE CRA, ONE_SHOT
        PROBE1 ICR, $01, ICR, 0, $81, $01
        CALL irq_window
        READ irq_count, 0, 0
        WRITE ICR, $7F
        CALL clear_flags

        ; Where the interrupt comes in a chain of NOPs after the START (the snippet's
        ; STA is 3 bytes, NOP k is at 3 + k): the exact mode's output rises in
        ; w + L + 3 and the processor looks before each NOP's second cycle, so the NOP
        ; k with 2k >= L + 2 is the last before it: offset k + 4. The standard mode's
        ; interrupt comes after the instruction that ends at or after the underflow at
        ; s + L + 1: the STA ends at s + 4, NOP k at s + 6 + 2k.
        WRITE TALO, 2
        CALL irq_latency
        READ latency_result, 6, 3
        WRITE TALO, 3
        CALL irq_latency
        READ latency_result, 7, 3
        WRITE TALO, 4
        CALL irq_latency
        READ latency_result, 7, 4
        WRITE TALO, 5
        CALL irq_latency
        READ latency_result, 8, 4
        ; CIA2's NMI alike.
        WRITE CIA2 + 4, 2
        WRITE CIA2 + 5, 0
        CALL nmi_latency
        READ latency_result, 6, 3
        WRITE CIA2 + 4, 3
        CALL nmi_latency
        READ latency_result, 7, 3

        CALL nmi_edges
        READ edges_first, 1, 1
        READ edges_second, 2, 2
        END_OPS

; The snippets, each within its page.
        .res $E800 - *, $FF
irq_snippet:
        sta CRA
        .res 12, NOP_OPCODE
        jmp latency_none
nmi_snippet:
        sta CIA2 + 14
        .res 12, NOP_OPCODE
        jmp latency_none

        .segment "VECTORS"
        .word nmi, reset, irq
