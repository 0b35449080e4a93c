; The eight sprite variants over standard bitmap.
MODE_D011 = $3B
MODE_D016 = $08
        .include "vic_sprite_modes.inc"
