// Sprites: vertical extent, the eight drawing variants, priorities, collisions and
// their interrupt, fetch costs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "vic_fixture.h"

namespace {

class VicSprites : public ::testing::Test {
protected:
    // Text screen of character 0 (pattern `pattern` in every row, colour 1) on
    // background 6, border 14; sprite n's data at $2000 + n * 64.
    void setup_screen(uint8_t pattern)
    {
        vic_machine_init();
        mem_write(0xD011, 0x1B);
        mem_write(0xD016, 0x08);
        mem_write(0xD018, 0x1C);  // screen $0400, character set $3000
        mem_write(0xD020, 14);
        mem_write(0xD021, 6);
        memset(Ram + 0x0400, 0, 1000);
        memset(Ram + 0x3000, pattern, 8);
        // Colour RAM holds the colour in its high nibble, so 0x10 is colour 1.
        memset(ColourRam, 0x10, sizeof ColourRam);
        for (int n = 0; n < 8; n++) {
            // Sprite pointers sit at the end of the $0400 screen; pointer $80 + n times 64 is
            // $2000 + 64n, e.g. sprite 3: $83 × 64 = $20C0.
            Ram[0x07F8 + n] = uint8_t(0x80 + n);
            memset(Ram + 0x2000 + 64 * n, 0, 64);
        }
    }

    // Sets sprite n's position, colour and enable bit. X above 255 goes into two registers: the
    // low eight bits into $D000 + 2n, and bit 8 into bit n of $D010. For example, x 344 writes 88
    // and sets bit n. $D010 and $D015 are read back from Vic.regs and changed one bit at a time,
    // so other sprites keep their high bits and their enable.
    void sprite(int n, int x, int y, uint8_t colour)
    {
        mem_write(uint16_t(0xD000 + 2 * n), uint8_t(x));
        uint8_t high = Vic.regs[0x10];
        mem_write(0xD010, uint8_t(x > 255 ? high | (1 << n) : high & ~(1 << n)));
        mem_write(uint16_t(0xD001 + 2 * n), uint8_t(y));
        mem_write(uint16_t(0xD027 + n), colour);
        mem_write(0xD015, uint8_t(Vic.regs[0x15] | (1 << n)));
    }

    // Every data row of sprite n the same three bytes.
    void data(int n, uint8_t b0, uint8_t b1, uint8_t b2)
    {
        // 21 rows of three bytes fill 63 of the 64 bytes at the sprite's data address; row r
        // starts at offset 3r.
        for (int r = 0; r < 21; r++) {
            Ram[0x2000 + 64 * n + 3 * r] = b0;
            Ram[0x2000 + 64 * n + 3 * r + 1] = b1;
            Ram[0x2000 + 64 * n + 3 * r + 2] = b2;
        }
    }

    void draw_frame()
    {
        // Runs to a drawn frame and then one whole frame, so every row of Rec below comes from the
        // same frame.
        run_to_drawn_frame();
        run_frame();
    }
};

TEST_F(VicSprites, VerticalExtent)
{
    for (bool expanded : {false, true}) {
        setup_screen(0x00);
        sprite(3, 24, 50, 7);
        // Row r shows r + 1 in its first byte.
        for (int r = 0; r < 21; r++) Ram[0x2000 + 3 * 64 + 3 * r] = uint8_t(r + 1);
        mem_write(0xD017, expanded ? 0x08 : 0x00);
        draw_frame();
        int last = expanded ? 92 : 71;
        for (int line = 40; line <= 100; line++) {
            uint8_t first_byte = 0;
            for (int k = 0; k < 8; k++)
                if (Rec.rows[line].pixels[k] == (0x67 | 0x10)) first_byte |= uint8_t(0x80 >> k);
            int expected = 0;
            if (line >= 51 && line <= last) expected = (expanded ? (line - 51) / 2 : line - 51) + 1;
            EXPECT_EQ(first_byte, expected) << "line " << line << (expanded ? " expanded" : "");
        }
    }
}

TEST_F(VicSprites, YOf255NeverStarts)
{
    setup_screen(0x00);
    sprite(0, 24, 255, 7);
    data(0, 0xFF, 0xFF, 0xFF);
    draw_frame();
    draw_frame();
    for (int line = 0; line < 312; line++)
        for (int p = 0; p < 320; p++) ASSERT_NE(Rec.rows[line].pixels[p] & 15, 7) << line;
}

struct VariantCase {
    const char* what;
    uint8_t priority, xexp, multi;  // bit 2 of $D01B, $D01D, $D01C
    std::vector<uint8_t> pixels;     // the first 16 shown pixels
};

// Sprite 2 (owner $40) in colour 8, multicolours 10 and 11, data $C6 $00 $00, at the
// first shown pixel, over a character row $0F: pixels 0-3 and 8-11 background (6),
// 4-7 and 12-15 foreground (1).
TEST_F(VicSprites, EightDrawingVariants)
{
    // Data $C6 is 11000110. Multicolour pairs 11 00 01 10 give colour 11 ($D026), clear, 10
    // ($D025) and 8 (the sprite's own). Behind, the foreground colour 1 stays and only the owner
    // bits 0x40 show.
    const VariantCase cases[] = {
        {"hi-res in front", 0, 0, 0,
         {0x58, 0x58, 0x16, 0x16, 0x01, 0x48, 0x48, 0x01, 0x16, 0x16, 0x16, 0x16, 0x01, 0x01, 0x01, 0x01}},
        {"hi-res behind", 4, 0, 0,
         {0x58, 0x58, 0x16, 0x16, 0x01, 0x41, 0x41, 0x01, 0x16, 0x16, 0x16, 0x16, 0x01, 0x01, 0x01, 0x01}},
        {"hi-res wide in front", 0, 4, 0,
         {0x58, 0x58, 0x58, 0x58, 0x01, 0x01, 0x01, 0x01, 0x16, 0x16, 0x58, 0x58, 0x48, 0x48, 0x01, 0x01}},
        {"hi-res wide behind", 4, 4, 0,
         {0x58, 0x58, 0x58, 0x58, 0x01, 0x01, 0x01, 0x01, 0x16, 0x16, 0x58, 0x58, 0x41, 0x41, 0x01, 0x01}},
        {"multicolour in front", 0, 0, 4,
         {0x5B, 0x5B, 0x16, 0x16, 0x4A, 0x4A, 0x48, 0x48, 0x16, 0x16, 0x16, 0x16, 0x01, 0x01, 0x01, 0x01}},
        {"multicolour behind", 4, 0, 4,
         {0x5B, 0x5B, 0x16, 0x16, 0x41, 0x41, 0x41, 0x41, 0x16, 0x16, 0x16, 0x16, 0x01, 0x01, 0x01, 0x01}},
        {"multicolour wide in front", 0, 4, 4,
         {0x5B, 0x5B, 0x5B, 0x5B, 0x01, 0x01, 0x01, 0x01, 0x5A, 0x5A, 0x5A, 0x5A, 0x48, 0x48, 0x48, 0x48}},
        {"multicolour wide behind", 4, 4, 4,
         {0x5B, 0x5B, 0x5B, 0x5B, 0x01, 0x01, 0x01, 0x01, 0x5A, 0x5A, 0x5A, 0x5A, 0x41, 0x41, 0x41, 0x41}},
    };
    for (const VariantCase& c : cases) {
        setup_screen(0x0F);
        mem_write(0xD025, 10);
        mem_write(0xD026, 11);
        mem_write(0xD01B, c.priority);
        mem_write(0xD01D, c.xexp);
        mem_write(0xD01C, c.multi);
        sprite(2, 24, 95, 8);
        data(2, 0xC6, 0x00, 0x00);
        run_to_drawn_frame();
        run_until_line(100);
        Vic.regs[0x1F] = 0;
        run_line();
        std::vector<uint8_t> got(Rec.rows[100].pixels, Rec.rows[100].pixels + 16);
        EXPECT_EQ(got, c.pixels) << c.what;
        // Bit 2 is sprite 2; hi-res pixels 5-6 and multicolour pixels 4-7 lie on foreground.
        EXPECT_EQ(Vic.regs[0x1F], 0x04) << c.what;  // every variant meets the foreground
        EXPECT_EQ(Vic.regs[0x1E], 0x00) << c.what;
    }
}

TEST_F(VicSprites, LowerNumberLiesOnTopAndCollisionReadsClear)
{
    setup_screen(0x00);
    sprite(0, 24, 95, 2);
    sprite(1, 28, 95, 5);
    data(0, 0xFF, 0, 0);
    data(1, 0xFF, 0, 0);
    draw_frame();
    const uint8_t* px = Rec.rows[100].pixels;
    EXPECT_EQ(px[0], 0x12);      // sprite 0 alone
    // Where sprites 0 and 1 overlap, sprite 0's colour is shown.
    EXPECT_EQ(px[4], 0x12);      // sprite 0 over sprite 1
    EXPECT_EQ(px[8], 0x25 | 0x10);  // sprite 1 alone, owner 1
    EXPECT_EQ(px[12], 0x16);
    EXPECT_EQ(mem_read(0xD01E), 0x03);
    // The first read of $D01E returns both bits and clears them.
    EXPECT_EQ(mem_read(0xD01E), 0x00);
    EXPECT_EQ(mem_read(0xD01F), 0x00);  // only background under both
}

struct CollisionCase {
    const char* what;
    uint8_t d016;       // multicolour text or not
    uint8_t pattern;    // character row
    uint8_t colour;     // colour RAM colour
    uint8_t data0;      // sprite 4's first data byte (at the first shown pixel)
    uint8_t priority;   // $D01B
    uint8_t expected_d01f;
};

// Sprite 4 at the first shown pixel. A data byte of 0xF0 covers pixels 0-3, which pattern $0F
// leaves clear; 0x08 covers pixel 4, which it sets. Colour 9 makes the cell multicolour, and
// colour 1 keeps it hi-res.
TEST_F(VicSprites, SpriteDataCollisions)
{
    const CollisionCase cases[] = {
        {"front over background", 0x08, 0x0F, 1, 0xF0, 0x00, 0x00},
        {"front over a set pixel", 0x08, 0x0F, 1, 0x08, 0x00, 0x10},
        {"behind over a set pixel", 0x08, 0x0F, 1, 0x08, 0x10, 0x10},
        {"behind over background", 0x08, 0x0F, 1, 0xF0, 0x10, 0x00},
        {"multicolour text pair 01 is background", 0x18, 0x55, 9, 0xFF, 0x00, 0x00},
        {"multicolour text pair 10 is foreground", 0x18, 0xAA, 9, 0xFF, 0x00, 0x10},
        {"multicolour text pair 00 is background", 0x18, 0x00, 9, 0xFF, 0x00, 0x00},
        {"hi-res colour RAM < 8 in multicolour mode", 0x18, 0x0F, 1, 0x08, 0x00, 0x10},
    };
    for (const CollisionCase& c : cases) {
        setup_screen(c.pattern);
        // The same high-nibble colour layout as setup_screen, for every cell.
        memset(ColourRam, c.colour << 4, sizeof ColourRam);
        mem_write(0xD016, c.d016);
        mem_write(0xD01B, c.priority);
        sprite(4, 24, 95, 7);
        data(4, c.data0, 0, 0);
        draw_frame();
        EXPECT_EQ(mem_read(0xD01F), c.expected_d01f) << c.what;
    }
}

TEST_F(VicSprites, SpriteOverSpriteOverBackgroundIsNoDataCollision)
{
    setup_screen(0x00);
    sprite(6, 24, 95, 3);
    sprite(2, 24, 95, 4);
    data(6, 0xFF, 0xFF, 0xFF);
    data(2, 0xFF, 0xFF, 0xFF);
    draw_frame();
    EXPECT_EQ(mem_read(0xD01F), 0x00);
    // 0x44 is sprites 2 and 6 meeting each other; the background under them has no set pixel.
    EXPECT_EQ(mem_read(0xD01E), 0x44);
}

TEST_F(VicSprites, BehindBackgroundShowsOnlyInClearPixels)
{
    setup_screen(0xF0);  // left half of each character set
    mem_write(0xD01B, 0x01);
    sprite(0, 24, 95, 2);
    data(0, 0xFF, 0xFF, 0xFF);
    draw_frame();
    const uint8_t* px = Rec.rows[100].pixels;
    // Pattern $F0 sets pixels 0-3 of each cell, so the sprite shows only where bit 2 of p is set.
    for (int p = 0; p < 24; p++) EXPECT_EQ(px[p], (p & 4) ? 0x12 : 0x01) << p;
    EXPECT_EQ(mem_read(0xD01F), 0x01);
}

TEST_F(VicSprites, InvalidModeMakesEverySpritePixelACollision)
{
    setup_screen(0x00);
    mem_write(0xD011, 0x5B);
    mem_write(0xD016, 0x18);
    sprite(5, 24, 95, 2);
    // Data 0x01 puts one pixel at position 7 over an empty pattern, yet ECM with MCM still reports
    // bit 5.
    data(5, 0x01, 0, 0);
    draw_frame();
    EXPECT_EQ(mem_read(0xD01F), 0x20);
}

TEST_F(VicSprites, CollisionInterrupt)
{
    // Both sprites' first pixel lies on the $FF pattern, so each of the two latch bits 0x06 rises.
    // Bit 7 and the IRQ line follow only the bits that $D01A enables.
    for (uint8_t enable : {0x00, 0x02, 0x04}) {
        setup_screen(0xFF);
        mem_write(0xD01A, enable);
        sprite(0, 24, 95, 2);
        sprite(1, 24, 95, 3);
        data(0, 0x80, 0, 0);
        data(1, 0x80, 0, 0);
        Scheduler.irq_line = false;
        run_to_drawn_frame();
        run_until_line(97);
        EXPECT_EQ(Vic.regs[0x19] & 0x7F, 0x06);
        EXPECT_EQ(Vic.regs[0x19] >> 7, enable ? 1 : 0) << int(enable);
        EXPECT_EQ(Scheduler.irq_line, enable != 0) << int(enable);
        // Acknowledged, the latch rises again with the next sprite line until read.
        mem_write(0xD019, 0x06);
        EXPECT_EQ(Vic.regs[0x19], 0x00);
        run_line();
        EXPECT_EQ(Vic.regs[0x19] & 0x7F, 0x06);
        // Reading both collision registers and emptying the data stops new latches from the next
        // line on.
        mem_read(0xD01E);
        mem_read(0xD01F);
        mem_write(0xD019, 0x06);
        data(0, 0, 0, 0);
        data(1, 0, 0, 0);
        run_line();
        EXPECT_EQ(Vic.regs[0x19], 0x00);
    }
}

struct CostCase {
    const char* what;
    uint8_t sprites;  // enabled sprites, all on line 100
    uint32_t cycles;
};

TEST_F(VicSprites, FetchCosts)
{
    // Extra cost depends on the gap between enabled sprite numbers: 2 for neighbours, 4 for a gap
    // of two, 5 for three or more. For $55, that is 5 + 4 + 4 + 4 = 17.
    const CostCase cases[] = {
        {"one sprite", 0x01, 5},
        {"7 and 6", 0xC0, 5 + 2},
        {"7 and 5", 0xA0, 5 + 4},
        {"7 and 4", 0x90, 5 + 5},
        {"6, 4, 2, 0", 0x55, 5 + 4 + 4 + 4},
        {"all eight", 0xFF, 5 + 7 * 2},
        {"3 and 0", 0x09, 5 + 5},
    };
    for (const CostCase& c : cases) {
        setup_screen(0x00);
        for (int n = 0; n < 8; n++)
            if ((c.sprites >> n) & 1) sprite(n, 100, 95, 1);
        run_to_drawn_frame();
        run_until_line(100);  // 100 is no bad line under scroll 3
        EXPECT_EQ(run_line(), c.cycles) << c.what;
    }
}

TEST_F(VicSprites, SpriteBeyondTheRightEdgeCostsButIsNotDrawn)
{
    // Two overlapping sprites collide only where they are drawn.
    for (int x : {344, 345, 400}) {
        setup_screen(0x00);
        sprite(1, x, 95, 3);
        sprite(0, x, 95, 2);
        data(0, 0xFF, 0xFF, 0xFF);
        data(1, 0xFF, 0xFF, 0xFF);
        run_to_drawn_frame();
        run_until_line(100);
        // Sprites 1 and 0 are neighbours: 5 + 2 cycles whatever x is.
        EXPECT_EQ(run_line(), 5u + 2u) << x;
        EXPECT_EQ(mem_read(0xD01E), x <= 344 ? 0x03 : 0x00) << x;
        run_until_line(120);
        EXPECT_EQ(Sprites[0].active_from, 0) << x;  // it advanced and ended all the same
    }
}

TEST_F(VicSprites, FirstShownPixelWhateverTheScroll)
{
    // With every horizontal scroll, x 24 must land on the first shown pixel.
    for (uint8_t xscroll = 0; xscroll < 8; xscroll++) {
        setup_screen(0x00);
        mem_write(0xD016, uint8_t(0x08 | xscroll));
        sprite(0, 24, 95, 2);
        data(0, 0x80, 0, 0);
        draw_frame();
        EXPECT_EQ(Rec.rows[100].pixels[0], 0x12) << int(xscroll);
        EXPECT_EQ(Rec.rows[100].pixels[1], 0x16) << int(xscroll);
    }
}

TEST_F(VicSprites, FrameCostOfBadLinesAndEightSprites)
{
    setup_screen(0x00);
    // x from 24 to 234 in steps of 30, all at y 100, so all eight cost on the same 21 lines.
    for (int n = 0; n < 8; n++) sprite(n, 30 * n + 24, 100, 1);
    run_to_drawn_frame();
    // 25 bad lines and 21 lines of eight sprites (5 + 7 x 2 cycles each).
    EXPECT_EQ(run_frame(), 25u * 43 + 21u * 19);
}

TEST_F(VicSprites, SpriteInTheOpenBorder)
{
    setup_screen(0x00);
    Ram[0x3FFF] = 0;
    sprite(0, 24, 255 - 5, 2);  // lines 251-271, below the display window
    data(0, 0x80, 0, 0);
    run_to_drawn_frame();
    run_until_line(247);
    mem_write(0xD011, 0x13);
    run_until_line(251);
    mem_write(0xD011, 0x1B);
    run_until_line(300);
    for (int line = 251; line <= 271; line++) EXPECT_EQ(Rec.rows[line].pixels[0], 0x12) << line;
    // One line past the sprite, the background shows there instead of the border.
    EXPECT_EQ(Rec.rows[272].pixels[0], 0x16);
}

TEST_F(VicSprites, ResyncContinuesASpriteBegunInTheBorder)
{
    setup_screen(0x00);
    // Row r holds r + 1 in its first byte, as in VerticalExtent.
    sprite(0, 24, 40, 2);  // starts at line 41, in the upper border
    for (int r = 0; r < 21; r++) Ram[0x2000 + 3 * r] = uint8_t(r + 1);
    draw_frame();
    // At line 51 it shows data row 10.
    uint8_t first_byte = 0;
    for (int k = 0; k < 8; k++)
        if (Rec.rows[51].pixels[k] == 0x12) first_byte |= uint8_t(0x80 >> k);
    EXPECT_EQ(first_byte, 11);
    // Value 21 is 00010101, so pixel 7 is set.
    EXPECT_EQ(Rec.rows[61].pixels[7], 0x12);  // line 61, its 21st, shows row 20 (value 21)
    for (int k = 0; k < 8; k++) EXPECT_EQ(Rec.rows[62].pixels[k], 0x16) << k;
}

}  // namespace
