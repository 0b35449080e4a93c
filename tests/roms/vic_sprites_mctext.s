; The eight sprite variants over multicolour text.
MODE_D011 = $1B
MODE_D016 = $18
        .include "vic_sprite_modes.inc"
