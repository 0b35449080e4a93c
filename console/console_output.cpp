#include "console/console_output.h"

#include <cstring>

#include "chips/vic/frame_output.h"
#include "host/console/console_graphics.h"

int OutputCursor = OUTPUT_TOP;

namespace {

constexpr int LAST_ROW_START = GRAPHICS_BANKS * GRAPHICS_BANK_BYTES - GRAPHICS_ROW_BYTES;
constexpr int LED_X = 144, LED_Y = 193;

// The row at OutputCursor. A row starts at byte 152 of its 1024 and is 336 long, so it
// never crosses into the next 64 KiB bank: one bank selection per row.
inline uint8_t* next_row()
{
    if (OutputCursor > LAST_ROW_START) return nullptr;
    graphics_set_page(OutputCursor >> 16);
    uint8_t* row = GraphicsWindow + (OutputCursor & 0xFFFF);
    OutputCursor += GRAPHICS_ROW_BYTES;
    return row;
}

}  // namespace

void console_emit_border_line(int, uint8_t border, RowZone)
{
    if (uint8_t* row = next_row()) memset(row, border, OUTPUT_ROW_BYTES);
}

void console_emit_picture_line(int, const uint8_t* pixels, uint8_t border, RowZone)
{
    uint8_t* row = next_row();
    if (!row) return;
    memset(row, border, 8);
    memcpy(row + 8, pixels, 320);
    memset(row + 328, border, 8);
}

void console_rewind_output() { OutputCursor = OUTPUT_TOP; }

void console_draw_led(bool lit)
{
    const uint8_t fill = lit ? 2 : 0;
    for (int r = 0; r < 8; r++) {
        int offset = (LED_Y + r) * GRAPHICS_ROW_BYTES + LED_X;
        graphics_set_page(offset >> 16);
        uint8_t* row = GraphicsWindow + (offset & 0xFFFF);
        for (int k = 0; k < 8; k++) {
            if (DriveIndicatorShape[r][k] == 'k') row[k] = 0;
            if (DriveIndicatorShape[r][k] == 'f') row[k] = fill;
        }
    }
}
