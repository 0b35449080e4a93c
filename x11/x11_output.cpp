#include "x11/x11_output.h"

#include <cstring>

#include "chips/vic/frame_output.h"
#include "x11/x11_display.h"

// All $FF from x11_open_display and every machine reset on.
uint8_t BorderCache[312];
static_assert(sizeof BorderCache == 312);

namespace {

// Sixteen pixels at a time: a pixel byte shows as X pixel value (byte & 15) + PixelBase.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
constexpr int PICTURE_VECTORS = 320 / 16;
static_assert(PICTURE_VECTORS % 4 == 0);

// A border pixel as an X pixel value.
inline uint8_t border_pixel(uint8_t border) { return uint8_t((border & 15) + PixelBase); }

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
    memset(row, border_pixel(border), FRAME_WIDTH);
}

void x11_emit_picture_line(int raster_line, const uint8_t* pixels, uint8_t border, RowZone zone)
{
    uint8_t* row = image_row(raster_line);
    if (!row || !row_needed(raster_line, border, zone)) return;
    uint8_t edge = border_pixel(border);
    memset(row, edge, 4);
    const Pixels16 base = Pixels16{} + PixelBase;
    auto convert = [&](int i) {
        Pixels16 v;
        memcpy(&v, pixels + 16 * i, 16);
        v = (v & 15) + base;
        memcpy(row + 4 + 16 * i, &v, 16);
    };
    for (int i = 0; i < PICTURE_VECTORS; i += 4) {
        convert(i);
        convert(i + 1);
        convert(i + 2);
        convert(i + 3);
    }
    memset(row + 4 + 320, edge, 4);
}

void x11_emit_whole_line(int raster_line, const uint8_t* pixels, RowZone zone)
{
    uint8_t* row = image_row(raster_line);
    if (!row || !row_needed(raster_line, 0xFF, zone)) return;
    // X 20 to 347: 4 pixels each side of the display window.
    pixels += 4;
    const Pixels16 base = Pixels16{} + PixelBase;
    int i = 0;
    for (; i + 16 <= FRAME_WIDTH; i += 16) {
        Pixels16 v;
        memcpy(&v, pixels + i, 16);
        v = (v & 15) + base;
        memcpy(row + i, &v, 16);
    }
    for (; i < FRAME_WIDTH; i++) row[i] = uint8_t((pixels[i] & 15) + PixelBase);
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
