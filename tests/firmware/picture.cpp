/*
 * Turns pictures of the screen into checks. Pictures come either from captured colour numbers or
 * from PNG files read as 8-bit RGB. Text is read back by matching each 8 x 8 cell of the display
 * window, at x 4 and y 32, against the Character ROM's glyphs. demo_difference first compares a
 * shot with the reference in its still regions, allowing some tolerance, and then checks the
 * moving parts by their properties.
 */
#include "picture.h"

#include <png.h>

#include <cstdio>
#include <set>
#include <stdexcept>

#include "frame_capture.h"
#include "test_support.h"

namespace {

constexpr int PICTURE_X = 4, PICTURE_Y = 32;

// The glyph of an 8 x 8 cell: bit set where the pixel differs from the background.
bool cell_glyph(const Picture& p, int column, int row, uint32_t background, uint8_t glyph[8])
{
    // Bit 7 is the cell's leftmost pixel; a cell reaching past the picture returns false with a
    // partial glyph.
    for (int y = 0; y < 8; y++) {
        glyph[y] = 0;
        for (int x = 0; x < 8; x++) {
            int px = PICTURE_X + column * 8 + x, py = PICTURE_Y + row * 8 + y;
            if (px >= p.width || py >= p.height) return false;
            if (p.at(px, py) != background) glyph[y] |= uint8_t(0x80 >> x);
        }
    }
    return true;
}

char screen_char(int code)
{
    if (code < 0x20) return char('@' + code);
    if (code < 0x40) return char(code);
    return '#';  // graphics
}

// Row r (0-24) of the text screen.
std::string picture_text_row(const Picture& p, const std::vector<uint8_t>& chars, int r, uint32_t background)
{
    std::string text;
    for (int c = 0; c < 40; c++) {
        uint8_t glyph[8];
        char found = '?';
        if (cell_glyph(p, c, r, background, glyph)) {
            // Only codes 0-127 of the first set are tried, each in its plain and inverted form,
            // and the first match wins; a cell that matches none, or lies outside the picture,
            // reads '?'.
            for (int code = 0; code < 128 && found == '?'; code++) {
                bool plain = true, reversed = true;
                for (int y = 0; y < 8; y++) {
                    plain = plain && chars[size_t(code * 8 + y)] == glyph[y];
                    reversed = reversed && uint8_t(~chars[size_t(code * 8 + y)]) == glyph[y];
                }
                if (plain || reversed) found = screen_char(code);
            }
        }
        text += found;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

Picture picture_from_colours(const std::vector<int>& colours, int width, int height)
{
    Picture p;
    p.width = width;
    p.height = height;
    // An unknown colour becomes 0xFF00FF, which is not one of the 16 colours in the table.
    for (int c : colours) p.rgb.push_back(c < 0 ? 0xFF00FF : colour_rgb(c));
    return p;
}

Picture read_png(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any read error; the read structs are destroyed and the file is
    // closed before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        throw std::runtime_error("bad PNG " + path);
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // These transformations turn 16-bit, palette and alpha images into 8-bit RGB; grey images
    // still give fewer than 3 channels and are rejected below.
    png_set_strip_16(png);
    png_set_palette_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    Picture p;
    p.width = int(png_get_image_width(png, info));
    p.height = int(png_get_image_height(png, info));
    if (png_get_channels(png, info) != 3) throw std::runtime_error("not RGB: " + path);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (int y = 0; y < p.height; y++) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < p.width; x++)
            p.rgb.push_back(uint32_t(row[size_t(x * 3)]) << 16 | uint32_t(row[size_t(x * 3 + 1)]) << 8 |
                            row[size_t(x * 3 + 2)]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return p;
}

std::string picture_text(const Picture& p, const std::vector<uint8_t>& chars, uint32_t background)
{
    std::string text;
    for (int r = 0; r < 25; r++) text += picture_text_row(p, chars, r, background) + "\n";
    return text;
}

std::string demo_difference(const Picture& shot, const Picture& reference)
{
    char why[200];
    // at() indexes by width, so the sizes must match before any pixel is compared.
    if (shot.width != reference.width || shot.height != reference.height) {
        snprintf(why, sizeof why, "size %dx%d, reference %dx%d", shot.width, shot.height, reference.width,
                 reference.height);
        return why;
    }
    // The logo (rows 1-7, its colours cycle) and the two lines of text (rows 9-10).
    // Sprites pass over both but are never black: every pixel lit in the reference must
    // be lit, most black ones black; the text keeps most of its colours.
    struct Region {
        const char* name;
        int first_row, rows;
        bool colours;
    };
    for (const Region& r : {Region{"logo", 1, 7, false}, Region{"text", 9, 2, true}}) {
        int lit = 0, still_lit = 0, same_colour = 0, black = 0, still_black = 0;
        for (int y = PICTURE_Y + r.first_row * 8; y < PICTURE_Y + (r.first_row + r.rows) * 8; y++)
            for (int x = PICTURE_X; x < PICTURE_X + 320; x++) {
                uint32_t want = reference.at(x, y), got = shot.at(x, y);
                if (want != 0) {
                    lit++;
                    if (got != 0) still_lit++;
                    if (got == want) same_colour++;
                } else {
                    black++;
                    if (got == 0) still_black++;
                }
            }
        // At least 98% of the lit pixels must stay lit (980 of 1000), at least 60% of the black
        // ones must stay black, and for text at least half of the lit pixels must be in their
        // exact colour.
        if (still_lit * 100 < lit * 98 || still_black * 10 < black * 6 || (r.colours && same_colour * 2 < lit)) {
            snprintf(why, sizeof why, "%s: %d of %d lit pixels lit (%d in their colour), %d of %d black ones black",
                     r.name, still_lit, lit, same_colour, still_black, black);
            return why;
        }
    }
    // The bars: the background changes line by line at the picture's left edge.
    int steps = 0;
    std::set<uint32_t> colours;
    for (int line = 146; line < 210; line++) {
        uint32_t c = shot.at(PICTURE_X + 1, line - 19);
        colours.insert(c);
        if (line > 146 && c != shot.at(PICTURE_X + 1, line - 20)) steps++;
    }
    if (steps < 12 || colours.size() < 8) {
        snprintf(why, sizeof why, "bars: %d colour steps in %zu colours", steps, colours.size());
        return why;
    }
    // The scrolling row holds text.
    int lit = 0;
    for (int y = PICTURE_Y + 176; y < PICTURE_Y + 184; y++)
        for (int x = PICTURE_X + 8; x < PICTURE_X + 312; x++)
            if (shot.at(x, y) != 0) lit++;
    if (lit < 40) {
        snprintf(why, sizeof why, "scroller: %d lit pixels", lit);
        return why;
    }
    // An empty string means the shot passes.
    return "";
}

std::string demo_reference_path() { return source_path("tests/firmware/demo_reference.png"); }
