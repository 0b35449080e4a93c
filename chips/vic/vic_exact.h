// The hardware-exact VIC (ZUVEXACT=1): the PAL chip's 63 cycles per line as the
// published timing diagrams give them, with the bad-line condition, the display and
// idle states, the video and row counters, the border flip-flops, sprite DMA with the
// Y expansion flip-flop, BA three cycles ahead of the stolen cycles, the picture drawn 8
// pixels per cycle with the registers of that cycle, collisions at their pixel and the
// light pen. Chosen once at start-up (vic_select_exact); it shares the register image,
// pointers, colour words and the pixel logic with the standard VIC.
//
// Time. The VIC's part of a cycle comes before the processor's access in that cycle
// (see core/cpu_exact.h): a register written in cycle c shows from the pixels of cycle
// c + 1 on. The VIC works lazily: vic_exact_catch_up runs it up to a cycle whenever
// something could see or change what it does there (its registers, colour RAM, a RAM
// page it fetches from, CIA2's bank bits, the light pen line); its scheduler slot
// brings it up at the cycles it must act at by itself (BA windows, the frame's end,
// a collision that may raise an interrupt). The result is that of a chip run cycle by
// cycle.
//
// Cycles are numbered 1 to 63 in a line; the raster line counts up at cycle 1. The X
// coordinate (the sprites' and the borders') of the 8 pixels a cycle draws is in
// VicCycles; X runs from 0 to 503 and the first pixel of the display window, X 24, is
// drawn in cycle 16.
#pragma once

#include <cstdint>

#include "chips/vic/vic.h"

constexpr int VIC_LINE_PIXELS = 504;  // X 0..503: 63 cycles of 8 pixels

struct VicExactSprite {
    uint8_t mc, mcbase;  // data counter and its base, 6 bits each
    bool dma;            // its rows are fetched
    bool expand;         // Y expansion flip-flop: set, the row advances at cycles 15 and 16
    bool loaded;         // a row is fetched and waits for its X position
    uint32_t data;       // that row, 24 bits
    // The row being shown: the cycle of its first pixel and that pixel's place in it,
    // its width in pixels (0: none shown), the data it shows, and which of its pixels
    // show the sprite colour, multicolour 0 and multicolour 1 (pixel i at bit 63 - i).
    uint32_t run_cycle;
    int32_t run_offset;
    int32_t run_pixels;
    bool run_wide;  // two pixels a bit
    uint32_t run_data;
    uint64_t planes[3];
};

struct VicExactState {
    uint32_t frame_start;  // cycle 1 of line 0 of this frame
    uint32_t line_start;   // cycle 1 of the line the VIC works in
    int32_t line;          // its raster line, 0..311
    int32_t cycle;         // the next cycle of that line to work through, 1..64

    int32_t vc, vc_base;  // video counter and its base (10 bits)
    int32_t rc;           // row counter (3 bits)
    int32_t vmli;         // index into the line of c-data (0..40)
    bool display;         // display state; idle otherwise
    bool bad_line;        // the bad-line condition holds
    bool den_seen;        // DEN was set in a cycle of line $30
    int32_t ba_from;      // the cycle BA went low for this line's c-accesses (0: none)
    int32_t cacc_last;    // the last cycle of its c-accesses
    uint8_t colours[40];  // c-data colours (colour x 16); the screen codes are Vic.char_codes

    bool main_border, vertical_border;  // the border flip-flops
    int32_t row_border;                 // the row's border colour where it is all border, else -1

    uint64_t gfx_word;   // the eight pixels the graphics loaded last
    int32_t gfx_scroll;  // the horizontal scroll they were loaded with

    VicExactSprite sprites[8];
    uint8_t round_dma;     // the sprites fetched in the round from cycle 58 of the line at
    uint32_t round_start;  // round_start (the round's DMA as cycles 55 and 56 decided it)

    bool drawing;  // the frame is drawn (frame skipping)
    bool lp_high;  // the light pen line (joystick port 1's fire line) as last seen
    bool lp_done;  // the light pen has latched in this frame
    uint8_t lp_x, lp_y;

    uint8_t pixels[VIC_LINE_PIXELS + 8];  // the line's pixel bytes by X
};

extern VicExactState VicExact;

// The exact VIC's register table, colour RAM and scheduler actions (slots 1 and 2 in
// place of the line action and the raster interrupt).
extern const RegisterHandlers VicExactRegisters[VIC_REGISTER_COUNT];
extern const RegisterHandlers VicExactColourRam;
void vic_exact_event();
void vic_exact_raster_irq_action();

// After memory_build and the chips' tables: the exact VIC's handlers in place, and the
// CIA port writes that move its bank or the light pen line wrapped to reach it.
void vic_select_exact();
// Machine reset (harmless in the standard mode, which never looks at it).
void vic_exact_reset();
void vic_exact_rebase(uint32_t amount);

// Runs the VIC through its part of cycle `through`.
void vic_exact_catch_up(uint32_t through);
// The raster line a read shows in cycle `at`.
int vic_exact_raster_at(uint32_t at);

// Between the exact VIC's modules.
int vic_exact_cycle_at(uint32_t at);        // the line cycle (1..63) of cycle `at`
void vic_exact_plan();                      // the slot at the next cycle the VIC must act at
void vic_exact_set_stall(uint32_t at);      // BA as it is at cycle `at`, for the reads
void vic_exact_control1_written();          // $D011 written: DEN of line $30, the bad line, BA
void vic_exact_watch_pages();               // the RAM pages the processor's writes tell it of
void vic_exact_schedule_raster_irq();       // the raster interrupt's slot from the compare line
uint64_t vic_exact_zero_pixels();           // what the graphics show with no pattern loaded
// Sprites: cycle work, drawing over cycles first..last of the line, and the planes of a
// running row after $D01C or $D01D changed.
void vic_exact_sprite_fetch(int n);
void vic_exact_sprites_advance(int step);
void vic_exact_sprites_check(bool toggle);
void vic_exact_sprites_load_counters();
bool vic_exact_sprites_showing();
uint32_t vic_exact_sprites_next_pixel(uint32_t after);  // the first cycle from `after` a row may show in
void vic_exact_sprites_draw(int first, int last);
void vic_exact_sprites_replan();
void vic_exact_light_pen_input();           // the light pen line may have changed
