// VIC: register file, raster timing and interrupt, line sequencing, renderers, sprites.
#pragma once

#include <cstdint>

#include "core/memory.h"

constexpr int VIC_CYCLES_PER_LINE = 63;
constexpr int VIC_LINES_PER_FRAME = 312;
constexpr uint32_t VIC_CYCLES_PER_FRAME = 19656;
constexpr int VIC_BAD_LINE_CYCLES = 43;

// One phase of the line sequencing: the work of the line action for raster_line.
using VicPhase = void (*)();

struct VicState {
    uint8_t regs[47];            // $D000-$D02E as stored (see the register table)
    int32_t raster_line;         // the line the next line action processes
    uint32_t line_action_cycle;  // scheduler slot 1
    int32_t raster_compare;      // 9-bit raster interrupt line
    uint32_t irq_action_cycle;   // scheduler slot 2
    int32_t written_yscroll;     // low three bits of the last $D011 write
    int32_t xscroll;             // $D016 & 7
    int32_t line_renderer;       // renderer index 0..7
    uint32_t bank_base, matrix_base, bitmap_base;  // offsets into RAM
    const uint8_t* charset_base;                    // into RAM or the Character ROM
    uint32_t border_word, background_word;          // four pixel bytes with the background mark

    // Line sequencing.
    VicPhase line_phase;           // runs at the next line action
    VicPhase first_visible_phase;  // takes over at line 18 of the next drawn frame
    int32_t vc_base;               // offset of the current character row in the screen, -40 at frame start
    int32_t row_counter;           // pixel row in the character row; 8 and above: idle
    int32_t colour_row;            // offset of the current row in ColourRam (taken modulo 1024)
    uint32_t char_codes[40];       // screen codes of the current row, each times 8
};

// One sprite's vertical state and colour.
struct SpriteState {
    int32_t start_line;    // Y register + 1
    int32_t active_from;   // line at which the current display began; 0 = not active
    int32_t height;        // lines drawn after active_from: 20, or 41 when Y-expanded
    uint32_t colour_word;  // colour | n * 32 in each byte
    // Kept from the registers as they are written:
    int32_t x;        // X register + 256 for its bit of $D010
    int32_t variant;  // drawing variant: behind background x 4 + X expansion x 2 + multicolour
};

extern VicState Vic;

// Renderer index from ECM, BMM (bits 6, 5 of $D011) and MCM (bit 4 of $D016).
inline void vic_select_renderer()
{
    Vic.line_renderer = ((Vic.regs[0x11] & 0x60) + (Vic.regs[0x16] & 0x10)) >> 4;
}
extern SpriteState Sprites[8];
extern int32_t LastSpriteDrawn;  // sprite drawn last on the current line, 10 when none
extern int VicFetch;     // -f, default 13
extern int VicFetchAdd;  // -F, default 2
extern uint8_t ColourRam[1024];  // colour x 16
// 32 pixels of left margin, 320 picture pixels, 48 pixels of right margin.
constexpr int LINE_BUFFER_SIZE = 400, LINE_PICTURE_START = 32;
extern uint8_t LineBuffer[LINE_BUFFER_SIZE];

// Register table for AccessKinds 7..53, and colour RAM (kind 83).
extern const RegisterHandlers VicRegisters[VIC_REGISTER_COUNT];
extern const RegisterHandlers ColourRamHandlers;

// Scheduler actions of slots 1 and 2.
void vic_line_action();
void vic_raster_irq_action();

// Program start: pointers and tables. Machine reset: the line sequencing restarts.
void vic_init();
void vic_reset();
void vic_recompute_pointers();

// The IRQ input, wired to both requesters: bit 7 of the VIC's latch or of CIA1's flags.
void vic_update_irq_line();

// The raster line a read of $D011/$D012 shows now.
int vic_visible_line();

// Mid-line vertical-scroll effects of a $D011 write, before the value is stored.
void vic_d011_midline(uint8_t value);

// The phases of the line sequencing.
void phase_vblank();
void phase_border();
void phase_open_top();
void phase_top();
void phase_top24();
void phase_display();
void phase_border24();
void phase_bottom();
void phase_open_bottom();
void phase_frame_end();

// Renderers: each fills the 320 picture pixels of LineBuffer for the current row. The
// line-at-a-time VIC's take the row's colours from colour RAM at colour_row; the
// hardware-exact VIC's are given the 40 colour bytes (colour x 16) it fetched.
using VicRenderer = void (*)();
using VicColourRenderer = void (*)(const uint8_t* colours);
extern const VicRenderer LineRenderers[8];
extern const VicColourRenderer ColourLineRenderers[8];
// Entry (b << 12) + (f << 8) + p: the eight pixel bytes of pattern byte p, left to
// right in memory order: foreground f (0-15) for set bits, background b with the
// background mark for clear ones.
extern uint64_t EightPixelTable[16 * 16 * 256];
void build_eight_pixel_table();
// The text lines kept from the last frame are not used again (start, reset, and a test
// that changes the Character ROM).
void vic_forget_text_lines();

// Sprites.
// Per start line (1-256): the sprites whose Y register starts them there.
extern uint8_t SpriteStartMask[257];
// The sprites whose active_from is not 0.
extern uint8_t SpriteActiveMask;
// A Y register write: the sprite's start line moves.
void sprite_set_start_line(int n, int32_t start_line);
// After a write of an X register or $D010, or of $D01B, $D01C or $D01D: the sprites'
// x and variant from the registers.
void sprite_set_x(int n);
void sprites_set_variants();
void draw_sprite_line(int n);
void sprites_resync();
void after_sprites();

// The monitor's VIC lines ("VicFetch ...", "Bank ...", "Displaymode: ...").
void vic_report();
