// Run-time controls shared by the front ends; each shows its result for 50 frames.
#pragma once

void hotkey_fetch_step(bool up);
void hotkey_fetch_add_step(bool up);
void hotkey_sound_toggle();
void hotkey_monitor();
void hotkey_joystick_swap();
void hotkey_autofire_toggle();
void hotkey_emulate_ratio_step();
void hotkey_update_ratio_step();
void hotkey_nmi();
void hotkey_reset();
[[noreturn]] void hotkey_quit();
