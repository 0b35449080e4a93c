/*
 * Loads a PNG as packed 8-bit RGB, and maps an RGB pixel to the nearest of sixteen colours whose
 * channels are given as levels from 0 to 63.
 */
#include "screen_picture.h"

#include <png.h>

const uint8_t ConsoleLevels[16][3] = {
    {0, 0, 0},    {63, 63, 63}, {39, 0, 0},   {0, 47, 47},  {47, 0, 47},  {0, 39, 0},
    {0, 0, 39},   {63, 63, 0},  {63, 22, 0},  {30, 14, 0},  {63, 0, 0},   {15, 15, 15},
    {31, 31, 31}, {0, 63, 0},   {0, 0, 63},   {47, 47, 47},
};

bool screen_picture_read_png(const std::string& path, ScreenPicture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    // With RGB format and a row stride of 0, the buffer holds width × height × 3 packed bytes.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok;
}

int console_colour_nearest(const uint8_t* rgb)
{
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 16; i++) {
        int distance = 0;
        for (int c = 0; c < 3; c++) {
            // Levels scale to 0-255 with truncation, so 39 gives 157 and 47 gives 190. The
            // smallest squared distance wins, and a tie keeps the lower index.
            int d = int(rgb[c]) - ConsoleLevels[i][c] * 255 / 63;
            distance += d * d;
        }
        if (distance < best_distance) best = i, best_distance = distance;
    }
    return best;
}
