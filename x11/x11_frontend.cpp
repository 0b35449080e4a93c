/*
 * Gathers the X11 display, keyboard and image-output functions into one FrontEnd table, which
 * reports halt opcodes and drive errors and uses no console I/O.
 */
#include "x11/x11_frontend.h"

#include "x11/x11_display.h"
#include "x11/x11_keyboard.h"
#include "x11/x11_output.h"

// Rewinding output and leaving the monitor do nothing; entering the monitor only turns the
// server's auto-repeat back on, and set_border_colour and emergency_restore are left null.
const FrontEnd X11FrontEnd = {
    .reports_halt_opcodes = true,
    .reports_drive_errors = true,
    .console_io = false,
    .display_open = x11_open_display,
    .display_close = x11_close_display,
    .keyboard_init = x11_keyboard_init,
    .keyboard_restore = x11_keyboard_restore,
    .emit_border_line = x11_emit_border_line,
    .emit_picture_line = x11_emit_picture_line,
    .emit_whole_line = x11_emit_whole_line,
    .rewind_output = [] {},
    .frame_input = x11_frame_input,
    .typing_done = x11_typing_done,
    .update_window = x11_update_window,
    .set_border_colour = nullptr,
    .draw_text = x11_draw_text,
    .draw_led = x11_draw_led,
    .set_leds = x11_set_leds,
    .monitor_enter = x11_repeat_on,
    .monitor_leave = [] {},
    .reset_output = x11_output_reset,
    .emergency_restore = nullptr,
};
