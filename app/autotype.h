// Typing a library text into the keyboard matrix, one character a frame, shared by
// the front ends.
#pragma once

#include <array>
#include <cstdint>

// Per character 32..127: bits 3-5 the port A line, bits 0-2 the port B bit, bit 6 with
// LEFT SHIFT; 0 = not typed.
extern const std::array<uint8_t, 96> AsciiKeyTable;
// Frames to wait before the first character: -8 at start, so typing begins on the ninth.
extern int AutotypeDelay;

// One typing step of the front end's per-frame poll while AutotypeText is set; returns
// true on the step that finds the text's end (every matrix key is up then).
bool autotype_step();
