; Reads the program file DATA one byte at each pass of the raster through line 0 or
; 256, so that the file stays open for a while. Once READST reports anything (the end
; of the file, or a channel the drive does not have open), reads the drive's status
; line from channel 15 and writes the status byte and that line to the sequential file
; RESULT, then waits.
        .include "stub.inc"
SETLFS  = $FFBA
SETNAM  = $FFBD
OPEN    = $FFC0
CLOSE   = $FFC3
CHKIN   = $FFC6
CHKOUT  = $FFC9
CLRCHN  = $FFCC
CHRIN   = $FFCF
CHROUT  = $FFD2
READST  = $FFB7
RASTER  = $D012

        SYS_STUB
start:  lda #data_name_end - data_name
        ldx #<data_name
        ldy #>data_name
        jsr SETNAM
        lda #3
        ldx #8
        ldy #3
        jsr SETLFS
        jsr OPEN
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

        lda #0
        jsr SETNAM
        lda #15
        ldx #8
        ldy #15
        jsr SETLFS
        jsr OPEN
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

        lda #result_name_end - result_name
        ldx #<result_name
        ldy #>result_name
        jsr SETNAM
        lda #2
        ldx #8
        ldy #2
        jsr SETLFS
        jsr OPEN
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
