; Reads the program file DATA one byte at each pass of the raster through line 0 or
; 256, so that the file stays open for a while. Once READST reports anything (the end
; of the file, or a channel the drive does not have open), reads the drive's status
; line from channel 15 and writes the status byte and that line to the sequential file
; RESULT, then waits.
        .include "stub.inc"
        .include "kernel.inc"
RASTER  = $D012

        SYS_STUB
start:  OPEN_FILE 3, 3, data_name, data_name_end
        ldx #3
        jsr CHKIN
@wait:  lda RASTER
        bne @wait
@leave: lda RASTER
        beq @leave
        jsr READST
        bne @ended
        jsr CHRIN
        jmp @wait
@ended: sta result
        jsr CLRCHN
        lda #3
        jsr CLOSE

        OPEN_FILE 15, 15, data_name, data_name   ; no name
        ldx #15
        jsr CHKIN
        ldy #1
@status:
        jsr CHRIN
        sta result,y
        iny
        cmp #$0D
        beq @got
        cpy #40
        bne @status
@got:   sty length
        jsr CLRCHN
        lda #15
        jsr CLOSE

        OPEN_FILE 2, 2, result_name, result_name_end
        ldx #2
        jsr CHKOUT
        ldy #0
@write: lda result,y
        jsr CHROUT
        iny
        cpy length
        bne @write
        jsr CLRCHN
        lda #2
        jsr CLOSE
@stay:  jmp @stay

data_name:
        .byte "DATA"
data_name_end:
result_name:
        .byte "RESULT,S,W"
result_name_end:
length: .byte 0
result: .res 41
