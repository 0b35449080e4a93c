// Key events of the X server: the keyboard matrix, the keypad joystick, hotkeys, the
// window's events, keyboard LEDs and auto-repeat.
//
// The key table is in the key codes of a PC keyboard under the classic PC server
// layout (key code = scan code + 8 for the main block). Other servers number their
// keys differently, so x11_keyboard_init translates the server's key codes into that
// layout by each key's keysym.
#pragma once

#include <cstdint>

// Held keys in PC key codes: bit k of byte k / 8.
extern uint8_t XKeyState[32];

void x11_keyboard_init();
void x11_keyboard_restore();
void x11_set_leds(int flags);
void x11_repeat_on();
void x11_frame_input();
void x11_poll_events();
// One key event of the server: translated, then passed on as a PC key.
void x11_server_key_event(bool pressed, unsigned server_keycode, unsigned state);
// One transition of the PC key `keycode`.
void x11_key_event(bool pressed, int keycode);
// The library text has been typed: the keys the user holds are pressed again.
void x11_typing_done();

// The PC key code a server key acts as, given the event's modifier state (Alt turns
// Print into SysRq, Control turns Pause into Break, as on the PC keyboard). 0: none.
int x11_translate_key(int server_keycode, unsigned state);
// Builds the translation from the server's keyboard mapping: `keysyms` holds
// `per_code` keysyms for each key code from `min_code` to `max_code`.
void x11_build_key_translation(int min_code, int max_code, const unsigned long* keysyms, int per_code);
// Whether the Num Lock key reports a press and a release at every stroke on this
// server (the keyboard extension) rather than being a locking key; each stroke then
// acts as a press or a release in turn (see x11_server_key_event).
extern bool NumLockStrokes;
