; The eight sprite variants over extended colour text.
MODE_D011 = $5B
MODE_D016 = $08
        .include "vic_sprite_modes.inc"
