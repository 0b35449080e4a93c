// Pixel masks of the VIC's bit patterns, eight pixel bytes to a 64-bit word in memory
// order (the leftmost pixel in the lowest byte): the renderers and the sprites build
// and merge eight pixels at a time through them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are in memory order");

constexpr uint64_t PIXEL_REPEAT = 0x0101010101010101ull;  // a byte in each of the eight pixels
constexpr uint64_t MARK_BITS = 0x1010101010101010ull;     // the background mark of each
constexpr uint64_t OWNER_BITS = 0xE0E0E0E0E0E0E0E0ull;    // the owner field of each
constexpr uint64_t COLOUR_BITS = 0x0F0F0F0F0F0F0F0Full;   // the colour of each

struct VicMaskTables {
    // Hi-res: $FF in the pixel of each set bit, bit 7 leftmost.
    uint64_t hires[256];
    // Each bit two pixels wide: the left eight pixels, then the right eight.
    uint64_t hires_wide[256][2];
    // Multicolour: [byte][v] is $FF in the two pixels of each bit pair equal to v.
    uint64_t pair[256][4];
    // Each pair four pixels wide: [byte][half][v].
    uint64_t pair_wide[256][2][4];

    constexpr VicMaskTables() : hires(), hires_wide(), pair(), pair_wide()
    {
        for (int b = 0; b < 256; b++) {
            for (int k = 0; k < 16; k++) {
                int bit = (b >> (7 - k / 2)) & 1, v = (b >> (6 - (k / 4) * 2)) & 3;
                uint64_t pixel = uint64_t(0xFF) << (8 * (k % 8));
                if (k < 8) {
                    if ((b >> (7 - k)) & 1) hires[b] |= pixel;
                    pair[b][(b >> (6 - (k & 6))) & 3] |= pixel;
                }
                if (bit) hires_wide[b][k / 8] |= pixel;
                pair_wide[b][k / 8][v] |= pixel;
            }
        }
    }
};
inline constexpr VicMaskTables VicMasks;

inline uint64_t load_pixels(const uint8_t* from)
{
    uint64_t word;
    memcpy(&word, from, 8);
    return word;
}

inline void store_pixels(uint8_t* to, uint64_t word) { memcpy(to, &word, 8); }
