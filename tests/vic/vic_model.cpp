#include "vic_model.h"

#include <cstring>

namespace {

constexpr uint8_t MARK = 0x10;  // background mark of a pixel byte

// Graphics pixel x (0..319) of a display line in the mode that ECM, BMM and MCM select.
uint8_t graphics_pixel(const ModelLineInput& in, int x, const uint8_t* ram, const uint8_t* colour_ram,
                       const uint8_t* character_rom)
{
    const uint8_t* r = in.regs;
    bool ecm = r[0x11] & 0x40, bmm = r[0x11] & 0x20, mcm = r[0x16] & 0x10;
    int c = x / 8, k = x % 8;
    uint8_t s = in.screen[c];
    uint8_t colour = colour_ram[(in.colour_row + c) & 1023] >> 4;
    uint8_t bg0 = r[0x21] & 15;

    if (ecm && (bmm || mcm)) return 0;  // invalid modes: black, no mark

    uint8_t pattern;
    if (bmm) {
        uint32_t bitmap = in.bank_base + (r[0x18] & 0x08) * 0x400u;
        pattern = ram[bitmap + ((in.vc_base + c) & 1023) * 8 + in.row_counter];
    } else {
        uint32_t charset = in.bank_base + (r[0x18] & 0x0E) * 0x400u;
        int glyph = ecm ? (s & 63) : s;
        // Banks 0 and 2 see the Character ROM at $1000-$1FFF.
        if ((charset & 0x7000) == 0x1000)
            pattern = character_rom[(charset & 0x0FFF) + glyph * 8 + in.row_counter];
        else
            pattern = ram[charset + glyph * 8 + in.row_counter];
    }
    bool bit = (pattern >> (7 - k)) & 1;
    int pair = (pattern >> (6 - (k & 6))) & 3;

    if (bmm && mcm) {
        if (pair == 0) return bg0 | MARK;
        if (pair == 1) return (s >> 4) | MARK;
        if (pair == 2) return s & 15;
        return colour;
    }
    if (bmm) return bit ? s >> 4 : (s & 15) | MARK;
    if (mcm) {
        if (!(colour & 8)) return bit ? colour & 7 : bg0 | MARK;
        if (pair == 0) return bg0 | MARK;
        if (pair == 1) return (r[0x22] & 15) | MARK;
        if (pair == 2) return r[0x23] & 15;
        return colour & 7;
    }
    if (ecm) return bit ? colour : (r[0x21 + (s >> 6)] & 15) | MARK;
    return bit ? colour : bg0 | MARK;
}

int sprite_height(const ModelLineInput& in, int n) { return (in.regs[0x17] >> n) & 1 ? 41 : 20; }

}  // namespace

void model_sprites_resync(ModelSprites& sprites, const ModelLineInput& in)
{
    for (int n = 0; n < 8; n++) {
        sprites.active_from[n] = 0;
        int start = in.regs[2 * n + 1] + 1;
        if ((in.regs[0x15] >> n) & 1 && in.line >= start && in.line < start + sprite_height(in, n)) {
            sprites.active_from[n] = start;
            sprites.height[n] = sprite_height(in, n);
        }
    }
}

ModelLineOutput model_line(const ModelLineInput& in, ModelSprites& sprites, const uint8_t* ram,
                           const uint8_t* colour_ram, const uint8_t* character_rom)
{
    const uint8_t* r = in.regs;
    ModelLineOutput out;
    // The line as the VIC builds it: 32 pixels left of the picture, 320 picture
    // pixels, 48 to the right. Left of the picture lies what the horizontal scroll
    // shifts in, the background colour; further out nothing but the mark.
    uint8_t line[400];
    memset(line, MARK, sizeof line);
    uint8_t background = (r[0x21] & 15) | MARK;
    for (int i = 24; i < 32; i++) line[i] = background;

    bool graphics = in.zone == RowZone::Band && in.row_counter < 8;
    for (int x = 0; x < 320; x++) {
        if (graphics)
            line[32 + x] = graphics_pixel(in, x, ram, colour_ram, character_rom);
        else  // idle: the last byte of the bank decides, black unless it is 0
            line[32 + x] = ram[in.bank_base + 0x3FFF] ? 0 : background;
    }

    int xscroll = r[0x16] & 7;
    for (int n = 7; n >= 0 && r[0x15]; n--) {
        int start = r[2 * n + 1] + 1;
        bool enabled = (r[0x15] >> n) & 1;
        if (sprites.active_from[n] == 0 && !(enabled && start == (in.line & 255))) continue;
        int from = sprites.active_from[n];
        if (from == 0) {
            from = sprites.active_from[n] = (in.line & 0x100) | start;
            sprites.height[n] = sprite_height(in, n);
        } else if (in.line - from >= sprites.height[n]) {
            sprites.active_from[n] = 0;  // its last line, still drawn
        }

        int x = r[2 * n] + ((r[0x10] >> n) & 1) * 256;
        if (x > 344) continue;
        int row = in.line - from;
        if ((r[0x17] >> n) & 1) row /= 2;
        uint32_t address = in.sprite_pointers[n] * 64u + uint32_t(row) * 3;
        uint32_t data = 0;
        for (int i = 0; i < 3; i++) data = data << 8 | ram[in.bank_base + ((address + i) & 0x3FFF)];

        bool wide = (r[0x1D] >> n) & 1, multicolour = (r[0x1C] >> n) & 1, behind = (r[0x1B] >> n) & 1;
        uint8_t owner = uint8_t(n << 5);
        int width = wide ? 48 : 24;
        for (int i = 0; i < width; i++) {
            int p = wide ? i / 2 : i;  // pixel of the 24
            uint8_t colour;
            if (multicolour) {
                int pair = (data >> (22 - (p & ~1))) & 3;
                if (pair == 0) continue;
                colour = pair == 1 ? r[0x25] : pair == 2 ? r[0x27 + n] : r[0x26];
            } else {
                if (!((data >> (23 - p)) & 1)) continue;
                colour = r[0x27 + n];
            }
            uint8_t sprite = (colour & 15) | owner;
            uint8_t& old = line[x + 8 - xscroll + i];
            if (!(old & MARK)) out.sprite_background |= uint8_t(1 << n);
            if (old >> 5) out.sprite_sprite |= uint8_t(1 << (old >> 5) | 1 << n);
            if (!behind)
                old = sprite | (old & MARK);
            else if (old & MARK)
                old = sprite | MARK;
            else
                old = (old & 15) | owner;
        }
    }

    memcpy(out.pixels, line + 32 - xscroll, 320);
    if (!(r[0x16] & 0x08)) {
        // 38 columns: the border covers 7 pixels on the left and 9 on the right.
        uint8_t border = (r[0x20] & 15) | MARK;
        memset(out.pixels, border, 7);
        memset(out.pixels + 311, border, 9);
    }
    return out;
}
