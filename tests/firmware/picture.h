// Pictures of the machine's screen as the X11 front end shows them (328 x 264, the
// display window's 320 x 200 at x 4, y 32): reading the text back through the
// Character ROM, PNG files, and the checks that a picture shows the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row after row
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// From colour numbers 0-15 (-1 unknown) in the X11 front end's colours.
Picture picture_from_colours(const std::vector<int>& colours, int width, int height);
Picture read_png(const std::string& path);

// The text screen, its 25 rows joined with newlines, read through the first character
// set of the Character ROM `chars` (4096 bytes); reversed characters read as their
// plain forms, cells that match no character as '?'. Trailing blanks of each row
// removed. `background` is the colour of the blank cells.
std::string picture_text(const Picture& p, const std::vector<uint8_t>& chars, uint32_t background);

// Empty when `shot` shows the demo as the reference does, else what differs. The logo
// is compared by its shape (its colours cycle), the two lines of text also by their
// colours, both allowing for sprites in front; bars, scroller and sprites move, so they
// are checked by what they are: colour steps line by line, and text in the scrolling row.
std::string demo_difference(const Picture& shot, const Picture& reference);

// The reference picture of the demo (tests/firmware/demo_reference.png): what stands
// still in it, the logo's blocks and the two lines of text. It was made from 200 frames
// of the demo a few apart: a pixel lit in nine of ten of them is lit, in the colour
// seen most; everything else is black.
std::string demo_reference_path();
