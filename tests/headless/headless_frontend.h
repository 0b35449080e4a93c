// The headless front end: records every emitted row as raw pixel bytes (background
// mark and owner bits kept) into a 328 x 264 frame, as the X11 image is laid out.
#pragma once

#include <cstdint>
#include <string>

#include "core/frontend.h"

constexpr int HEADLESS_WIDTH = 328, HEADLESS_HEIGHT = 264;
constexpr int HEADLESS_FIRST_LINE = 19;  // raster line of row 0

extern uint8_t HeadlessFrame[HEADLESS_HEIGHT][HEADLESS_WIDTH];
extern const FrontEnd HeadlessFront;

// What to do when the run stops.
struct HeadlessOptions {
    long frames = 0;           // stop after this many frame ends (0: run to the end)
    long snapshot_at = 0;      // ask for a snapshot at this frame end, as Ctrl+F12 does (0: never)
    std::string png;           // save the last frame here
    std::string compare;       // compare the last frame with this reference
    std::string rebaseline;    // write the last frame as this reference
    std::string diff;          // difference image written when the comparison fails
};
extern HeadlessOptions Headless;

// Saves, compares and rebaselines as asked; returns the exit status (0 equal or
// nothing to compare, 1 different, 2 a file could not be read or written).
int headless_finish();
