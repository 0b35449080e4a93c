; Character ROM: an original 8 x 8 font, drawn here row by row ('#' a set pixel).
;
; Two character sets of 256 screen codes each, in the machine's screen-code layout:
; the first ($000) has upper-case letters and graphics, the second ($800) lower-case
; letters at 1-26 and upper-case at 65-90. Codes 128-255 of each set are the reversed
; forms of 0-127.

        .segment "CHARS"

INVERT  .set 0

; One pixel row from its picture.
.macro  ROW s
        .byte (((.strat(s,0)='#')<<7) | ((.strat(s,1)='#')<<6) | ((.strat(s,2)='#')<<5) | ((.strat(s,3)='#')<<4) | ((.strat(s,4)='#')<<3) | ((.strat(s,5)='#')<<2) | ((.strat(s,6)='#')<<1) | (.strat(s,7)='#')) ^ INVERT
.endmacro

; One character from its eight rows, top first.
.macro  G r0, r1, r2, r3, r4, r5, r6, r7
        ROW r0
        ROW r1
        ROW r2
        ROW r3
        ROW r4
        ROW r5
        ROW r6
        ROW r7
.endmacro

.macro  GL_AT
        ROW "..####.."
        ROW ".##..##."
        ROW ".##.###."
        ROW ".##.###."
        ROW ".##....."
        ROW ".##...#."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_A
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".######."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_B
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW "........"
.endmacro
.macro  GL_C
        ROW "..####.."
        ROW ".##..##."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D
        ROW ".####..."
        ROW ".##.##.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##.##.."
        ROW ".####..."
        ROW "........"
.endmacro
.macro  GL_E
        ROW ".######."
        ROW ".##....."
        ROW ".##....."
        ROW ".#####.."
        ROW ".##....."
        ROW ".##....."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_F
        ROW ".######."
        ROW ".##....."
        ROW ".##....."
        ROW ".#####.."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW "........"
.endmacro
.macro  GL_G
        ROW "..####.."
        ROW ".##..##."
        ROW ".##....."
        ROW ".##.###."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW "........"
.endmacro
.macro  GL_H
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".######."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_I
        ROW "..####.."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_J
        ROW "....###."
        ROW ".....##."
        ROW ".....##."
        ROW ".....##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_K
        ROW ".##..##."
        ROW ".##.##.."
        ROW ".####..."
        ROW ".###...."
        ROW ".####..."
        ROW ".##.##.."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_L
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_M
        ROW ".##...##"
        ROW ".###.###"
        ROW ".#######"
        ROW ".##.#.##"
        ROW ".##...##"
        ROW ".##...##"
        ROW ".##...##"
        ROW "........"
.endmacro
.macro  GL_N
        ROW ".##..##."
        ROW ".###.##."
        ROW ".######."
        ROW ".######."
        ROW ".##.###."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_O
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_P
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW "........"
.endmacro
.macro  GL_Q
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##.###."
        ROW "..####.."
        ROW ".....##."
        ROW "........"
.endmacro
.macro  GL_R
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW ".####..."
        ROW ".##.##.."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_S
        ROW "..####.."
        ROW ".##..##."
        ROW ".##....."
        ROW "..####.."
        ROW ".....##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_T
        ROW ".######."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_U
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_V
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_W
        ROW ".##...##"
        ROW ".##...##"
        ROW ".##...##"
        ROW ".##.#.##"
        ROW ".#######"
        ROW ".###.###"
        ROW ".##...##"
        ROW "........"
.endmacro
.macro  GL_X
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "...##..."
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_Y
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_Z
        ROW ".######."
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".##....."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_LA
        ROW "........"
        ROW "........"
        ROW "..####.."
        ROW ".....##."
        ROW "..#####."
        ROW ".##..##."
        ROW "..#####."
        ROW "........"
.endmacro
.macro  GL_LB
        ROW ".##....."
        ROW ".##....."
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW "........"
.endmacro
.macro  GL_LC
        ROW "........"
        ROW "........"
        ROW "..####.."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_LD
        ROW ".....##."
        ROW ".....##."
        ROW "..#####."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW "........"
.endmacro
.macro  GL_LE
        ROW "........"
        ROW "........"
        ROW "..####.."
        ROW ".##..##."
        ROW ".######."
        ROW ".##....."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_LF
        ROW "...###.."
        ROW "..##...."
        ROW ".#####.."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "........"
.endmacro
.macro  GL_LG
        ROW "........"
        ROW "........"
        ROW "..#####."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW ".....##."
        ROW ".#####.."
.endmacro
.macro  GL_LH
        ROW ".##....."
        ROW ".##....."
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_LI
        ROW "...##..."
        ROW "........"
        ROW "..###..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_LJ
        ROW ".....##."
        ROW "........"
        ROW "....###."
        ROW ".....##."
        ROW ".....##."
        ROW ".....##."
        ROW ".##..##."
        ROW "..####.."
.endmacro
.macro  GL_LK
        ROW ".##....."
        ROW ".##....."
        ROW ".##..##."
        ROW ".##.##.."
        ROW ".####..."
        ROW ".##.##.."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_LL
        ROW "..###..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_LM
        ROW "........"
        ROW "........"
        ROW ".##.##.."
        ROW ".#######"
        ROW ".##.#.##"
        ROW ".##.#.##"
        ROW ".##...##"
        ROW "........"
.endmacro
.macro  GL_LN
        ROW "........"
        ROW "........"
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_LO
        ROW "........"
        ROW "........"
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_LP
        ROW "........"
        ROW "........"
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".#####.."
        ROW ".##....."
        ROW ".##....."
.endmacro
.macro  GL_LQ
        ROW "........"
        ROW "........"
        ROW "..#####."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW ".....##."
        ROW ".....##."
.endmacro
.macro  GL_LR
        ROW "........"
        ROW "........"
        ROW ".##.##.."
        ROW ".###.##."
        ROW ".##....."
        ROW ".##....."
        ROW ".##....."
        ROW "........"
.endmacro
.macro  GL_LS
        ROW "........"
        ROW "........"
        ROW "..#####."
        ROW ".##....."
        ROW "..####.."
        ROW ".....##."
        ROW ".#####.."
        ROW "........"
.endmacro
.macro  GL_LT
        ROW "..##...."
        ROW "..##...."
        ROW ".#####.."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "...###.."
        ROW "........"
.endmacro
.macro  GL_LU
        ROW "........"
        ROW "........"
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW "........"
.endmacro
.macro  GL_LV
        ROW "........"
        ROW "........"
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_LW
        ROW "........"
        ROW "........"
        ROW ".##...##"
        ROW ".##.#.##"
        ROW ".##.#.##"
        ROW ".#######"
        ROW "..##.##."
        ROW "........"
.endmacro
.macro  GL_LX
        ROW "........"
        ROW "........"
        ROW ".##..##."
        ROW "..####.."
        ROW "...##..."
        ROW "..####.."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_LY
        ROW "........"
        ROW "........"
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW ".....##."
        ROW ".#####.."
.endmacro
.macro  GL_LZ
        ROW "........"
        ROW "........"
        ROW ".######."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_LBRACKET
        ROW "..####.."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_POUND
        ROW "...###.."
        ROW "..##.##."
        ROW "..##...."
        ROW ".#####.."
        ROW "..##...."
        ROW ".##...#."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_RBRACKET
        ROW "..####.."
        ROW "....##.."
        ROW "....##.."
        ROW "....##.."
        ROW "....##.."
        ROW "....##.."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_UPARROW
        ROW "...##..."
        ROW "..####.."
        ROW ".######."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_LEFTARROW
        ROW "........"
        ROW "..#....."
        ROW ".##....."
        ROW "########"
        ROW ".##....."
        ROW "..#....."
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_SPACE
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_EXCLAIM
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_QUOTE
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_HASH
        ROW ".##..##."
        ROW ".##..##."
        ROW "########"
        ROW ".##..##."
        ROW "########"
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_DOLLAR
        ROW "...##..."
        ROW "..#####."
        ROW ".##....."
        ROW "..####.."
        ROW ".....##."
        ROW ".#####.."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_PERCENT
        ROW ".##...##"
        ROW ".##..##."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".##..##."
        ROW "##...##."
        ROW "........"
.endmacro
.macro  GL_AMPERSAND
        ROW "..###..."
        ROW ".##.##.."
        ROW "..###..."
        ROW ".###...."
        ROW "##.##.##"
        ROW "##..##.."
        ROW ".###.##."
        ROW "........"
.endmacro
.macro  GL_APOSTROPHE
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_LPAREN
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW "..##...."
        ROW "..##...."
        ROW "...##..."
        ROW "....##.."
        ROW "........"
.endmacro
.macro  GL_RPAREN
        ROW "..##...."
        ROW "...##..."
        ROW "....##.."
        ROW "....##.."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW "........"
.endmacro
.macro  GL_STAR
        ROW "........"
        ROW ".##..##."
        ROW "..####.."
        ROW "########"
        ROW "..####.."
        ROW ".##..##."
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_PLUS
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW ".######."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_COMMA
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "..##...."
.endmacro
.macro  GL_MINUS
        ROW "........"
        ROW "........"
        ROW "........"
        ROW ".######."
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_PERIOD
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_SLASH
        ROW "........"
        ROW "......##"
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".##....."
        ROW "........"
.endmacro
.macro  GL_D0
        ROW "..####.."
        ROW ".##..##."
        ROW ".##.###."
        ROW ".######."
        ROW ".###.##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D1
        ROW "...##..."
        ROW "..###..."
        ROW ".####..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_D2
        ROW "..####.."
        ROW ".##..##."
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".######."
        ROW "........"
.endmacro
.macro  GL_D3
        ROW "..####.."
        ROW ".##..##."
        ROW ".....##."
        ROW "...###.."
        ROW ".....##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D4
        ROW "....##.."
        ROW "...###.."
        ROW "..####.."
        ROW ".##.##.."
        ROW ".######."
        ROW "....##.."
        ROW "....##.."
        ROW "........"
.endmacro
.macro  GL_D5
        ROW ".######."
        ROW ".##....."
        ROW ".#####.."
        ROW ".....##."
        ROW ".....##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D6
        ROW "..####.."
        ROW ".##....."
        ROW ".##....."
        ROW ".#####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D7
        ROW ".######."
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_D8
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_D9
        ROW "..####.."
        ROW ".##..##."
        ROW ".##..##."
        ROW "..#####."
        ROW ".....##."
        ROW "....##.."
        ROW "..###..."
        ROW "........"
.endmacro
.macro  GL_COLON
        ROW "........"
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_SEMICOLON
        ROW "........"
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "........"
        ROW "...##..."
        ROW "...##..."
        ROW "..##...."
.endmacro
.macro  GL_LESS
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW ".##....."
        ROW "..##...."
        ROW "...##..."
        ROW "....##.."
        ROW "........"
.endmacro
.macro  GL_EQUALS
        ROW "........"
        ROW "........"
        ROW ".######."
        ROW "........"
        ROW ".######."
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_GREATER
        ROW "..##...."
        ROW "...##..."
        ROW "....##.."
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "..##...."
        ROW "........"
.endmacro
.macro  GL_QUESTION
        ROW "..####.."
        ROW ".##..##."
        ROW ".....##."
        ROW "....##.."
        ROW "...##..."
        ROW "........"
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_HLINE
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_SPADE
        ROW "...##..."
        ROW "..####.."
        ROW ".######."
        ROW "########"
        ROW "########"
        ROW "...##..."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_VLINE
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_HLINE1
        ROW "........"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_HLINE2
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_HLINE5
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_HLINE6
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "........"
.endmacro
.macro  GL_VLINE2
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
        ROW "..#....."
.endmacro
.macro  GL_VLINE5
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
        ROW ".....#.."
.endmacro
.macro  GL_ARC_LD
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "####...."
        ROW "#####..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_ARC_UR
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...#####"
        ROW "....####"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_ARC_UL
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "#####..."
        ROW "####...."
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_EDGE_LB
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "########"
        ROW "########"
.endmacro
.macro  GL_DIAG_DOWN
        ROW "##......"
        ROW "###....."
        ROW ".###...."
        ROW "..###..."
        ROW "...###.."
        ROW "....###."
        ROW ".....###"
        ROW "......##"
.endmacro
.macro  GL_DIAG_UP
        ROW "......##"
        ROW ".....###"
        ROW "....###."
        ROW "...###.."
        ROW "..###..."
        ROW ".###...."
        ROW "###....."
        ROW "##......"
.endmacro
.macro  GL_EDGE_LT
        ROW "########"
        ROW "########"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
.endmacro
.macro  GL_EDGE_RT
        ROW "########"
        ROW "########"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
.endmacro
.macro  GL_DISC
        ROW "........"
        ROW "..####.."
        ROW ".######."
        ROW ".######."
        ROW ".######."
        ROW ".######."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_HLINE4
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_HEART
        ROW ".##..##."
        ROW "########"
        ROW "########"
        ROW "########"
        ROW ".######."
        ROW "..####.."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_VLINE1
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
        ROW ".#......"
.endmacro
.macro  GL_ARC_RD
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "....####"
        ROW "...#####"
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_CROSS_X
        ROW "##....##"
        ROW "###..###"
        ROW ".######."
        ROW "..####.."
        ROW "..####.."
        ROW ".######."
        ROW "###..###"
        ROW "##....##"
.endmacro
.macro  GL_RING
        ROW "........"
        ROW "..####.."
        ROW ".##..##."
        ROW ".#....#."
        ROW ".#....#."
        ROW ".##..##."
        ROW "..####.."
        ROW "........"
.endmacro
.macro  GL_CLUB
        ROW "...##..."
        ROW "..####.."
        ROW "..####.."
        ROW "##.##.##"
        ROW "########"
        ROW "##.##.##"
        ROW "...##..."
        ROW "..####.."
.endmacro
.macro  GL_VLINE6
        ROW "......#."
        ROW "......#."
        ROW "......#."
        ROW "......#."
        ROW "......#."
        ROW "......#."
        ROW "......#."
        ROW "......#."
.endmacro
.macro  GL_DIAMOND
        ROW "...##..."
        ROW "..####.."
        ROW ".######."
        ROW "########"
        ROW ".######."
        ROW "..####.."
        ROW "...##..."
        ROW "........"
.endmacro
.macro  GL_CROSS
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "########"
        ROW "########"
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_HALFCHECK_L
        ROW "#.#....."
        ROW ".#.#...."
        ROW "#.#....."
        ROW ".#.#...."
        ROW "#.#....."
        ROW ".#.#...."
        ROW "#.#....."
        ROW ".#.#...."
.endmacro
.macro  GL_PI
        ROW "........"
        ROW "........"
        ROW "########"
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW ".##..##."
        ROW "........"
.endmacro
.macro  GL_TRI_UR
        ROW "########"
        ROW ".#######"
        ROW "..######"
        ROW "...#####"
        ROW "....####"
        ROW ".....###"
        ROW "......##"
        ROW ".......#"
.endmacro
.macro  GL_HALF_L
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
.endmacro
.macro  GL_HALF_B
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "########"
        ROW "########"
        ROW "########"
.endmacro
.macro  GL_LINE_T
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_LINE_B
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
.endmacro
.macro  GL_LINE_L
        ROW "#......."
        ROW "#......."
        ROW "#......."
        ROW "#......."
        ROW "#......."
        ROW "#......."
        ROW "#......."
        ROW "#......."
.endmacro
.macro  GL_CHECK
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
.endmacro
.macro  GL_LINE_R
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
        ROW ".......#"
.endmacro
.macro  GL_CHECK_B
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
.endmacro
.macro  GL_TRI_UL
        ROW "########"
        ROW "#######."
        ROW "######.."
        ROW "#####..."
        ROW "####...."
        ROW "###....."
        ROW "##......"
        ROW "#......."
.endmacro
.macro  GL_BAR_R2
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
.endmacro
.macro  GL_TEE_R
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...#####"
        ROW "...#####"
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_QUAD_BR
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "....####"
        ROW "....####"
        ROW "....####"
        ROW "....####"
.endmacro
.macro  GL_CORNER_UR
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "...#####"
        ROW "...#####"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_CORNER_LD
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "#####..."
        ROW "#####..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_BAR_B2
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "########"
.endmacro
.macro  GL_CORNER_RD
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "...#####"
        ROW "...#####"
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_TEE_U
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "########"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_TEE_D
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "########"
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_TEE_L
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "#####..."
        ROW "#####..."
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
.endmacro
.macro  GL_BAR_L2
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
        ROW "##......"
.endmacro
.macro  GL_BAR_L3
        ROW "###....."
        ROW "###....."
        ROW "###....."
        ROW "###....."
        ROW "###....."
        ROW "###....."
        ROW "###....."
        ROW "###....."
.endmacro
.macro  GL_BAR_R3
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
        ROW ".....###"
.endmacro
.macro  GL_BAR_T2
        ROW "########"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_BAR_T3
        ROW "########"
        ROW "########"
        ROW "########"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_BAR_B3
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "########"
        ROW "########"
        ROW "########"
.endmacro
.macro  GL_EDGE_RB
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "......##"
        ROW "########"
        ROW "########"
.endmacro
.macro  GL_TICK
        ROW "........"
        ROW "......##"
        ROW ".....##."
        ROW "##..##.."
        ROW ".####..."
        ROW "..##...."
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_QUAD_BL
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
.endmacro
.macro  GL_QUAD_TR
        ROW "....####"
        ROW "....####"
        ROW "....####"
        ROW "....####"
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_CORNER_UL
        ROW "...##..."
        ROW "...##..."
        ROW "...##..."
        ROW "#####..."
        ROW "#####..."
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_QUAD_TL
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "........"
        ROW "........"
        ROW "........"
        ROW "........"
.endmacro
.macro  GL_QUAD_DIAG
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "####...."
        ROW "....####"
        ROW "....####"
        ROW "....####"
        ROW "....####"
.endmacro
.macro  GL_CHECK2
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
        ROW ".#.#.#.#"
        ROW "#.#.#.#."
.endmacro
.macro  GL_STRIPES
        ROW "##..##.."
        ROW ".##..##."
        ROW "..##..##"
        ROW "#..##..#"
        ROW "##..##.."
        ROW ".##..##."
        ROW "..##..##"
        ROW "#..##..#"
.endmacro

; Screen codes 0-127 of the first set.
.macro  SET_UPPER
        GL_AT
        GL_A
        GL_B
        GL_C
        GL_D
        GL_E
        GL_F
        GL_G
        GL_H
        GL_I
        GL_J
        GL_K
        GL_L
        GL_M
        GL_N
        GL_O
        GL_P
        GL_Q
        GL_R
        GL_S
        GL_T
        GL_U
        GL_V
        GL_W
        GL_X
        GL_Y
        GL_Z
        GL_LBRACKET
        GL_POUND
        GL_RBRACKET
        GL_UPARROW
        GL_LEFTARROW
        GL_SPACE
        GL_EXCLAIM
        GL_QUOTE
        GL_HASH
        GL_DOLLAR
        GL_PERCENT
        GL_AMPERSAND
        GL_APOSTROPHE
        GL_LPAREN
        GL_RPAREN
        GL_STAR
        GL_PLUS
        GL_COMMA
        GL_MINUS
        GL_PERIOD
        GL_SLASH
        GL_D0
        GL_D1
        GL_D2
        GL_D3
        GL_D4
        GL_D5
        GL_D6
        GL_D7
        GL_D8
        GL_D9
        GL_COLON
        GL_SEMICOLON
        GL_LESS
        GL_EQUALS
        GL_GREATER
        GL_QUESTION
        GL_HLINE
        GL_SPADE
        GL_VLINE
        GL_HLINE2
        GL_HLINE1
        GL_HLINE5
        GL_HLINE4
        GL_VLINE2
        GL_VLINE5
        GL_ARC_LD
        GL_ARC_UR
        GL_ARC_UL
        GL_EDGE_LB
        GL_DIAG_DOWN
        GL_DIAG_UP
        GL_EDGE_LT
        GL_EDGE_RT
        GL_DISC
        GL_HLINE6
        GL_HEART
        GL_VLINE1
        GL_ARC_RD
        GL_CROSS_X
        GL_RING
        GL_CLUB
        GL_VLINE6
        GL_DIAMOND
        GL_CROSS
        GL_HALFCHECK_L
        GL_VLINE
        GL_PI
        GL_TRI_UR
        GL_SPACE
        GL_HALF_L
        GL_HALF_B
        GL_LINE_T
        GL_LINE_B
        GL_LINE_L
        GL_CHECK
        GL_LINE_R
        GL_CHECK_B
        GL_TRI_UL
        GL_BAR_R2
        GL_TEE_R
        GL_QUAD_BR
        GL_CORNER_UR
        GL_CORNER_LD
        GL_BAR_B2
        GL_CORNER_RD
        GL_TEE_U
        GL_TEE_D
        GL_TEE_L
        GL_BAR_L2
        GL_BAR_L3
        GL_BAR_R3
        GL_BAR_T2
        GL_BAR_T3
        GL_BAR_B3
        GL_EDGE_RB
        GL_QUAD_BL
        GL_QUAD_TR
        GL_CORNER_UL
        GL_QUAD_TL
        GL_QUAD_DIAG
.endmacro

; Screen codes 0-127 of the second set.
.macro  SET_LOWER
        GL_AT
        GL_LA
        GL_LB
        GL_LC
        GL_LD
        GL_LE
        GL_LF
        GL_LG
        GL_LH
        GL_LI
        GL_LJ
        GL_LK
        GL_LL
        GL_LM
        GL_LN
        GL_LO
        GL_LP
        GL_LQ
        GL_LR
        GL_LS
        GL_LT
        GL_LU
        GL_LV
        GL_LW
        GL_LX
        GL_LY
        GL_LZ
        GL_LBRACKET
        GL_POUND
        GL_RBRACKET
        GL_UPARROW
        GL_LEFTARROW
        GL_SPACE
        GL_EXCLAIM
        GL_QUOTE
        GL_HASH
        GL_DOLLAR
        GL_PERCENT
        GL_AMPERSAND
        GL_APOSTROPHE
        GL_LPAREN
        GL_RPAREN
        GL_STAR
        GL_PLUS
        GL_COMMA
        GL_MINUS
        GL_PERIOD
        GL_SLASH
        GL_D0
        GL_D1
        GL_D2
        GL_D3
        GL_D4
        GL_D5
        GL_D6
        GL_D7
        GL_D8
        GL_D9
        GL_COLON
        GL_SEMICOLON
        GL_LESS
        GL_EQUALS
        GL_GREATER
        GL_QUESTION
        GL_HLINE
        GL_A
        GL_B
        GL_C
        GL_D
        GL_E
        GL_F
        GL_G
        GL_H
        GL_I
        GL_J
        GL_K
        GL_L
        GL_M
        GL_N
        GL_O
        GL_P
        GL_Q
        GL_R
        GL_S
        GL_T
        GL_U
        GL_V
        GL_W
        GL_X
        GL_Y
        GL_Z
        GL_CROSS
        GL_HALFCHECK_L
        GL_VLINE
        GL_CHECK2
        GL_STRIPES
        GL_SPACE
        GL_HALF_L
        GL_HALF_B
        GL_LINE_T
        GL_LINE_B
        GL_LINE_L
        GL_CHECK
        GL_LINE_R
        GL_CHECK_B
        GL_TRI_UL
        GL_BAR_R2
        GL_TEE_R
        GL_QUAD_BR
        GL_CORNER_UR
        GL_CORNER_LD
        GL_BAR_B2
        GL_CORNER_RD
        GL_TEE_U
        GL_TEE_D
        GL_TEE_L
        GL_BAR_L2
        GL_BAR_L3
        GL_BAR_R3
        GL_BAR_T2
        GL_BAR_T3
        GL_BAR_B3
        GL_TICK
        GL_QUAD_BL
        GL_QUAD_TR
        GL_CORNER_UL
        GL_QUAD_TL
        GL_QUAD_DIAG
.endmacro

        SET_UPPER               ; $000: upper case and graphics
INVERT  .set $FF
        SET_UPPER               ; $400: the same reversed
INVERT  .set 0
        SET_LOWER               ; $800: lower and upper case
INVERT  .set $FF
        SET_LOWER               ; $C00: the same reversed
