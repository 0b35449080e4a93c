; Writes a sequential file through OPEN, CHKOUT, CHROUT and CLOSE, reads it back
; through OPEN, CHKIN, CHRIN and READST, and prints what came back as READ:text.
; Any Kernel error prints ERROR and its number.
        .include "stub.inc"
        .include "kernel.inc"

        SYS_STUB
start:  OPEN_FILE 2, 2, write_name, write_name_end
        bcs error
        ldx #2
        jsr CHKOUT
        bcs error
        ldx #0
@write: lda message,x
        beq @written
        jsr CHROUT
        inx
        bne @write
@written:
        jsr CLRCHN
        lda #2
        jsr CLOSE

        OPEN_FILE 3, 3, read_name, read_name_end
        bcs error
        ldx #3
        jsr CHKIN
        bcs error
        ldy #0
@read:  jsr READST
        bne @done
        jsr CHRIN
        sta buffer,y
        iny
        cpy #40
        bne @read
@done:  lda #0
        sta buffer,y
        jsr CLRCHN
        lda #3
        jsr CLOSE
        ldx #0
@show:  lda read_text,x
        beq @shown
        jsr CHROUT
        inx
        bne @show
@shown: ldx #0
@text:  lda buffer,x
        beq @end
        jsr CHROUT
        inx
        bne @text
@end:   lda #$0D
        jmp CHROUT

error:  pha
        jsr CLRCHN
        ldx #0
@msg:   lda error_text,x
        beq @code
        jsr CHROUT
        inx
        bne @msg
@code:  pla
        ora #'0'
        jsr CHROUT
        lda #$0D
        jmp CHROUT

write_name:
        .byte "NOTES,S,W"
write_name_end:
read_name:
        .byte "NOTES,S,R"
read_name_end:
message:
        .byte "HELLO FILE", 0
read_text:
        .byte "READ:", 0
error_text:
        .byte "ERROR ", 0
buffer: .res 41
