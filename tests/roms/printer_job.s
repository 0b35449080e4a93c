; Prints one job on device 4 through the trapped Kernel entry points, as OPEN 4,4,
; PRINT# and CLOSE do: LISTEN 4, SECOND $60, the text, UNLISTEN; LISTEN 4, SECOND $E0,
; UNLISTEN, which hands the job to the print command. Then it runs on until it is
; stopped from outside.
        .include "test.inc"
        .include "serial_traps.inc"

        .segment "KERNEL"
        .org $E000
reset:  STACK_START
        CIA_INTERRUPTS_OFF
        lda #4
        jsr LISTEN
        lda #$60
        jsr SECOND
        ldx #0
next:   lda text,x
        beq sent
        jsr CIOUT
        inx
        bne next
sent:   jsr UNLSN
        lda #4
        jsr LISTEN
        lda #$E0
        jsr SECOND
        jsr UNLSN
idle:   jmp idle

text:   .byte "PRINTED WHILE THE MACHINE RAN ON", 13, 0

        SERIAL_TRAP_ENTRIES
        RTI_VECTORS
