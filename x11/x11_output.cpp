#include "x11/x11_output.h"

#include <cstring>

#include "chips/vic/frame_output.h"
#include "x11/x11_display.h"

// All $FF from x11_open_display and every machine reset on.
uint8_t BorderCache[312];
static_assert(sizeof BorderCache == 312);

namespace {

constexpr int WORDS_PER_ROW = FRAME_WIDTH / 4;
constexpr int PICTURE_WORDS = 320 / 4;
constexpr uint32_t COLOUR_BITS = 0x0F0F0F0Fu;

// Four border pixels as X pixel values.
inline uint32_t border_word(uint8_t border) { return (border & 15) * 0x01010101u + PixelBase4; }

inline void store_word(uint8_t* at, uint32_t word) { memcpy(at, &word, 4); }

// The row of a raster line, or null beyond the image.
inline uint8_t* image_row(int raster_line)
{
    unsigned row = unsigned(raster_line - FRAME_FIRST_LINE);
    return row < unsigned(FRAME_HEIGHT) ? FrameImage + row * FRAME_WIDTH : nullptr;
}

// Whether a row must be written, with the bookkeeping of its zone: rows outside the
// middle band are copied to the window only on a full redraw, so a changed one asks
// for it; an unchanged plain border row is left as it is.
inline bool row_needed(int raster_line, uint8_t border, RowZone zone)
{
    switch (zone) {
    case RowZone::Band:
        return true;
    case RowZone::Outer:
        if (BorderCache[raster_line] == border) return false;
        BorderCache[raster_line] = border;
        RedrawAll = 1;
        return true;
    case RowZone::Open:
        BorderCache[raster_line] = 0xFF;
        RedrawAll = 1;
        return true;
    }
    return true;
}

}  // namespace

void x11_emit_border_line(int raster_line, uint8_t border, RowZone zone)
{
    uint8_t* row = image_row(raster_line);
    if (!row || !row_needed(raster_line, border, zone)) return;
    uint32_t word = border_word(border);
    for (int i = 0; i < WORDS_PER_ROW; i++) store_word(row + 4 * i, word);
}

void x11_emit_picture_line(int raster_line, const uint8_t* pixels, uint8_t border, RowZone zone)
{
    uint8_t* row = image_row(raster_line);
    if (!row || !row_needed(raster_line, border, zone)) return;
    uint32_t edge = border_word(border);
    store_word(row, edge);
    for (int i = 0; i < PICTURE_WORDS; i++) {
        uint32_t four;
        memcpy(&four, pixels + 4 * i, 4);
        store_word(row + 4 + 4 * i, (four & COLOUR_BITS) + PixelBase4);
    }
    store_word(row + 4 + 320, edge);
}

void x11_draw_led(bool lit)
{
    if (!FrameImage) return;
    const uint8_t fill = uint8_t(PixelBase + (lit ? 2 : 0));
    for (int r = 0; r < 8; r++) {
        uint8_t* row = FrameImage + (256 + r) * FRAME_WIDTH + 320;
        for (int k = 0; k < 8; k++) {
            if (DriveIndicatorShape[r][k] == 'k') row[k] = PixelBase;
            if (DriveIndicatorShape[r][k] == 'f') row[k] = fill;
        }
    }
    x11_output_forget_rows(256, 8);
    RedrawAll = 1;
}

void x11_output_reset() { memset(BorderCache, 0xFF, sizeof BorderCache); }

void x11_output_forget_rows(int first_row, int count)
{
    for (int row = first_row; row < first_row + count; row++) {
        int line = row + FRAME_FIRST_LINE;
        if (line >= 0 && line < int(sizeof BorderCache)) BorderCache[line] = 0xFF;
    }
}
