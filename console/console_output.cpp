#include "console/console_output.h"

#include <cstring>

#include "chips/vic/frame_output.h"
#include "host/console/console_graphics.h"

int OutputCursor = OUTPUT_TOP;

namespace {

constexpr int LAST_ROW_START = GRAPHICS_BANKS * GRAPHICS_BANK_BYTES - GRAPHICS_ROW_BYTES;
constexpr int LED_X = 144, LED_Y = 193;

// The row at OutputCursor, and its number. A row starts at byte 152 of its 1024 and is
// 336 long, so it never crosses into the next 64 KiB bank: one bank selection per row.
inline uint8_t* next_row(int& number)
{
    if (OutputCursor > LAST_ROW_START) return nullptr;
    graphics_set_page(OutputCursor >> 16);
    uint8_t* row = GraphicsWindow + (OutputCursor & 0xFFFF);
    number = OutputCursor / GRAPHICS_ROW_BYTES;
    OutputCursor += GRAPHICS_ROW_BYTES;
    return row;
}

// All `count` bytes at `at` are `value` (each equal to the next, the first to value).
inline bool filled_with(const uint8_t* at, int count, uint8_t value)
{
    return at[0] == value && memcmp(at, at + 1, size_t(count - 1)) == 0;
}

// The 8 border bytes at each side of a picture row are `value`.
inline bool edges_are(const uint8_t* row, uint8_t value)
{
    uint64_t left, right;
    memcpy(&left, row, 8);
    memcpy(&right, row + 328, 8);
    const uint64_t all = value * 0x0101010101010101ull;
    return left == all && right == all;
}

}  // namespace

// A row that shows what it showed before is not written again, so the screen is
// brought only the rows that changed.
void console_emit_border_line(int, uint8_t border, RowZone)
{
    int number;
    uint8_t* row = next_row(number);
    if (!row || filled_with(row, OUTPUT_ROW_BYTES, border)) return;
    memset(row, border, OUTPUT_ROW_BYTES);
    graphics_row_changed(number);
}

void console_emit_picture_line(int, const uint8_t* pixels, uint8_t border, RowZone)
{
    int number;
    uint8_t* row = next_row(number);
    if (!row) return;
    if (edges_are(row, border) && memcmp(row + 8, pixels, 320) == 0) return;
    memset(row, border, 8);
    memcpy(row + 8, pixels, 320);
    memset(row + 328, border, 8);
    graphics_row_changed(number);
}

void console_emit_whole_line(int, const uint8_t* pixels, RowZone)
{
    int number;
    uint8_t* row = next_row(number);
    if (!row || memcmp(row, pixels, OUTPUT_ROW_BYTES) == 0) return;
    memcpy(row, pixels, OUTPUT_ROW_BYTES);
    graphics_row_changed(number);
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
        graphics_row_changed(LED_Y + r);
    }
}
