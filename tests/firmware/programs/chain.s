; A program in two parts, as games that load their next part are: started through its
; SYS line at $0801, it loads "PART2" with secondary address 1 from the drive it came
; from (a file whose data, at $C800, are its own name), and saves its mark, the last
; byte of this file, as "OK". Only the Kernel's serial routines are called, so it runs
; on any Kernel. A part that does not arrive fails.
        .include "stub.inc"
        .include "marked.inc"

PART2   = $C800

        SYS_STUB
        lda #<part2
        sta DRIVE_POINTER
        lda #>part2
        sta DRIVE_POINTER+1
        lda #5
        sta DRIVE_LENGTH
        lda #1
        sta DRIVE_SECONDARY
        jsr drive_load
        bcs failed
        ldx #4
:       lda PART2,x
        cmp part2,x
        bne failed
        dex
        bpl :-
        SAVE_MARK mark
part2:  .byte "PART2"
mark:   .byte "A"               ; the last byte: the tests tell copies apart by it
