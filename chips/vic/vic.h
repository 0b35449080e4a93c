// VIC: register file, raster timing and interrupt, line sequencing, renderers, sprites.
#pragma once

#include <cstdint>

#include "core/memory.h"

constexpr int VIC_CYCLES_PER_LINE = 63;
constexpr int VIC_LINES_PER_FRAME = 312;
constexpr uint32_t VIC_CYCLES_PER_FRAME = 19656;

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
};

extern VicState Vic;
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

// The monitor's VIC lines ("VicFetch ...", "Bank ...", "Displaymode: ...").
void vic_report();
