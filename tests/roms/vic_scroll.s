; Scrolled text in bank 1 with a character set copied into RAM: 38 columns with x
; scroll 5, 24 rows with y scroll 6. Screen $4400, characters $6000.
        .include "test.inc"
        .include "vic_common.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        COPY_CHARACTER_ROM 8, $6000
        lda #$02                ; CIA2 port A = %10: bank 1 ($4000)
        sta $DD00
        ; screen $4400, characters $6000; display on, 24 rows, y scroll 6; 38 columns, x scroll 5
        VIC_SCREEN $18, $16, $05, 2, 0
        sta $7FFF
        SEQUENTIAL_SCREEN $4400, $FF, 0
        IDLE_FOREVER
