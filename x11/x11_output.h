// The VIC's rows written into FrameImage, the border-row cache and the drive indicator.
#pragma once

#include <cstdint>

#include "core/frontend.h"

// Per raster line: the border pixel byte the image row was last filled with, or $FF
// when the row may hold something else.
extern uint8_t BorderCache[312];

void x11_emit_border_line(int raster_line, uint8_t border, RowZone zone);
void x11_emit_picture_line(int raster_line, const uint8_t* pixels, uint8_t border, RowZone zone);
void x11_emit_whole_line(int raster_line, const uint8_t* pixels, RowZone zone);
void x11_draw_led(bool lit);
// Machine reset: every row is rewritten by the next frame.
void x11_output_reset();
// Image rows drawn over by something other than the VIC (text, indicator).
void x11_output_forget_rows(int first_row, int count);
