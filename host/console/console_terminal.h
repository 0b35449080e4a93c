// The virtual terminal the console program runs on: keyboard mode, keyboard LEDs,
// text or graphics display mode, virtual-terminal switching, terminal settings and the
// scan codes the keyboard sends. On a real console these are the kernel's ioctls and
// termios calls on standard input. The headless console answers the same calls from
// a record of its own and reads scan codes from a file or pipe, so everything above
// these calls runs the same code in both.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <cstdint>
#include <string>

// What the headless console's terminal holds, as the kernel would.
struct HeadlessTerminalState {
    int keyboard_mode;      // K_XLATE, K_RAW, ...
    int leds;               // LED_SCR | LED_NUM | LED_CAP as last set
    bool leds_show_flags;   // the LEDs follow the lock keys again (set with a value above 7)
    int display_mode;       // KD_TEXT or KD_GRAPHICS
    int switching;          // VT_AUTO or VT_PROCESS
    int release_signal, acquire_signal;
    int active;             // the terminal shown: 1 is ours
    int release_answer;     // the last VT_RELDISP argument, -1 none
    struct termios settings;
};
extern HeadlessTerminalState HeadlessTerminal;

// Opens the real console (standard input, which must be a virtual terminal) or the
// headless one with scan codes from `keys_path` (null or empty: no keys). False with
// a one-line reason in `error`.
bool terminal_open_console(std::string& error);
bool terminal_open_headless(const char* keys_path, std::string& error);
void terminal_close();
bool terminal_is_headless();

// The number of our virtual terminal (1..63), or 0 when it cannot be told.
int terminal_number();

// The ioctl `request` on the terminal: 0, or -1 with errno. Async-signal-safe.
int terminal_ioctl(unsigned long request, unsigned long argument);
// The terminal settings; setting them discards input not yet read. Async-signal-safe.
int terminal_get_settings(struct termios* settings);
int terminal_set_settings(const struct termios* settings);

// The scan-code bytes that have arrived, at most `size`; never waits. 0 when none.
ssize_t terminal_read_keys(uint8_t* buffer, size_t size);
// Reads one character of a line typed on the terminal in line mode (the pause and its
// "Come back..."): the character, or -1 at the end of input or on an error (errno
// EINTR when a signal interrupted the wait).
int terminal_read_line_char();
