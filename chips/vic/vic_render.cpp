// Display-mode renderers: one pixel row of the display window into LineBuffer, each
// pixel's colour looked up in a table.
#include <cstring>

#include "chips/vic/vic.h"
#include "chips/vic/vic_masks.h"
#include "chips/vic/vic_pixels.h"

uint64_t EightPixelTable[16 * 16 * 256];

const uint64_t* TextRows[16][256];

namespace {

inline uint8_t* picture() { return LineBuffer + LINE_PICTURE_START; }

uint8_t WrappedRowColours[40];

// One column of text: the glyph row in the colour RAM colour over the row's background.
inline void text_column(uint8_t* out, const uint64_t* const* rows, const uint8_t* colours, const uint8_t* patterns,
                        int c)
{
    store_pixels(out + 8 * c, text_pixels(rows, colours[c], patterns[Vic.char_codes[c]]));
}

// The last frame's text lines, one per raster line. With the character set in the
// Character ROM, whose content never changes, a text line is fully decided by the
// glyph row, the background colour, the 40 screen codes and the 40 colour RAM bytes;
// a line whose inputs are those of the same raster line in the last frame is copied
// instead of drawn again. Most of a text screen stays the same from frame to frame.
struct TextLine {
    const uint8_t* patterns;  // the glyph row in the Character ROM; null: no line kept
    uint8_t background;
    uint8_t colours[40];
    uint32_t codes[40];
    uint64_t pixels[40];
};
TextLine TextLines[VIC_LINES_PER_FRAME];

// Set bits in the colour RAM colour, clear bits in $D021 with the background mark.
[[gnu::noinline]] void draw_standard_text(const uint8_t* colours)
{
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    const uint64_t* const* rows = TextRows[Vic.regs[0x21]];
    uint8_t* out = picture();
    for (int c = 0; c < 40; c += 8) {
        text_column(out, rows, colours, patterns, c);
        text_column(out, rows, colours, patterns, c + 1);
        text_column(out, rows, colours, patterns, c + 2);
        text_column(out, rows, colours, patterns, c + 3);
        text_column(out, rows, colours, patterns, c + 4);
        text_column(out, rows, colours, patterns, c + 5);
        text_column(out, rows, colours, patterns, c + 6);
        text_column(out, rows, colours, patterns, c + 7);
    }
}

[[gnu::always_inline]] inline void render_standard_text(const uint8_t* colours)
{
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    uint8_t background = Vic.regs[0x21];
    TextLine& kept = TextLines[Vic.raster_line];
    if (kept.patterns == patterns && kept.background == background &&
        !memcmp(kept.colours, colours, sizeof kept.colours) && !memcmp(kept.codes, Vic.char_codes, sizeof kept.codes)) {
        memcpy(picture(), kept.pixels, 320);
        return;
    }
    draw_standard_text(colours);
    if (Vic.charset_base < CharacterRom || Vic.charset_base >= CharacterRom + CHARACTER_ROM_SIZE) {
        kept.patterns = nullptr;
        return;
    }
    kept.patterns = patterns;
    kept.background = background;
    memcpy(kept.colours, colours, sizeof kept.colours);
    memcpy(kept.codes, Vic.char_codes, sizeof kept.codes);
    memcpy(kept.pixels, picture(), 320);
}

// The screen byte's top two bits pick the background register, its low six bits one of
// 64 characters.
[[gnu::always_inline]] inline void render_extended_colour_text(const uint8_t* colours)
{
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    const uint64_t* const* rows[4];
    for (int k = 0; k < 4; k++) rows[k] = TextRows[Vic.regs[0x21 + k]];
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint32_t code = Vic.char_codes[c];
        store_pixels(out + 8 * c, text_pixels(rows[code >> 9], colours[c], patterns[code & 0x1F8]));
    }
}

[[gnu::always_inline]] inline void render_standard_bitmap(const uint8_t*)
{
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++)
        store_pixels(out + 8 * c, bitmap_pixels(Vic.char_codes[c], bitmap[((Vic.vc_base + c) & 1023) << 3]));
}

[[gnu::always_inline]] inline void render_multicolour_bitmap(const uint8_t* colours)
{
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint64_t c0 = multicolour_c0();
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint8_t pattern = bitmap[((Vic.vc_base + c) & 1023) << 3];
        store_pixels(out + 8 * c, multicolour_bitmap_pixels(c0, Vic.char_codes[c], colours[c], pattern));
    }
}

[[gnu::always_inline]] inline void render_multicolour_text(const uint8_t* colours)
{
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    uint64_t c0 = multicolour_c0(), c1 = multicolour_c1(), c2 = multicolour_c2();
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++)
        store_pixels(out + 8 * c, multicolour_text_pixels(c0, c1, c2, colours[c], patterns[Vic.char_codes[c]]));
}

[[gnu::always_inline]] inline void render_invalid(const uint8_t*) { memset(picture(), INVALID_MODE_PIXELS, 320); }

// A renderer with the row's colours from colour RAM at colour_row (copied where they
// cross the end of the 1 KiB), or for one that shows none of them without.
template <void (*Render)(const uint8_t*)>
[[gnu::noinline]] void from_wrapped_colour_row(uint32_t start)
{
    for (uint32_t i = 0; i < 40; i++) WrappedRowColours[i] = ColourRam[(start + i) & 1023];
    Render(WrappedRowColours);
}
template <void (*Render)(const uint8_t*)>
void from_colour_row()
{
    uint32_t start = uint32_t(Vic.colour_row) & 1023;
    if (start > 1024 - 40) [[unlikely]]
        return from_wrapped_colour_row<Render>(start);
    Render(ColourRam + start);
}
template <void (*Render)(const uint8_t*)>
void without_colours()
{
    Render(nullptr);
}

}  // namespace

const VicRenderer LineRenderers[8] = {
    from_colour_row<render_standard_text>,         // 0: text
    from_colour_row<render_multicolour_text>,      // 1: multicolour text
    without_colours<render_standard_bitmap>,       // 2: bitmap
    from_colour_row<render_multicolour_bitmap>,    // 3: multicolour bitmap
    from_colour_row<render_extended_colour_text>,  // 4: extended colour text
    without_colours<render_invalid>,               // 5: ECM + MCM
    without_colours<render_invalid>,               // 6: ECM + BMM
    without_colours<render_invalid>,               // 7: ECM + BMM + MCM
};

const VicColourRenderer ColourLineRenderers[8] = {
    render_standard_text,         // 0: text
    render_multicolour_text,      // 1: multicolour text
    render_standard_bitmap,       // 2: bitmap
    render_multicolour_bitmap,    // 3: multicolour bitmap
    render_extended_colour_text,  // 4: extended colour text
    render_invalid,               // 5: ECM + MCM
    render_invalid,               // 6: ECM + BMM
    render_invalid,               // 7: ECM + BMM + MCM
};

void vic_forget_text_lines()
{
    for (TextLine& line : TextLines) line.patterns = nullptr;
}

void build_eight_pixel_table()
{
    for (uint32_t b = 0; b < 16; b++)
        for (uint32_t f = 0; f < 16; f++)
            for (uint32_t p = 0; p < 256; p++) {
                uint64_t set = VicMasks.hires[p];
                EightPixelTable[(b << 12) + (f << 8) + p] = (repeated(f) & set) | (repeated(b | 0x10) & ~set);
            }
    for (uint32_t b = 0; b < 16; b++)
        for (uint32_t f = 0; f < 16; f++) TextRows[b][f << 4] = pattern_row(b, f);
}
