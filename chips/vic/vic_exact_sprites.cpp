// The hardware-exact VIC's sprites: DMA switched on by the Y compare of cycles 55 and
// 56, MC and MCBASE with the Y expansion flip-flop (and the crunch of a $D017 write in
// cycle 15), the fetches of each sprite's cycles, the row shown from the pixel whose X
// equals the sprite's, and the collisions of each cycle with their interrupt.
#include <algorithm>
#include <bit>

#include "chips/vic/vic_exact.h"
#include "chips/vic/vic_exact_cycles.h"
#include "chips/vic/vic_pixels.h"
#include "core/scheduler.h"

namespace {

// Per data byte, the pixels of a sprite's row as bits (leftmost pixel highest): each
// bit two pixels wide, and the pixels of each bit-pair value, narrow and wide.
struct SpritePlaneTables {
    uint16_t wide[256];
    uint8_t pairs[256][4];
    uint16_t pairs_wide[256][4];
    constexpr SpritePlaneTables() : wide(), pairs(), pairs_wide()
    {
        for (int b = 0; b < 256; b++) {
            for (int bit = 0; bit < 8; bit++)
                if (b & (1 << bit)) wide[b] |= uint16_t(3 << (2 * bit));
            for (int j = 0; j < 4; j++) {
                int v = (b >> (2 * j)) & 3;
                pairs[b][v] |= uint8_t(3 << (2 * j));
                pairs_wide[b][v] |= uint16_t(15 << (4 * j));
            }
        }
    }
};
constexpr SpritePlaneTables PlaneTables;

// The pixel planes of a row of `bits` data bits (the first in bit 23) in the mode of
// sprite n: [0] its colour, [1] multicolour 0, [2] multicolour 1; returns its width.
int make_planes(VicExactSprite& s, int n, uint32_t data, int bits)
{
    bool wide = (Vic.regs[0x1D] >> n) & 1, multicolour = (Vic.regs[0x1C] >> n) & 1;
    uint32_t b[3] = {(data >> 16) & 0xFF, (data >> 8) & 0xFF, data & 0xFF};
    for (uint64_t& plane : s.planes) plane = 0;
    for (int i = 0; i < 3; i++) {
        if (!multicolour) {
            s.planes[0] |= wide ? uint64_t(PlaneTables.wide[b[i]]) << (48 - 16 * i) : uint64_t(b[i]) << (56 - 8 * i);
            continue;
        }
        // Pair 10 the sprite colour, 01 multicolour 0, 11 multicolour 1.
        static constexpr int Pair[3] = {2, 1, 3};
        for (int p = 0; p < 3; p++)
            s.planes[p] |= wide ? uint64_t(PlaneTables.pairs_wide[b[i]][Pair[p]]) << (48 - 16 * i)
                                : uint64_t(PlaneTables.pairs[b[i]][Pair[p]]) << (56 - 8 * i);
    }
    s.run_wide = wide;
    return bits * (wide ? 2 : 1);
}

// The 8 bits of a plane from pixel p of the row on (p may be negative: the row begins
// inside the cycle).
inline uint32_t plane_slice(uint64_t plane, int p)
{
    return p >= 0 ? uint32_t((plane << p) >> 56) : uint32_t((plane >> 56) >> -p);
}

inline int sprite_x(int n) { return Sprites[n].x; }

// The line cycle of each sprite's p-access.
struct SpriteFetchCycles {
    int of[8];
    constexpr SpriteFetchCycles() : of()
    {
        for (int k = 1; k < 64; k++)
            if (VicCycles[k].work & CYCLE_SPRITE_FETCH) of[VicCycles[k].sprite] = k;
    }
};
constexpr SpriteFetchCycles FetchCycles;

// The line cycle in which a sprite's X comes; X 504 to 511 never comes.
inline int start_cycle(int x) { return (x + VIC_LINE_PIXELS - VicCycles[1].x) % VIC_LINE_PIXELS / 8 + 1; }

// The line cycles (bits 1..63) of the current line that a running row has pixels in.
uint64_t run_cycles_in_line(const VicExactSprite& s)
{
    const VicExactState& v = VicExact;
    int32_t first = int32_t(s.run_cycle - v.line_start) + 1;
    int32_t last = first + (s.run_offset + s.run_pixels - 1) / 8;
    first = std::max(first, 1);
    last = std::min(last, 63);
    if (first > last) return 0;
    return (~0ull << first) & (~0ull >> (63 - last));
}

}  // namespace

void vic_exact_sprite_fetch(int n)
{
    VicExactSprite& s = VicExact.sprites[n];
    if (!s.dma) return;
    // The pointer from the end of the video matrix, the three bytes from the bank.
    uint32_t block = uint32_t(Ram[Vic.matrix_base + 0x3F8 + uint32_t(n)]) << 6;
    const uint8_t* bank = Ram + Vic.bank_base;
    uint32_t data = 0;
    for (int i = 0; i < 3; i++) {
        data = data << 8 | bank[(block + s.mc) & 0x3FFF];
        s.mc = (s.mc + 1) & 63;
    }
    s.data = data;
    s.loaded = true;
}

void vic_exact_sprites_advance(int step)
{
    for (int n = 0; n < 8; n++) {
        VicExactSprite& s = VicExact.sprites[n];
        // The flip-flop stays set while the sprite's Y expansion is off.
        if (!((Vic.regs[0x17] >> n) & 1)) s.expand = true;
        if (!s.dma || !s.expand) continue;
        s.mcbase = uint8_t((s.mcbase + step) & 63);
        if (step == 1 && s.mcbase == 63) s.dma = false;
    }
}

void vic_exact_sprites_check(bool toggle)
{
    VicExactState& v = VicExact;
    uint8_t expand = Vic.regs[0x17], enabled = Vic.regs[0x15];
    for (int n = 0; n < 8; n++) {
        VicExactSprite& s = v.sprites[n];
        bool y_expanded = (expand >> n) & 1;
        if (toggle && y_expanded) s.expand = !s.expand;
        if (!s.dma && ((enabled >> n) & 1) && Vic.regs[1 + 2 * n] == (v.line & 0xFF)) {
            s.dma = true;
            s.mcbase = 0;
            if (y_expanded) s.expand = false;
        }
    }
    // The round of fetches from cycle 58 on.
    uint8_t round = 0;
    for (int n = 0; n < 8; n++)
        if (v.sprites[n].dma) round |= uint8_t(1 << n);
    v.round_dma = round;
    v.round_start = v.line_start;
}

void vic_exact_sprites_load_counters()
{
    for (VicExactSprite& s : VicExact.sprites) s.mc = s.mcbase;
}

bool vic_exact_sprites_showing()
{
    for (int n = 0; n < 8; n++) {
        const VicExactSprite& s = VicExact.sprites[n];
        if (s.run_pixels || (s.loaded && sprite_x(n) < VIC_LINE_PIXELS)) return true;
    }
    return false;
}

uint32_t vic_exact_sprites_next_pixel(uint32_t after)
{
    const VicExactState& v = VicExact;
    uint32_t best = CYCLE_IDLE;
    for (int n = 0; n < 8; n++) {
        const VicExactSprite& s = v.sprites[n];
        if (s.run_pixels) return after;
        if (sprite_x(n) >= VIC_LINE_PIXELS || !(s.loaded || s.dma)) continue;
        // A row still to be fetched: the plan is made again at its fetch.
        int cycle = s.loaded ? start_cycle(sprite_x(n)) : FetchCycles.of[n];
        uint32_t at = v.line_start + uint32_t(cycle - 1);
        if (int32_t(at - after) < 0) at += VIC_CYCLES_PER_LINE;
        best = std::min(best, at);
    }
    return best;
}

void vic_exact_sprites_draw(int first, int last)
{
    VicExactState& v = VicExact;
    // Rows whose X comes in these cycles begin there.
    for (int n = 0; n < 8; n++) {
        VicExactSprite& s = v.sprites[n];
        int x = sprite_x(n);
        if (!s.loaded || s.run_pixels || x >= VIC_LINE_PIXELS) continue;
        int position = (x + VIC_LINE_PIXELS - VicCycles[1].x) % VIC_LINE_PIXELS;
        int cycle = start_cycle(x);
        if (cycle < first || cycle > last) continue;
        s.loaded = false;
        s.run_cycle = v.line_start + uint32_t(cycle - 1);
        s.run_offset = position & 7;
        s.run_data = s.data;
        s.run_pixels = make_planes(s, n, s.data, 24);
    }

    uint64_t range = (~0ull << first) & (~0ull >> (63 - last));
    uint64_t in_line[8] = {};
    uint64_t covered = 0;
    for (int n = 0; n < 8; n++)
        if (v.sprites[n].run_pixels) covered |= in_line[n] = run_cycles_in_line(v.sprites[n]) & range;
    if (!covered) return;

    uint8_t collided_sprites = Vic.regs[0x1E], collided_data = Vic.regs[0x1F];
    uint64_t zero = 0;
    bool zero_made = false;
    while (covered) {
        int k = std::countr_zero(covered);
        covered &= covered - 1;
        uint32_t cycle = v.line_start + uint32_t(k - 1);
        uint8_t* at = v.pixels + VicCycles[k].x;
        // Beyond cycles 15..56 the graphics show their zero pattern.
        if (k < OUT_FIRST_CYCLE || k > OUT_LAST_CYCLE) {
            if (!zero_made) {
                zero = vic_exact_zero_pixels();
                zero_made = true;
            }
            store_pixels(at, zero);
        }
        for (int n = 7; n >= 0; n--) {
            if (!((in_line[n] >> k) & 1)) continue;
            VicExactSprite& s = v.sprites[n];
            int p = int(cycle - s.run_cycle) * 8 - s.run_offset;
            uint64_t m0 = VicMasks.hires[plane_slice(s.planes[0], p)];
            uint64_t m1 = VicMasks.hires[plane_slice(s.planes[1], p)];
            uint64_t m2 = VicMasks.hires[plane_slice(s.planes[2], p)];
            if (p + 8 >= s.run_pixels) s.run_pixels = 0;  // the row's last pixels
            uint64_t mask = m0 | m1 | m2;
            if (!mask) continue;
            SpriteWords w = sprite_words(n);
            uint64_t sprite = (w.colour & m0) | (w.multicolour0 & m1) | (w.multicolour1 & m2);
            uint64_t unmarked = 0;
            uint32_t owners = 0;
            if ((Vic.regs[0x1B] >> n) & 1)
                merge_pixels<true>(at, mask, sprite, w, unmarked, owners);
            else
                merge_pixels<false>(at, mask, sprite, w, unmarked, owners);
            if (unmarked & MARK_BITS) Vic.regs[0x1F] |= uint8_t(1 << n);
            if (owners) Vic.regs[0x1E] |= uint8_t(owners | (1 << n));
        }
    }

    // A collision register that was clear latches its interrupt source.
    uint8_t& latch = Vic.regs[0x19];
    if (!collided_data && Vic.regs[0x1F]) latch |= 0x02;
    if (!collided_sprites && Vic.regs[0x1E]) latch |= 0x04;
    if ((latch & Vic.regs[0x1A] & 0x0F) && !(latch & 0x80)) {
        latch |= 0x80;
        irq_request();
    }
}

void vic_exact_sprites_replan()
{
    VicExactState& v = VicExact;
    // The next cycle continues each running row in its new mode with the bits it has
    // not shown yet.
    uint32_t next = v.line_start + uint32_t(v.cycle - 1);
    for (int n = 0; n < 8; n++) {
        VicExactSprite& s = v.sprites[n];
        if (!s.run_pixels) continue;
        int shown = int(next - s.run_cycle) * 8 - s.run_offset;
        if (shown <= 0) {
            s.run_pixels = make_planes(s, n, s.run_data, 24);
            continue;
        }
        int scale = s.run_wide ? 2 : 1;
        int used = shown / scale, bits = s.run_pixels / scale - used;
        if (bits <= 0) {
            s.run_pixels = 0;
            continue;
        }
        s.run_data = (s.run_data << used) & 0xFFFFFF;
        s.run_cycle = next;
        s.run_offset = 0;
        s.run_pixels = make_planes(s, n, s.run_data, bits);
    }
}
