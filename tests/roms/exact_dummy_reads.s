; The reads an instruction makes and throws away: an indexed access that crosses a page
; reads first at the address whose high byte the carry has not reached yet, a store or
; read-modify-write indexed always does, and NOP absolute reads its operand. In the
; exact mode such a read of CIA1's interrupt control register ($DC0D) acknowledges its
; flags as any read does; in the standard mode there is no such read. Before each case
; CIA1 timer A underflows with its interrupt masked, which flags bit 0; after it, $DC0D
; shows whether the case acknowledged the flag.
        .include "exact.inc"

got         = $80               ; 1: the case acknowledged the flag
pointer     = $F6               ; and $F7: the (zp),Y cases' pointer (ptr: the check's)

; A case: the registers, the flag raised, the instruction, then the check with what
; the exact mode and the standard one do (1: acknowledged).
.macro  ACK_CASE exact, standard
        jsr check
        .byte exact, standard
.endmacro

        .segment "KERNEL"
        .org $E000
reset:  EXACT_TEST_START
        lda #<$DCFF
        sta pointer
        lda #>$DCFF
        sta pointer+1

        ; Controls: the flag is there when nothing reads $DC0D, and a read there takes it.
        jsr raise_flag
        lda $DCFE               ; another register
        ACK_CASE 0, 0
        jsr raise_flag
        ldx #$0D
        lda $DC00,x             ; $DC0D itself
        ACK_CASE 1, 1

        ; Indexed reads across a page: first $DC0D, then $DD0D.
        jsr raise_flag
        lda $DCFF,x
        ACK_CASE 1, 0
        jsr raise_flag
        lda $DCFF,y
        ACK_CASE 1, 0
        jsr raise_flag
        lda (pointer),y
        ACK_CASE 1, 0
        jsr raise_flag
        .byte $BF, <$DCFF, >$DCFF  ; LAX abs,Y
        ACK_CASE 1, 0

        ; Stores: the read before the write, across a page or not.
        jsr raise_flag
        lda #$00
        sta $DCFF,x             ; writes $DD0D: no source of CIA2 changes with 0
        ACK_CASE 1, 0
        jsr raise_flag
        lda #$00
        ldx #$0D
        sta $DC00,x             ; writes $DC0D itself: 0 changes no mask bit
        ACK_CASE 1, 0
        jsr raise_flag
        lda #$00
        sta (pointer),y
        ACK_CASE 1, 0

        ; Read-modify-write indexed: the read at the unfixed address, then $DD0D.
        jsr raise_flag
        .byte $FE, <$DCFF, >$DCFF  ; INC abs,X: writes 0 and 1 to $DD0D, masks nothing set
        ACK_CASE 1, 0

        ; NOP absolute reads its operand.
        jsr raise_flag
        .byte $0C, <$DC0D, >$DC0D
        ACK_CASE 1, 0
        jsr raise_flag
        .byte $1C, <$DCFF, >$DCFF  ; NOP abs,X across a page
        ACK_CASE 1, 0

        REPORT_PASS

; Timer A of CIA1 underflows once, masked: bit 0 of its flags set. X and Y $0E after.
raise_flag:
        lda #$7F
        sta $DC0D
        lda $DC0D
        lda #2
        sta $DC04
        lda #0
        sta $DC05
        lda #$19                ; start, one-shot, force load
        sta $DC0E
        ldx #4
:       dex
        bne :-
        ldx #$0E
        ldy #$0E
        rts

; Compares the flag with the byte behind the JSR for this mode, then returns past both.
check:  lda $DC0D
        and #$01
        eor #$01
        sta got
        pla
        sta ptr
        pla
        sta ptr+1
        ldy #2                  ; the standard mode's byte
        lda TEST_MODE
        beq :+
        dey
:       lda (ptr),y
        cmp got
        beq :+
        sta TEST_INFO+3
        lda got
        sta TEST_INFO+2
        lda ptr                 ; the case: the JSR's last byte
        sta TEST_INFO
        lda ptr+1
        sta TEST_INFO+1
        FAIL
:       clc
        lda ptr
        adc #3
        sta ptr
        bcc :+
        inc ptr+1
:       jmp (ptr)

irq:    jmp report_fail
nmi:    rti

        REPORT_FAIL_HANDLER

        .segment "VECTORS"
        .word nmi, reset, irq
