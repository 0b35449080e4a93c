/*
 * Supplies a front end whose entries all do nothing and makes it the default target of Front, so
 * the core can call through Front before any real front end is set; the three nullable entries
 * stay null, which the interface reads as nothing to do.
 */
#include "core/frontend.h"

namespace {

// One empty stub per function-pointer signature that FrontEnd uses.
void nothing() {}
void nothing_open(int, char**, const char*) {}
void nothing_border(int, uint8_t, RowZone) {}
void nothing_picture(int, const uint8_t*, uint8_t, RowZone) {}
void nothing_whole(int, const uint8_t*, RowZone) {}
void nothing_text(int, int, const char*) {}
void nothing_led(bool) {}
void nothing_int(int) {}

}  // namespace

const FrontEnd NullFrontEnd = {
    .reports_halt_opcodes = false,
    .reports_drive_errors = false,
    .console_io = false,
    .display_open = nothing_open,
    .display_close = nothing,
    .keyboard_init = nothing,
    .keyboard_restore = nothing,
    .emit_border_line = nothing_border,
    .emit_picture_line = nothing_picture,
    .emit_whole_line = nothing_whole,
    .rewind_output = nothing,
    .frame_input = nothing,
    .typing_done = nullptr,
    .update_window = nothing,
    .set_border_colour = nullptr,
    .draw_text = nothing_text,
    .draw_led = nothing_led,
    .set_leds = nothing_int,
    .monitor_enter = nothing,
    .monitor_leave = nothing,
    .reset_output = nothing,
    .emergency_restore = nullptr,
};

// Stays the target of Front until start-up points it at a real front end.
const FrontEnd* Front = &NullFrontEnd;
