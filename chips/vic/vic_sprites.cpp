// Sprites: vertical state, fetch cost, the eight drawing variants and collisions read
// from the background mark and owner bits of the pixel bytes already in LineBuffer.
#include <cstring>

#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"

namespace {

// Cycles a sprite's data fetch takes, by LastSpriteDrawn - n: the next lower sprite
// shares part of the fetch (2), one number between costs 4, anything else 5.
constexpr int32_t SpriteCostTable[12] = {5, 2, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// Pixel byte -> the bit of the sprite that owns it (owner field 1..7; 0 for sprite 0
// and plain graphics, which sprites drawn later never need to tell apart).
struct OwnerBits {
    uint8_t bit[256];
    constexpr OwnerBits() : bit()
    {
        for (int p = 0; p < 256; p++) bit[p] = (p >> 5) ? uint8_t(1 << (p >> 5)) : 0;
    }
};
constexpr OwnerBits OwnerTable;

constexpr int32_t SPRITE_HEIGHT = 20, SPRITE_HEIGHT_EXPANDED = 41;

// One sprite line in one of the eight variants. Every pixel is combined through masks:
// m is $FF where the sprite has a pixel, 0 where it is transparent.
template <bool Behind, bool Wide, bool Multicolour>
void draw_variant(uint8_t* to, uint32_t data, int n)
{
    const uint8_t owner = uint8_t(n * 32);
    uint8_t colours[4];
    if (Multicolour) {
        colours[0] = 0;
        colours[1] = uint8_t(Vic.regs[0x25] | owner);
        colours[2] = uint8_t(Sprites[n].colour_word);
        colours[3] = uint8_t(Vic.regs[0x26] | owner);
    } else {
        colours[0] = 0;
        colours[1] = uint8_t(Sprites[n].colour_word);
    }
    constexpr int Units = Multicolour ? 12 : 24;
    constexpr int UnitWidth = (Multicolour ? 2 : 1) * (Wide ? 2 : 1);
    uint8_t foreground_hit = 0, owners = 0;
    for (int u = 0; u < Units; u++) {
        uint32_t select = Multicolour ? (data >> (22 - 2 * u)) & 3 : (data >> (23 - u)) & 1;
        uint8_t sprite = colours[select];
        uint8_t m = uint8_t(-uint8_t(select != 0));
        for (int k = 0; k < UnitWidth; k++) {
            uint8_t old = to[k];
            foreground_hit |= uint8_t(m & ~old);
            owners |= OwnerTable.bit[old & m];
            uint8_t pixel;
            if (Behind) {
                // Over background the sprite shows (marked); over foreground the
                // graphics keeps its colour and only takes the owner.
                uint8_t marked = uint8_t(-uint8_t((old >> 4) & 1));
                pixel = uint8_t((marked & (sprite | 0x10)) | (~marked & ((old & 0x0F) | owner)));
            } else {
                pixel = uint8_t(sprite | (old & 0x10));
            }
            to[k] = uint8_t((old & ~m) | (pixel & m));
        }
        to += UnitWidth;
    }
    if (foreground_hit & 0x10) Vic.regs[0x1F] |= uint8_t(1 << n);
    if (owners) Vic.regs[0x1E] |= uint8_t(owners | (1 << n));
}

using SpriteVariant = void (*)(uint8_t*, uint32_t, int);
// Index: behind background x 4 + X expansion x 2 + multicolour.
constexpr SpriteVariant SpriteVariants[8] = {
    draw_variant<false, false, false>, draw_variant<false, false, true>,
    draw_variant<false, true, false>,  draw_variant<false, true, true>,
    draw_variant<true, false, false>,  draw_variant<true, false, true>,
    draw_variant<true, true, false>,   draw_variant<true, true, true>,
};

}  // namespace

void draw_sprite_line(int n)
{
    SpriteState& s = Sprites[n];
    int32_t line = Vic.raster_line;
    bool expanded_y = (Vic.regs[0x17] >> n) & 1;
    int32_t from = s.active_from;
    if (from == 0) {
        from = s.active_from = (line & 0x100) | s.start_line;
        s.height = expanded_y ? SPRITE_HEIGHT_EXPANDED : SPRITE_HEIGHT;
    } else if (line - from >= s.height) {
        s.active_from = 0;  // the last line, still drawn
    }

    Cpu.cycles += uint32_t(SpriteCostTable[LastSpriteDrawn - n]);
    LastSpriteDrawn = n;

    int32_t x = Vic.regs[2 * n] + (((Vic.regs[0x10] >> n) & 1) << 8);
    if (x > 344) return;  // beyond the right edge: fetched, not shown

    // Sprite data comes from RAM in the VIC's bank, never from the Character ROM.
    uint32_t pointer = Ram[Vic.matrix_base + 0x3F8 + n];
    int32_t row = line - from;
    if (expanded_y) row >>= 1;
    uint32_t address = pointer * 64 + uint32_t(row) * 3;
    uint32_t data = uint32_t(Ram[Vic.bank_base + (address & 0x3FFF)]) << 16 |
                    uint32_t(Ram[Vic.bank_base + ((address + 1) & 0x3FFF)]) << 8 |
                    Ram[Vic.bank_base + ((address + 2) & 0x3FFF)];
    if (data == 0) return;

    // Sprite X 24 is the first shown pixel whatever the horizontal scroll.
    uint8_t* to = LineBuffer + x + 8 - Vic.xscroll;
    int variant = ((Vic.regs[0x1B] >> n) & 1) << 2 | ((Vic.regs[0x1D] >> n) & 1) << 1 | ((Vic.regs[0x1C] >> n) & 1);
    SpriteVariants[variant](to, data, n);
}

void after_sprites()
{
    LastSpriteDrawn = 10;
    memset(LineBuffer, 0x10, 24);
    memset(LineBuffer + LINE_PICTURE_START + 320, 0x10, 48);
    uint8_t& latch = Vic.regs[0x19];
    latch |= uint8_t((Vic.regs[0x1F] ? 2 : 0) | (Vic.regs[0x1E] ? 4 : 0));
    if (latch & Vic.regs[0x1A] & 6) {
        latch |= 0x80;
        irq_request();
    }
}

void sprites_resync()
{
    for (int n = 0; n < 8; n++) {
        SpriteState& s = Sprites[n];
        s.active_from = 0;
        if (!((Vic.regs[0x15] >> n) & 1)) continue;
        int32_t height = ((Vic.regs[0x17] >> n) & 1) ? SPRITE_HEIGHT_EXPANDED : SPRITE_HEIGHT;
        if (Vic.raster_line >= s.start_line && Vic.raster_line < s.start_line + height) {
            s.active_from = s.start_line;
            s.height = height;
        }
    }
}
