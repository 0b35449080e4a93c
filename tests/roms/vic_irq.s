; Raster and collision interrupts with the real interpreter:
; 1. A raster interrupt at line 100, taken three times; the handler reads $D012 and
;    acknowledges with INC $D019. It must see line 100 each time.
; 2. With interrupts masked, two overlapping sprites over a blank screen latch the
;    sprite-sprite bit; STA $D019 with $01 keeps bit 7 (the enabled collision source
;    stays latched), INC $D019 clears the whole register.
        .include "test.inc"
        .include "vic_common.inc"
Count   = $10
Seen    = $11
        .segment "KERNEL"
reset:  MACHINE_START
        lda #$14                ; blank screen: character 0 of the Character ROM
        sta $D018
        lda #0
        FILL1000 $0400
        lda #$1B
        sta $D011
        lda #$08
        sta $D016
        lda #0
        sta Count
        sta Seen
        lda #100
        sta $D012
        lda #$01
        sta $D01A
        cli
wait:   lda Count
        cmp #3
        bne wait
        sei
        lda Seen
        CHECK_A 100

        ldx #62                 ; sprite data at $2000: all set
        lda #$FF
fill:   sta $2000,x
        dex
        bpl fill
        lda #$80
        sta $07F8
        sta $07F9
        lda #60
        sta $D000
        sta $D001
        sta $D003
        lda #70
        sta $D002
        lda #$03
        sta $D015
        lda #$07                ; raster and both collision sources enabled
        sta $D01A
        WAIT_FRAME
        WAIT_LINE 200           ; sprite lines 61-81 are past
        lda $D019
        and #$86
        CHECK_A $84             ; sprite-sprite latched, raising the request
        lda #$01
        sta $D019
        lda $D019
        and #$87
        CHECK_A $84             ; bit 7 again: the collision is still latched and enabled
        inc $D019
        lda $D019
        CHECK_A $70             ; everything acknowledged
        lda $D01E
        CHECK_A $03
        lda $D01F
        CHECK_A $00             ; blank characters: nothing in front to meet
        PASS

irq:    pha
        lda $D012
        sta Seen
        inc Count
        inc $D019
        pla
nmi:    rti
        .segment "VECTORS"
        .word nmi, reset, irq
