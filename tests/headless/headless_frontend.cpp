#include "headless_frontend.h"

#include <cstdio>
#include <cstring>

#include "app/snapshot.h"
#include "app/startup.h"
#include "chips/vic/frame_output.h"
#include "png_frame.h"

uint8_t HeadlessFrame[HEADLESS_HEIGHT][HEADLESS_WIDTH];
HeadlessOptions Headless;

namespace {

// Incremented before the checks, so the first frame end is 1 and a snapshot_at of 0 never matches.
long FrameEnds = 0;
// Set by headless_frame_input and cleared by stop_if_pending before it quits, so the quit is made
// once.
bool StopPending = false;

uint8_t* row_of(int raster_line)
{
    int row = raster_line - HEADLESS_FIRST_LINE;
    if (row < 0 || row >= HEADLESS_HEIGHT) return nullptr;
    return HeadlessFrame[row];
}

// The frame limit is checked once the frame end's own drawing (message, indicator)
// is done: at its window update, or at the next call that comes after it.
void stop_if_pending()
{
    if (!StopPending) return;
    StopPending = false;
    quit_emulator(headless_finish());
}

void headless_border_line(int raster_line, uint8_t border, RowZone)
{
    stop_if_pending();
    if (uint8_t* row = row_of(raster_line)) memset(row, border, HEADLESS_WIDTH);
}

// 4 border pixels, the 320 pixels as shown, 4 border pixels.
void headless_picture_line(int raster_line, const uint8_t* pixels, uint8_t border, RowZone)
{
    stop_if_pending();
    uint8_t* row = row_of(raster_line);
    if (!row) return;
    memset(row, border, 4);
    // Columns 0-3 and 324-327 are border, 4-323 the picture: 328 bytes in all.
    memcpy(row + 4, pixels, 320);
    memset(row + 324, border, 4);
}

// X 20 to 347: 4 pixels each side of the display window.
void headless_whole_line(int raster_line, const uint8_t* pixels, RowZone)
{
    stop_if_pending();
    // Skips the line's first 4 bytes and copies 328, so the line passed must hold at least 332.
    if (uint8_t* row = row_of(raster_line)) memcpy(row, pixels + 4, HEADLESS_WIDTH);
}

void headless_rewind() { stop_if_pending(); }

void headless_frame_input()
{
    stop_if_pending();
    FrameEnds++;
    if (FrameEnds == Headless.snapshot_at) snapshot_request();
    // With --frames 3 the third frame end sets the flag; the stop comes at the next callback.
    if (Headless.frames > 0 && FrameEnds >= Headless.frames) StopPending = true;
}

void headless_update() { stop_if_pending(); }

// White-on-black Character ROM text, as the X11 front end draws it.
void headless_draw_text(int x, int y, const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++, x += 8) {
        // Checked per character: a text running past the right edge keeps the characters that fit,
        // prints the message and stops.
        if (x < 0 || y < 0 || x > HEADLESS_WIDTH - 8 || y > HEADLESS_HEIGHT - 8) {
            fputs("Give correct coordinates\n", stdout);
            return;
        }
        const uint8_t* glyph = frame_text_glyph(*p);
        // Pixel byte 1 (white in the PNG palette) where a glyph bit is set, 0 (black) elsewhere;
        // bit 7 of a glyph row is the leftmost pixel.
        for (int r = 0; r < 8; r++)
            for (int k = 0; k < 8; k++) HeadlessFrame[y + r][x + k] = (glyph[r] >> (7 - k)) & 1;
    }
}

// The drive indicator in the lower right corner: a round 8 x 8 lamp with a black rim.
void headless_draw_led(bool lit)
{
    uint8_t fill = lit ? 2 : 0;
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            char s = DriveIndicatorShape[r][k];
            if (s == ' ') continue;
            // Rows 256-263 and columns 320-327 are the frame's last 8 of each; blank cells keep
            // what is there, 'f' cells take the fill, others the black rim.
            HeadlessFrame[256 + r][320 + k] = s == 'f' ? fill : 0;
        }
}

}  // namespace

// Draws the frames into HeadlessFrame; start-up, keyboard and monitor steps do nothing.
const FrontEnd HeadlessFront = [] {
    // Every hook not set below keeps NullFrontEnd's behaviour.
    FrontEnd front = NullFrontEnd;
    front.emit_border_line = headless_border_line;
    front.emit_picture_line = headless_picture_line;
    front.emit_whole_line = headless_whole_line;
    front.rewind_output = headless_rewind;
    front.frame_input = headless_frame_input;
    front.update_window = headless_update;
    front.draw_text = headless_draw_text;
    front.draw_led = headless_draw_led;
    return front;
}();

int headless_finish()
{
    PngFrame frame;
    frame.width = HEADLESS_WIDTH;
    frame.height = HEADLESS_HEIGHT;
    // The array is row-major, so its 328 x 264 = 86592 bytes are the PNG's rows in order.
    frame.pixels.assign(&HeadlessFrame[0][0], &HeadlessFrame[0][0] + sizeof HeadlessFrame);
    int status = 0;
    // A failed write sets status 2, but the other path and the comparison still run.
    for (const std::string* path : {&Headless.png, &Headless.rebaseline}) {
        if (path->empty()) continue;
        std::string error = png_write_frame(*path, frame);
        if (!error.empty()) {
            fprintf(stderr, "zuv-headless: %s\n", error.c_str());
            status = 2;
        }
    }
    if (Headless.compare.empty()) return status;

    PngFrame reference;
    std::string error = png_read_frame(Headless.compare, reference);
    if (!error.empty()) {
        fprintf(stderr, "zuv-headless: %s\n", error.c_str());
        return 2;
    }
    if (reference.width != frame.width || reference.height != frame.height) {
        fprintf(stderr, "zuv-headless: %s is %d x %d, the frame %d x %d\n", Headless.compare.c_str(),
                reference.width, reference.height, frame.width, frame.height);
        return 2;
    }
    long differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); i++) {
        if (frame.pixels[i] == reference.pixels[i]) continue;
        if (differing < 16) {
            int x = int(i % size_t(frame.width)), y = int(i / size_t(frame.width));
            fprintf(stderr, "  x %d, row %d (raster line %d): $%02X, reference $%02X\n", x, y,
                    y + HEADLESS_FIRST_LINE, frame.pixels[i], reference.pixels[i]);
        }
        differing++;
    }
    if (differing == 0) return status;
    fprintf(stderr, "zuv-headless: %ld pixels differ from %s\n", differing, Headless.compare.c_str());
    if (!Headless.diff.empty()) {
        error = png_write_difference(Headless.diff, frame, reference);
        if (error.empty())
            fprintf(stderr, "zuv-headless: difference image %s\n", Headless.diff.c_str());
        else
            fprintf(stderr, "zuv-headless: %s\n", error.c_str());
    }
    // A difference returns 1 even when a save above failed.
    return 1;
}
