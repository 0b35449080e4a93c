// Line sequencing: bad lines and stolen cycles, phases and borders, idle lines, the
// open border, skipped frames and the mid-line scroll effects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "vic_fixture.h"

namespace {

// Each test begins with border 14, background 6 and 40 columns with no x scroll, so border pixels
// read 0x1E and background pixels 0x16. Tests that loop over cases call `SetUp` again, giving each
// case a cleared chip.
class VicLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        vic_machine_init();
        mem_write(0xD020, 0x0E);
        mem_write(0xD021, 0x06);
        mem_write(0xD016, 0x08);
    }

    // The stolen cycles of each line of the next drawn frame, with $D011 = d011.
    std::vector<uint32_t> stolen_per_line(uint8_t d011)
    {
        mem_write(0xD011, d011);
        run_to_drawn_frame();
        std::vector<uint32_t> stolen(312);
        for (int line = 0; line < 312; line++) stolen[line] = run_line();
        return stolen;
    }
};

std::vector<int> lines_with(const std::vector<uint32_t>& stolen, uint32_t amount)
{
    std::vector<int> lines;
    for (int i = 0; i < int(stolen.size()); i++)
        if (stolen[i] == amount) lines.push_back(i);
    return lines;
}

// Both ends inclusive; for example, (51, 243) gives 51, 59, …, 243, which is 25 lines.
std::vector<int> every_eighth(int first, int last)
{
    std::vector<int> lines;
    for (int l = first; l <= last; l += 8) lines.push_back(l);
    return lines;
}

struct BadLineCase {
    const char* what;
    uint8_t d011;
    std::vector<int> bad_lines;
};

// The first bad line is 48 plus the y scroll: scroll 3 gives 51, 0 gives 48, 7 gives 55. With the
// display off, nothing is fetched.
TEST_F(VicLines, BadLinesStealFortyThreeCycles)
{
    const BadLineCase cases[] = {
        {"25 rows, scroll 3", 0x1B, every_eighth(51, 243)},
        {"25 rows, scroll 0: first fetch in the top border", 0x18, every_eighth(48, 240)},
        {"25 rows, scroll 7", 0x1F, every_eighth(55, 247)},
        {"24 rows, scroll 3: fetches in lines 51-54 too", 0x13, every_eighth(51, 243)},
        {"display off at line 51: no fetch", 0x0B, {}},
        {"24 rows, display off at line 54: only the top fetch", 0x03, {51}},
    };
    for (const BadLineCase& c : cases) {
        SetUp();
        std::vector<uint32_t> stolen = stolen_per_line(c.d011);
        EXPECT_EQ(lines_with(stolen, 43), c.bad_lines) << c.what;
        uint32_t total = 0;
        for (uint32_t s : stolen) total += s;
        // The sum proves that no other line loses cycles; for 25 rows it is 43 * 25 = 1075.
        EXPECT_EQ(total, 43 * c.bad_lines.size()) << c.what;
    }
}

struct PhaseCase {
    const char* what;
    uint8_t d011;
    int first_picture, last_picture;
};

TEST_F(VicLines, VerticalBorderAndRowZones)
{
    const PhaseCase cases[] = {
        {"25 rows", 0x1B, 51, 250},
        {"24 rows", 0x13, 55, 246},
        {"25 rows, scroll 0", 0x18, 51, 250},
    };
    for (const PhaseCase& c : cases) {
        SetUp();
        mem_write(0xD011, c.d011);
        run_to_drawn_frame();
        int rewinds = Rec.rewinds;
        run_frame();
        EXPECT_EQ(Rec.rewinds, rewinds + 1);
        for (int line = 0; line < 312; line++) {
            const RecordedRow& r = Rec.rows[line];
            bool visible = line >= 19 && line <= 283;
            ASSERT_EQ(r.emitted, visible) << c.what << " line " << line;
            if (!visible) continue;
            bool picture = line >= c.first_picture && line <= c.last_picture;
            EXPECT_EQ(r.picture, picture) << c.what << " line " << line;
            EXPECT_EQ(r.border, 0x1E);
            // Rows of the 24-row band and the display are Band; the plain border Outer.
            int band_end = c.d011 == 0x13 ? 251 : 250;
            RowZone zone = (line >= 51 && line <= band_end) ? RowZone::Band : RowZone::Outer;
            EXPECT_EQ(r.zone, zone) << c.what << " line " << line;
        }
    }
}

TEST_F(VicLines, ScrollZeroStartsTheDisplayAtRowThree)
{
    // Character 1 has a different pattern in each of its eight rows.
    for (int r = 0; r < 8; r++) CharacterRom[8 + r] = uint8_t(1 << r);
    memset(Ram + 0x0400, 1, 1000);
    memset(ColourRam, 0x10, 1024);
    mem_write(0xD011, 0x18);
    run_to_drawn_frame();
    run_frame();
    for (int line = 51; line < 60; line++) {
        int row = (line - 48) & 7;
        int lit = 7 - row;  // bit `row` of the pattern is pixel 7 - row
        for (int p = 0; p < 8; p++)
            EXPECT_EQ(Rec.rows[line].pixels[p], p == lit ? 0x01 : 0x16) << "line " << line << " pixel " << p;
    }
}

TEST_F(VicLines, TwentyFiveRowsAtMostThenIdle)
{
    Ram[0x3FFF] = 0xFF;  // idle lines black
    memset(CharacterRom, 0xFF, 4096);
    memset(ColourRam, 0x70, 1024);
    mem_write(0xD011, 0x18);
    std::vector<uint32_t> stolen = stolen_per_line(0x18);
    EXPECT_EQ(stolen[248], 0u);  // vc_base reached 960: no 26th row
    for (int line = 51; line <= 247; line++) EXPECT_EQ(Rec.rows[line].pixels[100], 0x07) << line;
    for (int line = 248; line <= 250; line++) EXPECT_EQ(Rec.rows[line].pixels[100], 0x00) << line;
}

TEST_F(VicLines, IdleLinesShowTheLastByteOfTheBank)
{
    for (uint8_t last : {0x00, 0x5A}) {
        SetUp();
        Ram[0x3FFF] = last;
        mem_write(0xD011, 0x1B);
        run_to_drawn_frame();
        run_until_line(51);
        mem_write(0xD011, 0x1F);  // line 51 is no bad line now: nothing fetched yet
        EXPECT_EQ(run_line(), 0u);
        EXPECT_TRUE(Rec.rows[51].picture);
        EXPECT_EQ(Rec.rows[51].pixels[0], last ? 0x00 : 0x16);
        EXPECT_EQ(Rec.rows[51].pixels[319], last ? 0x00 : 0x16);
    }
}

TEST_F(VicLines, FlexibleLineDistanceIdlesAndPushesThePictureDown)
{
    memset(CharacterRom, 0xFF, 4096);
    memset(ColourRam, 0x20, 1024);
    Ram[0x3FFF] = 0;
    mem_write(0xD011, 0x1B);
    run_to_drawn_frame();
    // From line 51 to 90, keep the scroll one ahead of the coming line.
    run_until_line(51);
    std::vector<uint32_t> stolen;
    while (Vic.raster_line <= 90) {
        mem_write(0xD011, uint8_t(0x18 | ((Vic.raster_line + 1) & 7)));
        stolen.push_back(run_line());
    }
    mem_write(0xD011, 0x1B);
    for (uint32_t s : stolen) EXPECT_EQ(s, 0u);
    for (int line = 51; line <= 90; line++) EXPECT_EQ(Rec.rows[line].pixels[0], 0x16) << line;
    EXPECT_EQ(run_line(), 43u);  // line 91 matches scroll 3: row 0 starts here
    EXPECT_EQ(Rec.rows[91].pixels[0], 0x02);
    EXPECT_EQ(Vic.vc_base, 0);
}

// Colour RAM 0x50 makes set pixels 0x05. Scroll 3 leaves 3 background pixels on the left. 38
// columns ($D016 bit 3 clear) put border over 7 pixels on the left and 9 on the right; at scroll 7
// that border hides the 7 background pixels.
TEST_F(VicLines, SideBorders)
{
    memset(CharacterRom, 0xFF, 4096);
    struct {
        uint8_t d016;
        int left_border, right_border, left_background;
    } cases[] = {
        {0x08, 0, 0, 0}, {0x0B, 0, 0, 3}, {0x00, 7, 9, 0}, {0x07, 7, 9, 7},
    };
    for (const auto& c : cases) {
        SetUp();
        memset(ColourRam, 0x50, 1024);
        mem_write(0xD016, c.d016);
        mem_write(0xD011, 0x1B);
        run_to_drawn_frame();
        run_frame();
        const uint8_t* px = Rec.rows[100].pixels;
        for (int p = 0; p < 320; p++) {
            uint8_t expected = 0x05;
            if (p < c.left_border || p >= 320 - c.right_border)
                expected = 0x1E;
            else if (p < c.left_background)
                expected = 0x16;
            ASSERT_EQ(px[p], expected) << "d016 " << int(c.d016) << " pixel " << p;
        }
    }
}

TEST_F(VicLines, OpenLowerBorder)
{
    Ram[0x3FFF] = 0;
    mem_write(0xD011, 0x1B);
    run_to_drawn_frame();
    run_until_line(247);  // after line 246's action, before line 250's
    mem_write(0xD011, 0x13);
    run_until_line(251);
    mem_write(0xD011, 0x1B);
    run_until_line(0);
    for (int line = 251; line <= 282; line++) {
        EXPECT_TRUE(Rec.rows[line].picture) << line;
        EXPECT_EQ(Rec.rows[line].zone, RowZone::Open) << line;
        EXPECT_EQ(Rec.rows[line].pixels[0], 0x16) << line;
    }
    EXPECT_FALSE(Rec.rows[283].emitted);
    EXPECT_EQ(Vic.first_visible_phase, phase_open_top);

    // The next drawn frame opens with the upper border open, then closes again.
    Rec.clear_rows();
    run_frame();
    for (int line = 19; line <= 47; line++) {
        EXPECT_TRUE(Rec.rows[line].picture) << line;
        EXPECT_EQ(Rec.rows[line].zone, RowZone::Open) << line;
    }
    for (int line = 48; line <= 250; line++) EXPECT_EQ(Rec.rows[line].zone, RowZone::Band) << line;
    for (int line = 251; line <= 283; line++) EXPECT_FALSE(Rec.rows[line].picture) << line;
    EXPECT_EQ(Vic.first_visible_phase, phase_border);
}

TEST_F(VicLines, ClosingTheBorderTooLateOrTooEarlyKeepsItClosed)
{
    for (int when : {246, 251}) {
        SetUp();
        mem_write(0xD011, 0x1B);
        run_to_drawn_frame();
        run_until_line(when);  // before line 246's action, or after line 250's
        mem_write(0xD011, 0x13);
        run_until_line(0);
        mem_write(0xD011, 0x1B);
        EXPECT_FALSE(Rec.rows[260].picture) << when;
        EXPECT_EQ(Vic.first_visible_phase, phase_border) << when;
    }
}

TEST_F(VicLines, SkippedFramesDrawNothingAndStealNothing)
{
    // With ratio 2 every other frame is skipped: it emits no rows and steals no cycles, even with
    // all eight sprites enabled at Y 100.
    EmulateRatio = 2;
    mem_write(0xD011, 0x1B);
    mem_write(0xD015, 0xFF);
    for (int n = 0; n < 8; n++) mem_write(uint16_t(0xD001 + 2 * n), 100);
    run_to_drawn_frame();
    EXPECT_GT(run_frame(), 0u);
    int drawn = 0;
    for (const RecordedRow& r : Rec.rows) drawn += r.emitted;
    EXPECT_EQ(drawn, 265);
    Rec.clear_rows();
    EXPECT_EQ(run_frame(), 0u);  // the skipped frame
    for (const RecordedRow& r : Rec.rows) EXPECT_FALSE(r.emitted);
    EXPECT_GT(run_frame(), 0u);  // drawn again
    EmulateRatio = 1;
}

TEST_F(VicLines, FirstFrameAfterResetIsSkipped)
{
    mem_write(0xD011, 0x1B);
    EXPECT_EQ(Vic.line_phase, phase_frame_end);
    EXPECT_EQ(run_frame(), 0u);
    EXPECT_EQ(Vic.line_phase, phase_vblank);
    EXPECT_EQ(Vic.raster_line, 0);
    EXPECT_EQ(Vic.line_action_cycle, 312u * 63u);
}

struct MidlineCase {
    const char* what;
    int line;          // raster line whose action comes next
    int d;             // cycles until that action
    uint8_t old_d011, new_d011;
    int vc_delta, row_counter;  // row counter -1: unchanged
};

// Each case places the cycle counter `d` cycles before the next line action and then writes $D011;
// the write alone must move `vc_base` or set `row_counter`. A `vc_delta` of 40 is one row of
// characters.
TEST_F(VicLines, MidlineScrollEffects)
{
    const MidlineCase cases[] = {
        {"line 51, scroll 2, early", 51, 40, 0x1B, 0x1A, 52, 7},
        {"line 51, scroll 2, too late", 51, 27, 0x1B, 0x1A, 0, -1},
        {"line 50, scroll 2, d 3", 50, 3, 0x1B, 0x1A, 38, -1},
        {"line 50, scroll 2, d 5", 50, 5, 0x1B, 0x1A, 40, -1},
        {"line 50, scroll 2, d 6", 50, 6, 0x1B, 0x1A, 0, -1},
        {"coming bad line moved during its fetch", 83, 10, 0x1B, 0x1C, 40, 7},
        {"same scroll: nothing", 83, 10, 0x1B, 0x1B, 0, -1},
        {"fetch not begun (d 13)", 83, 13, 0x1B, 0x1C, 0, -1},
        {"too late (d 5)", 83, 5, 0x1B, 0x1C, 0, -1},
        {"not a bad line under the old scroll", 84, 10, 0x1B, 0x1C, 0, -1},
        {"in the upper border", 43, 10, 0x1B, 0x1C, 0, -1},
    };
    for (const MidlineCase& c : cases) {
        SetUp();
        mem_write(0xD011, c.old_d011);
        Vic.raster_line = c.line;
        Vic.vc_base = 200;
        Vic.row_counter = 3;
        // The chip's line, `vc_base` and row counter are set directly, so only the write's timing
        // decides the outcome.
        Cpu.cycles = Vic.line_action_cycle - uint32_t(c.d);
        mem_write(0xD011, c.new_d011);
        EXPECT_EQ(Vic.vc_base - 200, c.vc_delta) << c.what;
        EXPECT_EQ(Vic.row_counter, c.row_counter < 0 ? 3 : c.row_counter) << c.what;
    }
}

// Starting from `vc_base` 950, the fetch reads offset 1023 and then offset 0. `char_codes` stores
// each code multiplied by 8.
TEST_F(VicLines, VideoCounterWrapsWithinTheScreen)
{
    // A row moved past the end of the screen reads its start again.
    Ram[0x0400 + 1023] = 0x11;
    Ram[0x0400] = 0x22;
    mem_write(0xD011, 0x1B);
    run_to_drawn_frame();
    run_until_line(51);
    Vic.vc_base = 950;  // moved by mid-line effects; the fetch moves on to 990
    Vic.row_counter = 8;
    run_line();
    EXPECT_EQ(Vic.vc_base, 990);
    EXPECT_EQ(Vic.char_codes[33], 0x11u * 8);
    EXPECT_EQ(Vic.char_codes[34], 0x22u * 8);
}

}  // namespace
