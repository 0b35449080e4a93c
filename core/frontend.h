// The small interface through which the machine reaches a front end (X11, console,
// headless). The core never includes a front end's own headers.
#pragma once

#include <cstdint>

// Which border rows a front end must rewrite (see the frame output).
enum class RowZone : uint8_t {
    Band,   // display rows and the border rows of the 24-row/38-column phases: always written
    Outer,  // border rows of the plain border phases: rewritten only when their colour changed
    Open,   // rows of an opened upper or lower border: always written, forget the cached colour
};

struct FrontEnd {
    // Exit code paths and a few messages differ between the programs.
    bool reports_halt_opcodes;  // "Illegal instruction ..." before a halt-opcode reset
    bool reports_drive_errors;  // "1541 Error: %s" on standard output
    // Start-up asks for the console's ports (VGA registers, game port) besides the I/O
    // privilege level, and keeps set-user-ID rights until its display is set up.
    bool console_io;

    // Start-up and shut-down steps; each close/restore is harmless when never opened.
    void (*display_open)(int argc, char** argv, const char* geometry);
    void (*display_close)();
    void (*keyboard_init)();
    void (*keyboard_restore)();

    // Rows of the emulated screen. `pixels` points at the 320 picture pixels as shown
    // (LineBuffer already shifted by xscroll); `border` is the border pixel byte.
    void (*emit_border_line)(int raster_line, uint8_t border, RowZone zone);
    void (*emit_picture_line)(int raster_line, const uint8_t* pixels, uint8_t border, RowZone zone);
    // A row of the hardware-exact VIC, borders included: `pixels` holds the 336 pixel
    // bytes from 8 pixels left of the display window to 8 right of it (X 16 to 351).
    void (*emit_whole_line)(int raster_line, const uint8_t* pixels, RowZone zone);
    void (*rewind_output)();

    // Once per frame: host input (keyboard poll), after the sound's frame work. The
    // library text is typed right after it, for every front end alike.
    void (*frame_input)();
    // The library text has been typed: keys the user holds count again (null: nothing).
    void (*typing_done)();
    // At each update point: show the picture (null when the display is written directly).
    void (*update_window)();
    // The border around the picture, when the front end shows it separately (null otherwise).
    void (*set_border_colour)(int colour);
    // White-on-black Character ROM text over the top of the screen; x, y in pixels.
    void (*draw_text)(int x, int y, const char* text);
    // The drive indicator, drawn with fill colour 2 when lit, else 0.
    void (*draw_led)(bool lit);
    // Keyboard LEDs after the hotkeys and at machine reset (flags as the X11 front end's).
    void (*set_leds)(int flags);

    // The monitor takes the terminal and gives it back.
    void (*monitor_enter)();
    void (*monitor_leave)();

    // Machine reset: forget what the front end remembers of the picture it shows.
    void (*reset_output)();

    // Async-signal-safe: puts keyboard mode, LEDs, terminal settings, KD_TEXT and VT
    // mode back with ioctl/tcsetattr/write only (the crash path). Null: nothing to do.
    void (*emergency_restore)();
};

extern const FrontEnd* Front;

// A front end whose every operation does nothing (start-up default and tests).
extern const FrontEnd NullFrontEnd;
