// The pixel logic of the VIC's graphics and sprites, eight pixel bytes at a time: what
// one column of each display mode shows, and how a sprite's pixels merge with what
// lies under them. The line renderers ask it for 40 columns at once; the hardware-exact
// VIC asks it for the column of each cycle.
#pragma once

#include <cstdint>

#include "chips/vic/vic.h"
#include "chips/vic/vic_masks.h"

inline uint64_t repeated(uint32_t pixel) { return pixel * PIXEL_REPEAT; }

// Four colours chosen by four disjoint masks.
inline uint64_t select4(const uint64_t (&mask)[4], uint64_t c0, uint64_t c1, uint64_t c2, uint64_t c3)
{
    return (c0 & mask[0]) | (c1 & mask[1]) | (c2 & mask[2]) | (c3 & mask[3]);
}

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
inline constexpr MulticolourTextMasks TextMasks;

// The rows of EightPixelTable by background and colour RAM byte (colour x 16), so that
// a column finds its row with one load: only every sixteenth entry is used.
extern const uint64_t* TextRows[16][256];

// The eight pixels of a pattern byte in foreground f over background b (both 0-15).
inline const uint64_t* pattern_row(uint32_t b, uint32_t f) { return EightPixelTable + (b << 12) + (f << 8); }

// One column of each mode from its pattern byte, its screen code times 8 and its colour
// RAM byte (colour x 16).

// Set bits in the colour RAM colour, clear bits in the background (TextRows of $D021,
// or in extended colour text of the register the screen byte's top two bits pick)
// with the background mark.
inline uint64_t text_pixels(const uint64_t* const* rows, uint8_t colour, uint8_t pattern)
{
    return rows[colour][pattern];
}

// Set bits in the screen byte's high nibble, clear bits in its low nibble (marked).
inline uint64_t bitmap_pixels(uint32_t code, uint8_t pattern)
{
    uint32_t s = code >> 3;
    return pattern_row(s & 15, s >> 4)[pattern];
}

// Bit pairs: 00 $D021 (c0) and 01 the screen's high nibble count as background
// (marked), 10 the screen's low nibble and 11 the colour RAM colour as foreground.
inline uint64_t multicolour_bitmap_pixels(uint64_t c0, uint32_t code, uint8_t colour, uint8_t pattern)
{
    uint32_t s = code >> 3;
    return select4(VicMasks.pair[pattern], c0, repeated((s >> 4) | 0x10), repeated(s & 15), repeated(colour >> 4));
}

// Colour RAM bit 3 clear: hi-res in colour & 7; set: bit pairs 00 $D021 (c0), 01
// $D022 (c1; both marked), 10 $D023 (c2), 11 colour & 7.
inline uint64_t multicolour_text_pixels(uint64_t c0, uint64_t c1, uint64_t c2, uint8_t colour, uint8_t pattern)
{
    const uint64_t(&mask)[4] = TextMasks.mask[pattern | ((colour & 0x80) << 1)];
    return select4(mask, c0, c1, c2, repeated((colour >> 4) & 7));
}

// The multicolour modes' colours c0..c2 from the registers.
inline uint64_t multicolour_c0() { return repeated(Vic.background_word & 0xFF); }
inline uint64_t multicolour_c1() { return repeated(Vic.regs[0x22] | 0x10u); }
inline uint64_t multicolour_c2() { return repeated(Vic.regs[0x23]); }

// ECM with BMM or MCM: nothing but black.
constexpr uint64_t INVALID_MODE_PIXELS = 0;

// --- Sprites ---------------------------------------------------------------------

// The colours of sprite n's pixels, each in all eight bytes of a word: its own colour,
// and for multicolour $D025 (pair 01) and $D026 (pair 11), all with the owner field n.
struct SpriteWords {
    uint64_t colour, multicolour0, multicolour1, owner;
};

static inline SpriteWords sprite_words(int n)
{
    uint32_t owner = uint32_t(n) << 5;
    return {(Sprites[n].colour_word & 0xFF) * PIXEL_REPEAT, (Vic.regs[0x25] | owner) * PIXEL_REPEAT,
            (Vic.regs[0x26] | owner) * PIXEL_REPEAT, owner * PIXEL_REPEAT};
}

// The sprite bits of the owner fields of covered pixels: 1 << owner for owners 1..7;
// owner 0 (plain graphics and sprite 0) is never needed, as sprites are drawn from 7
// down to 0. Only reached where sprites overlap.
[[gnu::noinline]] static inline uint32_t owner_bits(uint64_t owners)
{
    uint32_t bits = 0;
    for (; owners; owners >>= 8) bits |= 1u << ((owners >> 5) & 7);
    return bits & ~1u;
}

// Eight pixels of a sprite into the line: `mask` is $FF where the sprite has a pixel,
// `sprite` its pixel bytes there (0 elsewhere). In front, a sprite pixel keeps the
// covered pixel's background mark. Behind, it shows (marked) only over background;
// over foreground the graphics keeps its colour and takes the owner field. Every
// covered pixel without the mark is a collision with the graphics; every one with an
// owner a collision with that sprite.
template <bool Behind>
static inline void merge_pixels(uint8_t* at, uint64_t mask, uint64_t sprite, const SpriteWords& words, uint64_t& unmarked,
                         uint32_t& owners)
{
    if (!mask) return;  // a transparent run
    uint64_t old = load_pixels(at);
    unmarked |= ~old & mask;
    if (uint64_t owned = old & mask & OWNER_BITS) [[unlikely]]
        owners |= owner_bits(owned);
    if (Behind) {
        uint64_t marked = ((old >> 4) & PIXEL_REPEAT) * 0xFF;
        uint64_t shown = (marked & (sprite | MARK_BITS)) | (~marked & ((old & COLOUR_BITS) | words.owner));
        store_pixels(at, (old & ~mask) | (shown & mask));
    } else {
        store_pixels(at, (old & (~mask | MARK_BITS)) | sprite);
    }
}
