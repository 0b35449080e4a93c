// 8-bit palette PNG files of a 328 x 264 frame of pixel bytes: the palette has 256
// entries, entry i the colour of i & 15, so the file shows the picture and keeps the
// raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height palette indices
};

// Both return an error text, empty on success.
std::string png_write_frame(const std::string& path, const PngFrame& frame);
std::string png_read_frame(const std::string& path, PngFrame& frame);
// An RGB picture: the reference dimmed where the frames agree, magenta where they differ.
std::string png_write_difference(const std::string& path, const PngFrame& got, const PngFrame& want);
