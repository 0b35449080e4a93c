// Display-mode renderers: one pixel row of the display window into LineBuffer, each
// pixel's colour looked up in a table.
#include <cstring>

#include "chips/vic/vic.h"
#include "chips/vic/vic_masks.h"

uint64_t EightPixelTable[16 * 16 * 256];

namespace {

// Multicolour text, per (pattern byte + 256 x colour bit 3): which of the eight pixels
// show each of the colours c0..c3. Hi-res cells (bit 3 clear) use only c0 and c3.
struct MulticolourTextMasks {
    uint64_t mask[512][4];
    constexpr MulticolourTextMasks() : mask()
    {
        for (int p = 0; p < 256; p++) {
            mask[p][0] = ~VicMasks.hires[p];
            mask[p][3] = VicMasks.hires[p];
            for (int v = 0; v < 4; v++) mask[256 + p][v] = VicMasks.pair[p][v];
        }
    }
};
constexpr MulticolourTextMasks TextMasks;

inline uint64_t repeated(uint32_t pixel) { return pixel * PIXEL_REPEAT; }

// Four colours chosen by four disjoint masks.
inline uint64_t select4(const uint64_t (&mask)[4], uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3)
{
    return (c0 & mask[0]) | (c1 & mask[1]) | (c2 & mask[2]) | (c3 & mask[3]);
}

// The colour RAM bytes of the current row, wrapped at the end of the 1 KiB.
inline const uint8_t* row_colours(uint8_t (&wrapped)[40])
{
    int32_t start = Vic.colour_row & 1023;
    if (start <= 1024 - 40) return ColourRam + start;
    for (int i = 0; i < 40; i++) wrapped[i] = ColourRam[(start + i) & 1023];
    return wrapped;
}

inline uint8_t* picture() { return LineBuffer + LINE_PICTURE_START; }

// The eight pixels of a pattern byte in foreground f over background b (both 0-15).
inline const uint64_t* pattern_row(uint32_t b, uint32_t f) { return EightPixelTable + (b << 12) + (f << 8); }

// The rows of EightPixelTable by background and colour RAM byte (colour x 16), so that
// a column finds its row with one load: only every sixteenth entry is used.
const uint64_t* TextRows[16][256];

// One column of text: the glyph row in the colour RAM colour over the row's background.
inline void text_column(uint8_t* out, const uint64_t* const* rows, const uint8_t* colours, const uint8_t* patterns,
                        int c)
{
    store_pixels(out + 8 * c, rows[colours[c]][patterns[Vic.char_codes[c]]]);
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

[[gnu::noinline]] void draw_standard_text_wrapped()
{
    uint8_t wrapped[40];
    draw_standard_text(row_colours(wrapped));
}

void render_standard_text()
{
    int32_t start = Vic.colour_row & 1023;
    if (start > 1024 - 40) [[unlikely]]
        return draw_standard_text_wrapped();
    const uint8_t* colours = ColourRam + start;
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
void render_extended_colour_text()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    const uint64_t* const* rows[4];
    for (int k = 0; k < 4; k++) rows[k] = TextRows[Vic.regs[0x21 + k]];
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint32_t code = Vic.char_codes[c];
        store_pixels(out + 8 * c, rows[code >> 9][colours[c]][patterns[code & 0x1F8]]);
    }
}

// Set bits in the screen byte's high nibble, clear bits in its low nibble (marked).
void render_standard_bitmap()
{
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint32_t s = Vic.char_codes[c] >> 3;
        uint8_t pattern = bitmap[((Vic.vc_base + c) & 1023) << 3];
        store_pixels(out + 8 * c, pattern_row(s & 15, s >> 4)[pattern]);
    }
}

// Bit pairs: 00 $D021 and 01 the screen's high nibble count as background (marked),
// 10 the screen's low nibble and 11 the colour RAM colour as foreground.
void render_multicolour_bitmap()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint64_t c0 = repeated(Vic.background_word & 0xFF);
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint32_t s = Vic.char_codes[c] >> 3;
        uint8_t pattern = bitmap[((Vic.vc_base + c) & 1023) << 3];
        store_pixels(out + 8 * c, select4(VicMasks.pair[pattern], c0, repeated((s >> 4) | 0x10), repeated(s & 15),
                                          repeated(colours[c] >> 4)));
    }
}

// Colour RAM bit 3 clear: hi-res in colour & 7; set: bit pairs 00 $D021, 01 $D022
// (both marked), 10 $D023, 11 colour & 7.
void render_multicolour_text()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    uint64_t c0 = repeated(Vic.background_word & 0xFF);
    uint64_t c1 = repeated(Vic.regs[0x22] | 0x10u);
    uint64_t c2 = repeated(Vic.regs[0x23]);
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++) {
        uint32_t colour = colours[c];
        const uint64_t(&mask)[4] = TextMasks.mask[patterns[Vic.char_codes[c]] | ((colour & 0x80) << 1)];
        store_pixels(out + 8 * c, select4(mask, c0, c1, c2, repeated((colour >> 4) & 7)));
    }
}

// ECM with BMM or MCM: nothing but black.
void render_invalid() { memset(picture(), 0, 320); }

}  // namespace

const VicRenderer LineRenderers[8] = {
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
