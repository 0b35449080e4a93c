// Run-time controls shared by the front ends; each shows its result for 50 frames.
#pragma once

void hotkey_fetch_step(bool up);
void hotkey_fetch_add_step(bool up);
void hotkey_sound_toggle();
void hotkey_monitor();
// Ctrl+F12: a snapshot at the next instruction boundary (see app/snapshot.h).
void hotkey_snapshot();
void hotkey_joystick_swap();
// The keypad drives joystick `number` (1 or 2), as if swapped to it.
void hotkey_joystick_select(int number);
// `fire_key_held`: the front end's fire key is down, so switching autofire off
// releases the fire bit it may have left cleared.
void hotkey_autofire_toggle(bool fire_key_held);
void hotkey_emulate_ratio_step();
void hotkey_update_ratio_step();
void hotkey_nmi();
void hotkey_reset();
[[noreturn]] void hotkey_quit();
