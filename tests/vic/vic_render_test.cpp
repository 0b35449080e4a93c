// Display-mode renderers: the pixel bytes of one column, background marks included.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "chips/vic/vic.h"
#include "core/memory.h"
#include "vic_fixture.h"

namespace {

using Pixels = std::array<uint8_t, 8>;

struct RenderCase {
    const char* what;
    uint8_t d011, d016;
    uint8_t screen;   // screen byte of the column
    uint8_t colour;   // colour RAM colour of the column
    uint8_t pattern;  // character row or bitmap byte
    Pixels expected;
};

// Background registers: $D021 = 6, $D022 = 2, $D023 = 7, $D024 = 3.
TEST(VicRender, ColumnsOfEachMode)
{
    const RenderCase cases[] = {
        {"text", 0x1B, 0x08, 0x01, 14, 0x81, {14, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 14}},
        {"text, colour 0 is foreground without mark", 0x1B, 0x08, 0x01, 0, 0xF0, {0, 0, 0, 0, 0x16, 0x16, 0x16, 0x16}},
        {"extended colour, $C1: $D024 and character 1", 0x5B, 0x08, 0xC1, 5, 0xF0, {5, 5, 5, 5, 0x13, 0x13, 0x13, 0x13}},
        {"extended colour, $41: $D022", 0x5B, 0x08, 0x41, 5, 0x0F, {0x12, 0x12, 0x12, 0x12, 5, 5, 5, 5}},
        {"bitmap, screen $2F", 0x3B, 0x08, 0x2F, 9, 0xF0, {2, 2, 2, 2, 0x1F, 0x1F, 0x1F, 0x1F}},
        {"multicolour bitmap pairs 00 01 10 11", 0x3B, 0x18, 0x2F, 5, 0x1B,
         {0x16, 0x16, 0x12, 0x12, 0x0F, 0x0F, 0x05, 0x05}},
        {"multicolour text, colour 5: hi-res", 0x1B, 0x18, 0x01, 5, 0x81, {5, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 5}},
        {"multicolour text, colour 13: pairs", 0x1B, 0x18, 0x01, 13, 0x1B, {0x16, 0x16, 0x12, 0x12, 7, 7, 5, 5}},
        {"multicolour text, colour 15: pair 11 in colour 7", 0x1B, 0x18, 0x01, 15, 0xFF, {7, 7, 7, 7, 7, 7, 7, 7}},
        {"invalid ECM + MCM", 0x5B, 0x18, 0x01, 5, 0xFF, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"invalid ECM + BMM", 0x7B, 0x08, 0x01, 5, 0xFF, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const RenderCase& c : cases) {
        vic_machine_init();
        mem_write(0xD018, 0x1C);  // character set $3000 (RAM), bitmap $2000
        mem_write(0xD021, 6);
        mem_write(0xD022, 2);
        mem_write(0xD023, 7);
        mem_write(0xD024, 3);
        mem_write(0xD016, c.d016);
        mem_write(0xD011, c.d011);
        memset(Ram + 0x2000, 0, 0x2000);
        const int column = 3, row = 5;
        Vic.vc_base = 120;
        Vic.colour_row = 120;
        Vic.row_counter = row;
        for (uint32_t& code : Vic.char_codes) code = 0;
        Vic.char_codes[column] = uint32_t(c.screen) * 8;
        ColourRam[120 + column] = uint8_t(c.colour << 4);
        // The character row: extended colour uses the low six bits of the screen byte.
        uint32_t character = (c.d011 & 0x40) ? (c.screen & 0x3F) : c.screen;
        Ram[0x3000 + character * 8 + row] = c.pattern;
        Ram[0x2000 + (120 + column) * 8 + row] = c.pattern;
        LineRenderers[Vic.line_renderer]();
        Pixels got;
        memcpy(got.data(), LineBuffer + LINE_PICTURE_START + 8 * column, 8);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(VicRender, ColourRowWrapsAtTheEndOfColourRam)
{
    vic_machine_init();
    mem_write(0xD018, 0x1C);
    mem_write(0xD021, 0);
    mem_write(0xD011, 0x1B);
    memset(Ram + 0x3000, 0xFF, 8);  // character 0 all set
    for (uint32_t& code : Vic.char_codes) code = 0;
    for (int i = 0; i < 1024; i++) ColourRam[i] = uint8_t((i & 15) << 4);
    Vic.colour_row = 1000;
    Vic.row_counter = 0;
    LineRenderers[0]();
    for (int c = 0; c < 40; c++)
        EXPECT_EQ(LineBuffer[LINE_PICTURE_START + 8 * c], (1000 + c) % 1024 & 15) << c;
}

TEST(VicRender, CharacterRomWindow)
{
    vic_machine_init();
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i >> 3);  // each character's rows = its number
    mem_write(0xD018, 0x16);  // second half of the ROM
    mem_write(0xD021, 0);
    mem_write(0xD011, 0x1B);
    for (uint32_t& code : Vic.char_codes) code = 0x41 * 8;
    memset(ColourRam, 0x10, sizeof ColourRam);
    Vic.row_counter = 2;
    LineRenderers[0]();
    // Pattern (0x100 + 0x41) & 0xFF = 0x41.
    const uint8_t expected[8] = {0x10, 1, 0x10, 0x10, 0x10, 0x10, 0x10, 1};
    EXPECT_EQ(0, memcmp(LineBuffer + LINE_PICTURE_START, expected, 8));
}

// The display window of the next drawn frame, picture rows only.
std::vector<uint8_t> drawn_window()
{
    run_to_drawn_frame();
    run_frame();
    std::vector<uint8_t> window;
    for (int line = 51; line <= 250; line++) window.insert(window.end(), Rec.rows[line].pixels, Rec.rows[line].pixels + 320);
    return window;
}

// Text lines in the Character ROM's set are kept from one frame to the next and reused
// while their inputs stay the same. Whatever changes between two frames, the frame must
// be the one drawn with nothing kept.
TEST(VicRender, TextLinesKeptFromTheLastFrameFollowEveryChange)
{
    struct Change {
        const char* what;
        void (*apply)();
    };
    const Change changes[] = {
        {"colour RAM of one cell", [] { mem_write(0xD800 + 41, 7); }},
        {"screen code of one cell", [] { Ram[0x0400 + 80] = 0x21; }},
        {"background colour", [] { mem_write(0xD021, 2); }},
        {"the other half of the Character ROM", [] { mem_write(0xD018, 0x16); }},
        {"vertical scroll: other glyph rows on the same lines", [] { mem_write(0xD011, 0x1D); }},
        {"a character set in RAM", [] { mem_write(0xD018, 0x1C); }},
        {"the RAM character set's content", [] { Ram[0x3000 + 0x41 * 8 + 3] ^= 0xFF; }},
        {"back to the Character ROM", [] { mem_write(0xD018, 0x14); }},
    };
    vic_machine_init();
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i * 37 + (i >> 3) * 11 + (i >> 8));
    vic_forget_text_lines();
    for (int i = 0; i < 0x800; i++) Ram[0x3000 + i] = uint8_t(i * 11 + 5);
    for (int i = 0; i < 1000; i++) {
        Ram[0x0400 + i] = uint8_t(0x41 + i % 3);
        ColourRam[i] = uint8_t((i % 16) << 4);
    }
    mem_write(0xD018, 0x14);
    mem_write(0xD011, 0x1B);
    mem_write(0xD016, 0x08);
    mem_write(0xD021, 6);
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i++) count += a[i] != b[i];
        return count;
    };
    std::vector<uint8_t> before = drawn_window();
    EXPECT_EQ(differing(drawn_window(), before), 0) << "a frame with nothing changed";
    for (const Change& c : changes) {
        c.apply();
        std::vector<uint8_t> kept = drawn_window();
        vic_forget_text_lines();
        std::vector<uint8_t> fresh = drawn_window();
        EXPECT_EQ(differing(kept, fresh), 0) << c.what;
        EXPECT_GT(differing(fresh, before), 0) << c.what << " changes the picture";
        before = fresh;
    }
}

TEST(VicRender, EightPixelTableEntries)
{
    vic_machine_init();
    // Entry (b << 12) + (f << 8) + p, byte k: f where bit 7 - k of p is set, else b | $10.
    const struct {
        int b, f, p;
        Pixels bytes;
    } cases[] = {
        {6, 14, 0x81, {14, 0x16, 0x16, 0x16, 0x16, 0x16, 0x16, 14}},
        {0, 0, 0x55, {0x10, 0, 0x10, 0, 0x10, 0, 0x10, 0}},
        {15, 1, 0xFF, {1, 1, 1, 1, 1, 1, 1, 1}},
        {3, 9, 0x00, {0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13, 0x13}},
        {9, 3, 0x3C, {0x19, 0x19, 3, 3, 3, 3, 0x19, 0x19}},
    };
    for (const auto& c : cases) {
        Pixels got;
        memcpy(got.data(), &EightPixelTable[(c.b << 12) + (c.f << 8) + c.p], 8);
        EXPECT_EQ(got, c.bytes);
    }
}

}  // namespace
