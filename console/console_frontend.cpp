/*
 * Fills the console's FrontEnd table, pointing each hook at the console display, keyboard and
 * output code. The monitor hooks hand the terminal over and back in mirrored order: keyboard to
 * line mode and then text, graphics and then raw keyboard.
 */
#include "console/console_frontend.h"

#include "console/console_display.h"
#include "console/console_keyboard.h"
#include "console/console_output.h"

namespace {

void monitor_takes_terminal()
{
    console_keyboard_line_mode();
    console_text_mode();
}

void monitor_gives_terminal_back()
{
    console_graphics_mode();
    // Raw mode also forgets pending scan codes, releases the matrix and the keypad joystick, so
    // keys held during the monitor don't stay pressed.
    console_keyboard_raw_mode();
}

void emergency_restore()
{
    // Returns at once when the keyboard is not raw.
    console_keyboard_emergency_restore();
    console_display_emergency_restore();
}

}  // namespace

// With reports_halt_opcodes false, a halt opcode resets the machine without printing. set_leds
// ignores its argument because console_keyboard_set_leds works out the LED value from the
// keyboard's own state.
const FrontEnd ConsoleFrontEnd = {
    .reports_halt_opcodes = false,
    .reports_drive_errors = false,
    .console_io = true,
    .display_open = console_display_init,
    .display_close = console_display_close,
    .keyboard_init = console_keyboard_init,
    .keyboard_restore = console_keyboard_restore,
    .emit_border_line = console_emit_border_line,
    .emit_picture_line = console_emit_picture_line,
    .emit_whole_line = console_emit_whole_line,
    .rewind_output = console_rewind_output,
    .frame_input = console_keyboard_poll,
    .typing_done = console_typing_done,
    .update_window = console_present,
    .set_border_colour = set_border_colour,
    .draw_text = console_draw_text,
    .draw_led = console_draw_led,
    .set_leds = [](int) { console_keyboard_set_leds(); },
    .monitor_enter = monitor_takes_terminal,
    .monitor_leave = monitor_gives_terminal_back,
    .reset_output = [] {},
    .emergency_restore = emergency_restore,
};
