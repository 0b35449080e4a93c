; The eight sprite variants over multicolour bitmap.
MODE_D011 = $3B
MODE_D016 = $18
        .include "vic_sprite_modes.inc"
