// Display-mode renderers: one pixel row of the display window into LineBuffer, each
// pixel's colour looked up in a table.
#include <cstring>

#include "chips/vic/vic.h"

uint32_t FourPixelTable[4096];

namespace {

// Pixel tables that depend on no register, built by the compiler.
struct PixelTables {
    // pair[k][byte]: bit pair k (0 = bits 7-6 ... 3 = bits 1-0) of the byte.
    uint8_t pair[4][256];
    // Multicolour text, per (pattern byte + 256 x colour bit 3): which of the four
    // colours c0..c3 each of the eight pixels shows.
    uint8_t multicolour_text[512][8];
    constexpr PixelTables() : pair(), multicolour_text()
    {
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 4; k++) pair[k][b] = uint8_t((b >> (6 - 2 * k)) & 3);
        for (int block = 0; block < 512; block++) {
            int pattern = block & 255;
            bool multicolour = block >= 256;
            for (int k = 0; k < 8; k++) {
                if (multicolour)
                    multicolour_text[block][k] = uint8_t((pattern >> (6 - (k & 6))) & 3);
                else  // hi-res: set bits show c3, clear bits c0
                    multicolour_text[block][k] = ((pattern >> (7 - k)) & 1) ? 3 : 0;
            }
        }
    }
};
constexpr PixelTables Tables;

inline void store4(uint8_t* to, uint32_t word) { memcpy(to, &word, 4); }
inline void store2(uint8_t* to, uint16_t pair) { memcpy(to, &pair, 2); }

// The colour RAM bytes of the current row, wrapped at the end of the 1 KiB.
inline const uint8_t* row_colours(uint8_t (&wrapped)[40])
{
    int32_t start = Vic.colour_row & 1023;
    if (start <= 1024 - 40) return ColourRam + start;
    for (int i = 0; i < 40; i++) wrapped[i] = ColourRam[(start + i) & 1023];
    return wrapped;
}

inline uint8_t* picture() { return LineBuffer + LINE_PICTURE_START; }

// Set bits in the colour RAM colour, clear bits in $D021 with the background mark.
void render_standard_text()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    const uint32_t* table = FourPixelTable + (uint32_t(Vic.regs[0x21]) << 8);
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++, out += 8) {
        uint8_t pattern = patterns[Vic.char_codes[c]];
        const uint32_t* entry = table + colours[c];
        store4(out, entry[pattern >> 4]);
        store4(out + 4, entry[pattern & 15]);
    }
}

// The screen byte's top two bits pick the background register, its low six bits one of
// 64 characters.
void render_extended_colour_text()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    const uint8_t* backgrounds = Vic.regs + 0x21;
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++, out += 8) {
        uint32_t code = Vic.char_codes[c];
        uint8_t pattern = patterns[code & 0x1F8];
        const uint32_t* entry = FourPixelTable + (uint32_t(backgrounds[code >> 9]) << 8) + colours[c];
        store4(out, entry[pattern >> 4]);
        store4(out + 4, entry[pattern & 15]);
    }
}

// Set bits in the screen byte's high nibble, clear bits in its low nibble (marked).
void render_standard_bitmap()
{
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++, out += 8) {
        uint32_t s = Vic.char_codes[c] >> 3;
        uint8_t pattern = bitmap[((Vic.vc_base + c) & 1023) << 3];
        const uint32_t* entry = FourPixelTable + ((s & 15) << 8) + (s & 0xF0);
        store4(out, entry[pattern >> 4]);
        store4(out + 4, entry[pattern & 15]);
    }
}

// Bit pairs: 00 $D021 and 01 the screen's high nibble count as background (marked),
// 10 the screen's low nibble and 11 the colour RAM colour as foreground.
void render_multicolour_bitmap()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* bitmap = Ram + Vic.bitmap_base + Vic.row_counter;
    uint16_t pair_colours[4];
    pair_colours[0] = uint16_t((Vic.background_word & 0xFF) * 0x0101);
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++, out += 8) {
        uint32_t s = Vic.char_codes[c] >> 3;
        pair_colours[1] = uint16_t(((s >> 4) | 0x10) * 0x0101);
        pair_colours[2] = uint16_t((s & 15) * 0x0101);
        pair_colours[3] = uint16_t((colours[c] >> 4) * 0x0101);
        uint8_t pattern = bitmap[((Vic.vc_base + c) & 1023) << 3];
        store2(out, pair_colours[Tables.pair[0][pattern]]);
        store2(out + 2, pair_colours[Tables.pair[1][pattern]]);
        store2(out + 4, pair_colours[Tables.pair[2][pattern]]);
        store2(out + 6, pair_colours[Tables.pair[3][pattern]]);
    }
}

// Colour RAM bit 3 clear: hi-res in colour & 7; set: bit pairs 00 $D021, 01 $D022
// (both marked), 10 $D023, 11 colour & 7.
void render_multicolour_text()
{
    uint8_t wrapped[40];
    const uint8_t* colours = row_colours(wrapped);
    const uint8_t* patterns = Vic.charset_base + Vic.row_counter;
    uint8_t cols[4];
    cols[0] = uint8_t(Vic.background_word);
    cols[1] = uint8_t(Vic.regs[0x22] | 0x10);
    cols[2] = Vic.regs[0x23];
    uint8_t* out = picture();
    for (int c = 0; c < 40; c++, out += 8) {
        uint8_t colour = colours[c];
        cols[3] = (colour >> 4) & 7;
        const uint8_t* select = Tables.multicolour_text[patterns[Vic.char_codes[c]] | ((colour & 0x80) << 1)];
        for (int k = 0; k < 8; k++) out[k] = cols[select[k]];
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

void build_four_pixel_table()
{
    for (uint32_t b = 0; b < 16; b++)
        for (uint32_t f = 0; f < 16; f++)
            for (uint32_t p = 0; p < 16; p++) {
                uint8_t bytes[4];
                for (int k = 0; k < 4; k++) bytes[k] = uint8_t(((p >> (3 - k)) & 1) ? f : (b | 0x10));
                memcpy(&FourPixelTable[b * 256 + f * 16 + p], bytes, 4);
            }
}
