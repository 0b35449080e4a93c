; The eight sprite variants over the invalid mode ECM + BMM (black).
MODE_D011 = $7B
MODE_D016 = $08
        .include "vic_sprite_modes.inc"
