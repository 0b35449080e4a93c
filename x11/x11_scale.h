// The picture enlarged by a whole factor, for a window at least twice its size: each
// image pixel becomes a square block of factor x factor pixels. On a true-colour visual
// the rows sent also become the visual's pixel values, 2 or 4 bytes each.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCALE_MAX = 8;

// Whether factor 3 and the colour step go through the processor's byte shuffle
// (SSSE3), from the start on whenever the processor has one; cleared, they go through
// tables of pixel pairs and of the 16 pixel values.
extern bool ScaleByteShuffle;

// Rows first_row to first_row + count - 1 of `image` (FRAME_WIDTH bytes a row) into
// `scaled` (FRAME_WIDTH * factor bytes a row, FRAME_HEIGHT * factor rows), factor
// from 2 to SCALE_MAX.
void x11_scale_rows(const uint8_t* image, uint8_t* scaled, int factor, int first_row, int count);

// The 16 colours as pixel values of a true-colour visual of `bytes_per_pixel` (2 or 4)
// bytes a pixel, stored in the host's byte order.
void x11_set_colour_pixels(const uint32_t pixels[16], int bytes_per_pixel);
// Rows first_row to first_row + count - 1 of `image` (colour numbers 0-15, FRAME_WIDTH
// a row) into `target`, `stride` bytes a row, each colour number a factor x factor
// block of its pixel value; factor from 1 to SCALE_MAX.
void x11_colour_rows(const uint8_t* image, uint8_t* target, size_t stride, int factor, int first_row, int count);
