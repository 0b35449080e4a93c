// The PAL VIC's line, cycle by cycle: what the chip does in each of its 63 cycles and
// the X coordinate of the 8 pixels it draws there, after the published timing diagrams
// of the chip. Accesses of a cycle: p sprite pointer, s sprite data, r DRAM refresh,
// c screen code and colour (bad lines), g graphics, i idle access.
#pragma once

#include <cstdint>

enum VicCycleWork : uint16_t {
    CYCLE_RASTER = 1 << 0,         // the raster line counts up: the line's work begins
    CYCLE_SPRITE_FETCH = 1 << 1,   // the sprite's pointer, and its data where its DMA is on
    CYCLE_SPRITE_BUS = 1 << 2,     // the sprite's last two data accesses
    CYCLE_REFRESH = 1 << 3,        // a DRAM refresh access
    CYCLE_VC_LOAD = 1 << 4,        // VCBASE into VC, VMLI cleared, RC cleared on a bad line
    CYCLE_MCBASE_2 = 1 << 5,       // MCBASE += 2 where the expansion flip-flop is set
    CYCLE_MCBASE_1 = 1 << 6,       // MCBASE += 1 there; at 63 the sprite's DMA ends
    CYCLE_C_ACCESS = 1 << 7,       // a c-access while BA is low for a bad line
    CYCLE_G_ACCESS = 1 << 8,       // a g-access: pattern of the display, or the idle byte
    CYCLE_EXPAND_TOGGLE = 1 << 9,  // the expansion flip-flop turns where Y expansion is on
    CYCLE_SPRITE_CHECK = 1 << 10,  // DMA on for a sprite whose Y is the line
    CYCLE_IDLE_ACCESS = 1 << 11,   // an idle access
    CYCLE_RC = 1 << 12,            // MCBASE into MC; RC 7 ends the row; RC counts
    CYCLE_VBORDER = 1 << 13,       // the vertical border compares the line
};

struct VicCycle {
    uint16_t x;      // X of the first of the cycle's 8 pixels
    uint16_t work;   // VicCycleWork
    int8_t sprite;   // the sprite of the p- and s-accesses, -1 none
};

// Cycles count from 1; row 0 stands for nothing.
constexpr VicCycle VicCycles[64] = {
    {  0, 0, -1},                                                                     //  - (cycles count from 1)
    {408, CYCLE_RASTER | CYCLE_SPRITE_FETCH, 3},                                      //  1 p3 s3
    {416, CYCLE_SPRITE_BUS, 3},                                                       //  2 s3 s3
    {424, CYCLE_SPRITE_FETCH, 4},                                                     //  3 p4 s4
    {432, CYCLE_SPRITE_BUS, 4},                                                       //  4 s4 s4
    {440, CYCLE_SPRITE_FETCH, 5},                                                     //  5 p5 s5
    {448, CYCLE_SPRITE_BUS, 5},                                                       //  6 s5 s5
    {456, CYCLE_SPRITE_FETCH, 6},                                                     //  7 p6 s6
    {464, CYCLE_SPRITE_BUS, 6},                                                       //  8 s6 s6
    {472, CYCLE_SPRITE_FETCH, 7},                                                     //  9 p7 s7
    {480, CYCLE_SPRITE_BUS, 7},                                                       // 10 s7 s7
    {488, CYCLE_REFRESH, -1},                                                         // 11 r
    {496, CYCLE_REFRESH, -1},                                                         // 12 r
    {  0, CYCLE_REFRESH, -1},                                                         // 13 r
    {  8, CYCLE_REFRESH | CYCLE_VC_LOAD, -1},                                         // 14 r
    { 16, CYCLE_REFRESH | CYCLE_MCBASE_2 | CYCLE_C_ACCESS, -1},                       // 15 r, c
    { 24, CYCLE_MCBASE_1 | CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                      // 16 g, c
    { 32, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 17 g, c
    { 40, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 18 g, c
    { 48, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 19 g, c
    { 56, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 20 g, c
    { 64, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 21 g, c
    { 72, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 22 g, c
    { 80, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 23 g, c
    { 88, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 24 g, c
    { 96, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 25 g, c
    {104, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 26 g, c
    {112, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 27 g, c
    {120, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 28 g, c
    {128, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 29 g, c
    {136, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 30 g, c
    {144, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 31 g, c
    {152, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 32 g, c
    {160, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 33 g, c
    {168, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 34 g, c
    {176, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 35 g, c
    {184, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 36 g, c
    {192, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 37 g, c
    {200, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 38 g, c
    {208, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 39 g, c
    {216, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 40 g, c
    {224, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 41 g, c
    {232, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 42 g, c
    {240, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 43 g, c
    {248, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 44 g, c
    {256, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 45 g, c
    {264, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 46 g, c
    {272, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 47 g, c
    {280, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 48 g, c
    {288, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 49 g, c
    {296, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 50 g, c
    {304, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 51 g, c
    {312, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 52 g, c
    {320, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 53 g, c
    {328, CYCLE_G_ACCESS | CYCLE_C_ACCESS, -1},                                       // 54 g, c
    {336, CYCLE_G_ACCESS | CYCLE_EXPAND_TOGGLE | CYCLE_SPRITE_CHECK, -1},             // 55 g
    {344, CYCLE_SPRITE_CHECK | CYCLE_IDLE_ACCESS, -1},                                // 56 i
    {352, CYCLE_IDLE_ACCESS, -1},                                                     // 57 i
    {360, CYCLE_SPRITE_FETCH | CYCLE_RC, 0},                                          // 58 p0 s0
    {368, CYCLE_SPRITE_BUS, 0},                                                       // 59 s0 s0
    {376, CYCLE_SPRITE_FETCH, 1},                                                     // 60 p1 s1
    {384, CYCLE_SPRITE_BUS, 1},                                                       // 61 s1 s1
    {392, CYCLE_SPRITE_FETCH, 2},                                                     // 62 p2 s2
    {400, CYCLE_SPRITE_BUS | CYCLE_VBORDER, 2},                                       // 63 s2 s2

};
static_assert(sizeof VicCycles / sizeof VicCycles[0] == 64);

constexpr uint64_t cycles_with(uint16_t work)
{
    uint64_t mask = 0;
    for (int k = 1; k < 64; k++)
        if (VicCycles[k].work & work) mask |= 1ull << k;
    return mask;
}

constexpr int first_cycle_with(uint16_t work) { return __builtin_ctzll(cycles_with(work)); }
constexpr int last_cycle_with(uint16_t work) { return 63 - __builtin_clzll(cycles_with(work)); }

// The cycles whose work comes before their pixels: always, and with sprites about.
constexpr uint64_t LINE_EVENT_CYCLES = cycles_with(CYCLE_RASTER | CYCLE_VC_LOAD | CYCLE_RC);
constexpr uint64_t SPRITE_EVENT_CYCLES =
    cycles_with(CYCLE_SPRITE_FETCH | CYCLE_MCBASE_2 | CYCLE_MCBASE_1 | CYCLE_SPRITE_CHECK);

constexpr int C_FIRST_CYCLE = first_cycle_with(CYCLE_C_ACCESS), C_LAST_CYCLE = last_cycle_with(CYCLE_C_ACCESS);
constexpr int G_FIRST_CYCLE = first_cycle_with(CYCLE_G_ACCESS), G_LAST_CYCLE = last_cycle_with(CYCLE_G_ACCESS);
constexpr int SPRITE_CHECK_CYCLE = first_cycle_with(CYCLE_SPRITE_CHECK);
constexpr int VBORDER_CYCLE = first_cycle_with(CYCLE_VBORDER);
static_assert(C_FIRST_CYCLE == 15 && C_LAST_CYCLE == 54 && G_FIRST_CYCLE == 16 && G_LAST_CYCLE == 55);

// BA goes low three cycles before the VIC takes the bus: at cycle 12 for the
// c-accesses of a bad line (from 15), at 55 + 2n for sprite n (its s-accesses in the
// second half of 58 + 2n and in 59 + 2n, counted on into the next line).
constexpr int BA_BAD_LINE_CYCLE = C_FIRST_CYCLE - 3;
constexpr int SPRITE_BA_CYCLE = first_cycle_with(CYCLE_RC) - 3;
static_assert(SPRITE_BA_CYCLE == SPRITE_CHECK_CYCLE);

// The rows the front end shows, X 16 to 351: cycles 15 to 56. The display window's
// first pixel (X 24) is drawn in cycle 16, its last (X 343) in cycle 55.
constexpr int OUT_FIRST_CYCLE = 15, OUT_LAST_CYCLE = 56;
static_assert(VicCycles[OUT_FIRST_CYCLE].x == 16 && VicCycles[OUT_LAST_CYCLE].x == 344);
// The border compares: left at X 24 (40 columns) or 31 (38), right at X 344 or 335.
constexpr int LEFT_COMPARE_CYCLE = 16, RIGHT_COMPARE_CYCLE_40 = 56, RIGHT_COMPARE_CYCLE_38 = 54;
static_assert(VicCycles[LEFT_COMPARE_CYCLE].x == 24 && VicCycles[RIGHT_COMPARE_CYCLE_40].x == 344 &&
              VicCycles[RIGHT_COMPARE_CYCLE_38].x + 7 == 335);
