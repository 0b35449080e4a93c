/*
 * Writes and reads PNG frames through libpng. write_png serves both the frame, one palette index a
 * pixel, and the difference picture, three RGB bytes a pixel. Any libpng error jumps back to the
 * setjmp of the running function, which frees the libpng structures and returns an error text,
 * while File closes the stdio file on every return. The reader keeps the stored indices without
 * expanding them to colours, so the bytes png_write_frame wrote come back unchanged.
 */
#include "png_frame.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

// The machine's 16 colours as the X11 front end shows them (high bytes of its 16-bit
// components).
constexpr uint8_t Palette16[16][3] = {
    {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x90, 0x00, 0x00}, {0x00, 0xC0, 0xC0},
    {0xC0, 0x00, 0xC0}, {0x00, 0x90, 0x00}, {0x00, 0x00, 0x90}, {0xFF, 0xFF, 0x00},
    {0xFF, 0x60, 0x00}, {0x80, 0x40, 0x00}, {0xFF, 0x00, 0x00}, {0x40, 0x40, 0x40},
    {0x80, 0x80, 0x80}, {0x00, 0xFF, 0x00}, {0x00, 0x80, 0xFF}, {0xC0, 0xC0, 0xC0},
};

// Closes the file when it leaves scope, including the returns after a libpng error.
struct File {
    FILE* f;
    ~File()
    {
        if (f) fclose(f);
    }
};

std::string write_png(const std::string& path, int width, int height, bool palette,
                      const std::vector<uint8_t>& data)
{
    File file{fopen(path.c_str(), "wb")};
    if (!file.f) return "cannot create " + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "libpng cannot start";
    }
    // libpng jumps back here on an error in any later libpng call of this function.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot write " + path;
    }
    png_init_io(png, file.f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    if (palette) {
        for (int i = 0; i < 256; i++)
            colours[i] = {Palette16[i & 15][0], Palette16[i & 15][1], Palette16[i & 15][2]};
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    // Bytes a row: 328 for the frame, 984 for a 328-wide RGB picture.
    int stride = palette ? width : width * 3;
    for (int y = 0; y < height; y++) png_write_row(png, data.data() + size_t(y) * size_t(stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Write errors still held in the stdio buffer show up here; the closing fclose is not checked.
    if (fflush(file.f) != 0) return "cannot write " + path;
    return "";
}

}  // namespace

std::string png_write_frame(const std::string& path, const PngFrame& frame)
{
    return write_png(path, frame.width, frame.height, true, frame.pixels);
}

std::string png_read_frame(const std::string& path, PngFrame& frame)
{
    File file{fopen(path.c_str(), "rb")};
    if (!file.f) return "cannot open " + path;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "libpng cannot start";
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + " is no readable PNG file";
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    // Other kinds are refused rather than converted, since converting would change the bytes read.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return path + " is no 8-bit palette PNG file of pixel bytes";
    }
    frame.width = int(png_get_image_width(png, info));
    frame.height = int(png_get_image_height(png, info));
    frame.pixels.assign(size_t(frame.width) * size_t(frame.height), 0);
    for (int y = 0; y < frame.height; y++)
        png_read_row(png, frame.pixels.data() + size_t(y) * size_t(frame.width), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return "";
}

std::string png_write_difference(const std::string& path, const PngFrame& got, const PngFrame& want)
{
    std::vector<uint8_t> rgb(size_t(want.width) * size_t(want.height) * 3);
    for (size_t i = 0; i < want.pixels.size(); i++) {
        uint8_t* p = &rgb[i * 3];
        // Pixels beyond got's size count as differing.
        if (i < got.pixels.size() && got.pixels[i] == want.pixels[i]) {
            const uint8_t* c = Palette16[want.pixels[i] & 15];
            // Agreeing pixels take the reference colour at a third of its brightness: white $FF
            // becomes $55.
            for (int k = 0; k < 3; k++) p[k] = uint8_t(c[k] / 3);
        } else {
            p[0] = 0xFF;
            p[1] = 0x00;
            p[2] = 0xFF;
        }
    }
    return write_png(path, want.width, want.height, false, rgb);
}
