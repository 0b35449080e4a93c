// The console display: the graphics mode and its colour table, the border colour, text
// over the picture, the text console for the monitor and the pause, the switching
// between virtual consoles, and the console given back on every way out.
//
// ZUVCONSOLE chooses the screen: unset (or "framebuffer") the framebuffer device named
// by FRAMEBUFFER (default /dev/fb0) on the virtual console of standard input;
// "headless" or "headless:WIDTHxHEIGHTxDEPTH" a screen in memory (640x480x8 by
// default) with scan codes from the file or pipe ZUVCONSOLEKEYS, saved as a PNG file
// to ZUVCONSOLEPNG at the end and whenever the process receives SIGURG.
#pragma once

#include <csignal>

// The terminal shows the emulator's graphics.
extern bool GraphicsActive;

// Start-up: the screen, graphics mode, console switching, colours.
// Without a usable screen: a one-line message and exit status 1.
void console_display_init(int argc, char** argv, const char* geometry);
// Back to the text console: at the end, and for the monitor and the pause.
void console_display_restore();
// The end: the text console, the screen saved when asked for, the devices let go.
void console_display_close();
void console_text_mode();
// Back to the emulator's graphics after the monitor or the pause.
void console_graphics_mode();

void set_border_colour(int index);
// Character ROM text at x + 152, y of the screen, white on black.
void console_draw_text(int x, int y, const char* text);
// Shows the frame on the screen (at each update point), and saves it when asked to.
void console_present();

// A switch to another console, asked for by the kernel's release signal: carried out
// here on the emulation thread, which then stands still until the console is ours
// again or a quit signal arrives. Called once per frame by the keyboard poll.
void console_switch_service();
// Asks the kernel to show virtual console `number` (Ctrl+Alt+F1..F12).
void console_switch_to(int number);

// Console switching and graphics mode off, with system calls alone (the crash path).
void console_display_emergency_restore();

// The signal numbers of the release and acquire requests.
constexpr int CONSOLE_RELEASE_SIGNAL = SIGUSR1;
constexpr int CONSOLE_ACQUIRE_SIGNAL = SIGUSR2;
// Asks the headless console for a PNG of its screen.
constexpr int CONSOLE_SAVE_SIGNAL = SIGURG;
