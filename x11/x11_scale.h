// The picture enlarged by a whole factor, for a window at least twice its size: each
// image pixel becomes a square block of factor x factor pixels.
#pragma once

#include <cstdint>

constexpr int SCALE_MAX = 8;

// Whether factor 3 goes through the processor's byte shuffle (SSSE3), from the start
// on whenever the processor has one; cleared, it goes through a table of pixel pairs.
extern bool ScaleByteShuffle;

// Rows first_row to first_row + count - 1 of `image` (FRAME_WIDTH bytes a row) into
// `scaled` (FRAME_WIDTH * factor bytes a row, FRAME_HEIGHT * factor rows), factor
// from 2 to SCALE_MAX.
void x11_scale_rows(const uint8_t* image, uint8_t* scaled, int factor, int first_row, int count);
