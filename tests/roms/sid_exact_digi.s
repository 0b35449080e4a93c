; Sample playback through the volume register alone, as programs play digitised sound:
; all voices silent, a 16-step sine of 4-bit volumes written to $D418 every 128
; cycles (a tone of 985248 / 2048 = 481 Hz), about 8000 writes (every 256th round
; takes 9 cycles more). On the older revision the
; mixer's offset makes each volume a level of the output: the tone is heard.
        .include "sid_exact.inc"

index   = $F0
rounds  = $F1                   ; and $F2

        SID_EXACT_CODE
reset:  SID_EXACT_START
        lda #0
        sta index
        lda #<500
        sta rounds
        lda #>500
        sta rounds+1
        ROOM_FOR 64
        ; 128 cycles a write, the round's end included.
write:  ldx index               ; 3
        lda sine,x              ; 4
        sta $D418               ; 4
        inx                     ; 2
        txa                     ; 2
        and #15                 ; 2
        sta index               ; 3
        bne same                ; 3 taken, 2 not
        SAME_PAGE same
        ; once every 16 writes: a round counted (the other path takes as long)
        dec rounds              ; 5
        bne counted             ; 3 taken
        SAME_PAGE counted
        dec rounds+1
        bmi done
        jmp counted
same:   DELAY 7                 ; as long as the round's count: 2 - 3 + 5 + 3
counted:
        DELAY 128 - 30 - 3
        jmp write               ; 3
done:   REPORT_PASS

; 8 + 7 sin(2 pi i / 16), rounded
sine:   .byte 8, 11, 13, 14, 15, 14, 13, 11, 8, 5, 3, 2, 1, 2, 3, 5
        .assert >sine = >(sine + 15), error, "the indexed read crosses a page"

        SID_EXACT_VECTORS
