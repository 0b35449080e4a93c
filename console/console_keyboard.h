// The console keyboard: scan codes of the PC keyboard read in raw mode from the
// terminal, decoded into key numbers and turned into the machine's keyboard matrix,
// the keypad joystick and the hotkeys; the keyboard LEDs; the typing of the library
// text; and the keyboard and terminal given back in their old state whenever the
// terminal is (monitor, pause, another console, the end).
#pragma once

#include <cstdint>

// Key numbers: the low seven bits of a set 1 scan code, and these for the keys sent
// after a prefix byte.
enum ConsoleKey : uint8_t {
    PCKEY_ESCAPE = 1,
    PCKEY_LEFT_CTRL = 29,
    PCKEY_LEFT_SHIFT = 42,
    PCKEY_RIGHT_SHIFT = 54,
    PCKEY_LEFT_ALT = 56,
    PCKEY_F1 = 59,
    PCKEY_F10 = 68,
    PCKEY_NUM_LOCK = 69,
    PCKEY_KP_5 = 76,
    PCKEY_F11 = 87,
    PCKEY_F12 = 88,
    PCKEY_HOME = 89,
    PCKEY_UP = 90,
    PCKEY_PAGE_UP = 91,
    PCKEY_LEFT = 92,
    PCKEY_RIGHT = 94,
    PCKEY_END = 95,
    PCKEY_DOWN = 96,
    PCKEY_PAGE_DOWN = 97,
    PCKEY_INSERT = 98,
    PCKEY_DELETE = 99,
    PCKEY_KP_ENTER = 100,
    PCKEY_RIGHT_CTRL = 101,
    PCKEY_PAUSE = 102,
    PCKEY_PRINT_SCREEN = 103,
    PCKEY_KP_DIVIDE = 104,
    PCKEY_RIGHT_ALT = 105,
    PCKEY_BREAK = 106,
};

// The keyboard is in raw mode.
extern bool KeyboardRaw;

void console_keyboard_init();
void console_keyboard_restore();
// The terminal given back (line mode) and taken again (raw mode).
void console_keyboard_line_mode();
void console_keyboard_raw_mode();
// Shows the keypad's joystick 2 (Num Lock), autofire (Scroll Lock) and every frame
// emulated (Caps Lock) on the LEDs, while the keyboard is raw.
void console_keyboard_set_leds();
int console_led_value();
// Once per frame: a console switch asked for, the scan codes that have arrived and
// autofire.
void console_keyboard_poll();
// The library text has been typed: the keys the user holds are pressed again.
void console_typing_done();

// A key number pressed or released, after the decoding (and held-key bookkeeping).
void console_key_event(int key, bool pressed);
bool console_key_held(int key);

// The pause: the terminal in text mode says "Come back..." and waits for a line.
void hotkey_pause();

// Keyboard mode, LEDs and terminal settings back, with system calls alone.
void console_keyboard_emergency_restore();
