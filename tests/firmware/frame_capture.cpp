/*
 * Keeps the VIC's output in CapturedFrame through a front end that is NullFrontEnd with only its
 * border-line and picture-line handlers replaced. Each raster line becomes a frame row, and lines
 * outside the frame are dropped.
 */
#include "frame_capture.h"

#include "core/frontend.h"

Frame CapturedFrame;

namespace {

FrontEnd CaptureFront;

void capture_row(int line, const uint8_t* picture, uint8_t border)
{
    int row = line - FRAME_FIRST_LINE;
    if (row < 0 || row >= FRAME_HEIGHT) return;
    uint8_t* out = CapturedFrame.pixels.data() + row * FRAME_WIDTH;
    // The whole row is filled with the border colour first, then the 320 picture pixels go over x
    // 4-323, which leaves 4 border pixels on each side.
    for (int x = 0; x < FRAME_WIDTH; x++) out[x] = border & 15;
    if (picture)
        for (int x = 0; x < 320; x++) out[4 + x] = picture[x] & 15;
}

void capture_border(int line, uint8_t border, RowZone) { capture_row(line, nullptr, border); }
void capture_picture(int line, const uint8_t* pixels, uint8_t border, RowZone) { capture_row(line, pixels, border); }

}  // namespace

void frame_capture_install()
{
    // Starting from a copy of NullFrontEnd keeps its other handlers.
    CaptureFront = NullFrontEnd;
    CaptureFront.emit_border_line = capture_border;
    CaptureFront.emit_picture_line = capture_picture;
    Front = &CaptureFront;
}

uint32_t colour_rgb(int colour)
{
    static const uint32_t table[16] = {0x000000, 0xFFFFFF, 0x900000, 0x00C0C0, 0xC000C0, 0x009000,
                                       0x000090, 0xFFFF00, 0xFF6000, 0x804000, 0xFF0000, 0x404040,
                                       0x808080, 0x00FF00, 0x0080FF, 0xC0C0C0};
    return table[colour & 15];
}
