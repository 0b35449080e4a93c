; A known text screen for the window tests: blue border, dark grey background, the
; screen codes 0-249 four times over with colour (code AND 15), then an idle loop.
; The character set is a fixed pseudo-random pattern, so every glyph differs.
        .include "test.inc"
        .segment "KERNEL"
reset:  MACHINE_START
        ; screen $0400, characters $1000 (the Character ROM); display on, 25 rows, y
        ; scroll 3; 40 columns, x scroll 0
        VIC_SCREEN $14, $1B, $08, 6, 11
        ldx #0
fill:   txa
        sta $0400,x
        sta $04FA,x
        sta $05F4,x
        sta $06EE,x
        and #$0F
        sta $D800,x
        sta $D8FA,x
        sta $D9F4,x
        sta $DAEE,x
        inx
        cpx #250
        bne fill
        IDLE_FOREVER
        PATTERN_CHARACTERS
