// The frame output into the console's video memory: each row of the emulated screen
// goes straight from the line buffer to its place, 1024 bytes below the one before.
#pragma once

#include <cstdint>

#include "core/frontend.h"

// Where the top row of the picture goes: x 152, y 108 of the 640 x 480 screen.
constexpr int OUTPUT_TOP = 108 * 1024 + 152;
constexpr int OUTPUT_ROW_BYTES = 336;  // 8 border, 320 picture, 8 border

// Linear offset of the next row in video memory.
extern int OutputCursor;

void console_emit_border_line(int raster_line, uint8_t border, RowZone zone);
void console_emit_picture_line(int raster_line, const uint8_t* pixels, uint8_t border, RowZone zone);
void console_emit_whole_line(int raster_line, const uint8_t* pixels, RowZone zone);
void console_rewind_output();
// The drive indicator at x 144-151, y 193-200, left of the picture.
void console_draw_led(bool lit);
