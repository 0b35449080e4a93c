// Sprites: vertical state, fetch cost, the eight drawing variants and collisions read
// from the background mark and owner bits of the pixel bytes already in LineBuffer.
#include <cstring>

#include "chips/vic/vic.h"
#include "chips/vic/vic_masks.h"
#include "chips/vic/vic_pixels.h"
#include "core/cpu.h"
#include "core/scheduler.h"

namespace {

// Cycles a sprite's data fetch takes, by LastSpriteDrawn - n: the next lower sprite
// shares part of the fetch (2), one number between costs 4, anything else 5.
constexpr int32_t SpriteCostTable[12] = {5, 2, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5};

constexpr int32_t SPRITE_HEIGHT = 20, SPRITE_HEIGHT_EXPANDED = 41;

// One data byte of a sprite line: 8 pixels, or 16 when X-expanded.
template <bool Behind, bool Wide, bool Multicolour>
inline void draw_byte(uint8_t* to, uint8_t b, const SpriteWords& w, uint64_t& unmarked, uint32_t& owners)
{
    if (!b) return;
    for (int half = 0; half < (Wide ? 2 : 1); half++) {
        uint64_t mask, sprite;
        if (Multicolour) {
            const uint64_t(&pairs)[4] = Wide ? VicMasks.pair_wide[b][half] : VicMasks.pair[b];
            mask = ~pairs[0];
            sprite = (w.multicolour0 & pairs[1]) | (w.colour & pairs[2]) | (w.multicolour1 & pairs[3]);
        } else {
            mask = Wide ? VicMasks.hires_wide[b][half] : VicMasks.hires[b];
            sprite = w.colour & mask;
        }
        merge_pixels<Behind>(to + 8 * half, mask, sprite, w, unmarked, owners);
    }
}

// One sprite line in one of the eight variants, eight pixels at a time.
template <bool Behind, bool Wide, bool Multicolour>
void draw_variant(uint8_t* to, uint32_t data, int n)
{
    SpriteWords w = sprite_words(n);
    uint64_t unmarked = 0;
    uint32_t owners = 0;
    constexpr int BytePixels = Wide ? 16 : 8;
    draw_byte<Behind, Wide, Multicolour>(to, uint8_t(data >> 16), w, unmarked, owners);
    draw_byte<Behind, Wide, Multicolour>(to + BytePixels, uint8_t(data >> 8), w, unmarked, owners);
    draw_byte<Behind, Wide, Multicolour>(to + 2 * BytePixels, uint8_t(data), w, unmarked, owners);
    if (unmarked & MARK_BITS) Vic.regs[0x1F] |= uint8_t(1 << n);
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

uint8_t SpriteStartMask[257];
uint8_t SpriteActiveMask;

void sprite_set_start_line(int n, int32_t start_line)
{
    uint8_t bit = uint8_t(1 << n);
    SpriteStartMask[Sprites[n].start_line] &= uint8_t(~bit);
    Sprites[n].start_line = start_line;
    SpriteStartMask[start_line] |= bit;
}

void sprite_set_x(int n) { Sprites[n].x = Vic.regs[2 * n] | ((Vic.regs[0x10] >> n) & 1) << 8; }

void sprites_set_variants()
{
    for (int n = 0; n < 8; n++)
        Sprites[n].variant = ((Vic.regs[0x1B] >> n) & 1) << 2 | ((Vic.regs[0x1D] >> n) & 1) << 1 | ((Vic.regs[0x1C] >> n) & 1);
}

void draw_sprite_line(int n)
{
    SpriteState& s = Sprites[n];
    int32_t line = Vic.raster_line;
    bool expanded_y = (Vic.regs[0x17] >> n) & 1;
    int32_t from = s.active_from;
    if (from == 0) {
        from = s.active_from = (line & 0x100) | s.start_line;
        s.height = expanded_y ? SPRITE_HEIGHT_EXPANDED : SPRITE_HEIGHT;
        SpriteActiveMask |= uint8_t(1 << n);
    } else if (line - from >= s.height) {
        s.active_from = 0;  // the last line, still drawn
        SpriteActiveMask &= uint8_t(~(1 << n));
    }

    Cpu.cycles += uint32_t(SpriteCostTable[LastSpriteDrawn - n]);
    LastSpriteDrawn = n;

    int32_t x = s.x;
    if (x > 344) return;  // beyond the right edge: fetched, not shown

    // Sprite data comes from RAM in the VIC's bank, never from the Character ROM.
    uint32_t pointer = Ram[Vic.matrix_base + 0x3F8 + n];
    int32_t row = line - from;
    if (expanded_y) row >>= 1;
    uint32_t address = pointer * 64 + uint32_t(row) * 3;
    const uint8_t* bank = Ram + Vic.bank_base;
    uint32_t data;
    if (address <= 0x3FFD) [[likely]]
        data = uint32_t(bank[address]) << 16 | uint32_t(bank[address + 1]) << 8 | bank[address + 2];
    else  // a row beyond the block's 21 (Y expansion switched off part way) wraps in the bank
        data = uint32_t(bank[address & 0x3FFF]) << 16 | uint32_t(bank[(address + 1) & 0x3FFF]) << 8 |
               bank[(address + 2) & 0x3FFF];
    if (data == 0) return;

    // Sprite X 24 is the first shown pixel whatever the horizontal scroll.
    uint8_t* to = LineBuffer + x + 8 - Vic.xscroll;
    SpriteVariants[s.variant](to, data, n);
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
    SpriteActiveMask = 0;
    for (int n = 0; n < 8; n++) {
        SpriteState& s = Sprites[n];
        s.active_from = 0;
        if (!((Vic.regs[0x15] >> n) & 1)) continue;
        int32_t height = ((Vic.regs[0x17] >> n) & 1) ? SPRITE_HEIGHT_EXPANDED : SPRITE_HEIGHT;
        if (Vic.raster_line >= s.start_line && Vic.raster_line < s.start_line + height) {
            s.active_from = s.start_line;
            s.height = height;
            SpriteActiveMask |= uint8_t(1 << n);
        }
    }
}
