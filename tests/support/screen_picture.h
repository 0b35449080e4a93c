// Pictures of a whole screen as a person sees it (PNG files and screendumps of the
// console front end), and the machine colour each shown colour stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 8-bit red, green, blue per pixel, row after row.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

// Any PNG file, converted to 8-bit RGB; false when it cannot be read (missing,
// still being written, damaged).
bool screen_picture_read_png(const std::string& path, ScreenPicture& picture);

// The console's 16 colours as the 6-bit levels of its colour table, kept apart from
// the front end's own table so that a wrong entry there shows.
extern const uint8_t ConsoleLevels[16][3];

// The machine colour (0-15) closest to a shown colour: each display path (8-bit
// colour map, 16, 24 or 32 bits) rounds the 6-bit levels a little differently.
int console_colour_nearest(const uint8_t* rgb);
