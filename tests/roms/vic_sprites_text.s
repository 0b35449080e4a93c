; The eight sprite variants over standard text.
MODE_D011 = $1B
MODE_D016 = $08
        .include "vic_sprite_modes.inc"
