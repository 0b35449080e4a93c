// A front end that keeps the frame the VIC emits: 328 x 264 pixels laid out as the X11
// front end's image (4 border pixels left and right of the picture; row k shows raster
// line 19 + k, the display window's lines 51-250 are rows 32-231), each pixel a colour
// 0-15.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int FRAME_WIDTH = 328, FRAME_HEIGHT = 264, FRAME_FIRST_LINE = 19;

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(FRAME_WIDTH * FRAME_HEIGHT, 0);
    uint8_t at(int x, int y) const { return pixels[size_t(y * FRAME_WIDTH + x)]; }
};

// The frame being built, and the last complete one.
extern Frame CapturedFrame;
// Makes the capture the machine's front end (after the machine is set up).
void frame_capture_install();
// The RGB value of a machine colour as the X11 front end shows it.
uint32_t colour_rgb(int colour);
