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

// The display window of the next drawn frame, picture rows only (as the front end gets
// them: scrolled, with sprites and the 38-column border). `apply`, when given, is made
// as raster line `line` comes (-1: before the frame). Without `keep`, no text line of
// an earlier frame is used.
std::vector<uint8_t> drawn_window(bool keep, int line = -1, void (*apply)() = nullptr)
{
    if (apply && line < 0) apply();
    run_to_drawn_frame();
    if (!keep) vic_forget_text_lines();
    for (int i = 0; i < 312; i++) {
        if (apply && i == line) apply();
        run_line();
    }
    std::vector<uint8_t> window;
    for (int row = 51; row <= 250; row++) window.insert(window.end(), Rec.rows[row].pixels, Rec.rows[row].pixels + 320);
    return window;
}

struct FrameChange {
    const char* what;
    void (*apply)();
    int line;  // the raster line at which the change is made; -1: between frames
};

const FrameChange FrameChanges[] = {
    {"colour RAM of one cell", [] { mem_write(0xD800 + 41, 7); }, -1},
    {"screen code of one cell", [] { Ram[0x0400 + 80] = 0x21; }, -1},
    {"background colour", [] { mem_write(0xD021, 2); }, -1},
    {"background colour from line 150 on", [] { mem_write(0xD021, 9); }, 150},
    {"a screen code in a row already fetched, mid-frame", [] { Ram[0x0400 + 40 * 4 + 3] = 0x05; }, 120},
    {"a screen code in a row still to come, mid-frame", [] { Ram[0x0400 + 40 * 20 + 3] = 0x06; }, 120},
    {"colour RAM mid-frame", [] { mem_write(0xD800 + 40 * 22 + 9, 1); }, 100},
    {"the other half of the Character ROM", [] { mem_write(0xD018, 0x16); }, -1},
    {"the first half again from line 140", [] { mem_write(0xD018, 0x14); }, 140},
    {"the other half", [] { mem_write(0xD018, 0x16); }, -1},
    {"vertical scroll: other glyph rows on the same lines", [] { mem_write(0xD011, 0x1D); }, -1},
    {"horizontal scroll", [] { mem_write(0xD016, 0x0B); }, -1},
    {"38 columns", [] { mem_write(0xD016, 0x03); }, -1},
    {"40 columns, no scroll", [] { mem_write(0xD016, 0x08); }, -1},
    {"24 rows", [] { mem_write(0xD011, 0x15); }, -1},
    {"25 rows", [] { mem_write(0xD011, 0x1D); }, -1},
    {"display off", [] { mem_write(0xD011, 0x0D); }, -1},
    {"display on", [] { mem_write(0xD011, 0x1D); }, -1},
    {"multicolour text", [] { mem_write(0xD016, 0x18); }, -1},
    {"standard text again", [] { mem_write(0xD016, 0x08); }, -1},
    {"extended colour text", [] { mem_write(0xD011, 0x5D); }, -1},
    {"standard text again from line 130", [] { mem_write(0xD011, 0x1D); }, 130},
    {"bitmap mode", [] { mem_write(0xD011, 0x3D); }, -1},
    {"standard text again", [] { mem_write(0xD011, 0x1D); }, -1},
    {"a sprite over the text",
     [] {
         mem_write(0xD000, 100);
         mem_write(0xD001, 120);
         mem_write(0xD015, 0x01);
     },
     -1},
    {"the sprite moved", [] { mem_write(0xD000, 180); }, -1},
    {"the sprite behind the text", [] { mem_write(0xD01B, 0x01); }, -1},
    {"the sprite gone", [] { mem_write(0xD015, 0x00); }, -1},
    {"the screen matrix moved", [] { mem_write(0xD018, 0x26); }, -1},
    {"the screen matrix back", [] { mem_write(0xD018, 0x16); }, -1},
    {"bank 2: the same Character ROM set, another screen", [] { mem_write(0xDD00, 0x01); }, -1},
    {"bank 0", [] { mem_write(0xDD00, 0x03); }, -1},
    {"a character set in RAM", [] { mem_write(0xD018, 0x1C); }, -1},
    {"the RAM character set's content", [] { Ram[0x3000 + 0x41 * 8 + 3] ^= 0xFF; }, -1},
    {"the RAM character set's content mid-frame", [] { Ram[0x3000 + 0x42 * 8 + 5] ^= 0xFF; }, 160},
    {"back to the Character ROM", [] { mem_write(0xD018, 0x14); }, -1},
};

// A text screen in the Character ROM's set, then one frame per change above.
std::vector<std::vector<uint8_t>> frames_of_changes(bool keep)
{
    vic_machine_init();
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i * 37 + (i >> 3) * 11 + (i >> 8));
    vic_forget_text_lines();
    for (int i = 0; i < 0x800; i++) Ram[0x3000 + i] = uint8_t(i * 11 + 5);
    for (int i = 0; i < 1000; i++) {
        Ram[0x0400 + i] = uint8_t(0x41 + i % 3);
        Ram[0x0800 + i] = uint8_t(0x81 + i % 5);
        Ram[0x8400 + i] = uint8_t(0x11 + i % 7);
        ColourRam[i] = uint8_t((i % 16) << 4);
    }
    for (int i = 0; i < 63; i++) Ram[0x0340 + i] = Ram[0x8340 + i] = uint8_t(0x5A ^ i);  // sprite 0, pointer $0D
    Ram[0x07F8] = Ram[0x0BF8] = Ram[0x87F8] = 0x0D;
    mem_write(0xD018, 0x14);
    mem_write(0xD011, 0x1B);
    mem_write(0xD016, 0x08);
    mem_write(0xD021, 6);
    mem_write(0xD022, 2);
    mem_write(0xD023, 7);
    mem_write(0xD024, 3);
    mem_write(0xD027, 1);
    mem_write(0xDD00, 0x03);  // bank 0, port bits as outputs
    mem_write(0xDD02, 0x03);
    std::vector<std::vector<uint8_t>> frames;
    frames.push_back(drawn_window(keep));
    frames.push_back(drawn_window(keep));
    for (const FrameChange& c : FrameChanges) frames.push_back(drawn_window(keep, c.line, c.apply));
    return frames;
}

// Text lines in the Character ROM's set are kept from one frame to the next and reused
// while their inputs stay the same. Whatever changes between two frames or during one,
// each frame must be the one drawn with nothing kept, and differ from the one before.
TEST(VicRender, TextLinesKeptFromTheLastFrameFollowEveryChange)
{
    std::vector<std::vector<uint8_t>> kept = frames_of_changes(true);
    std::vector<std::vector<uint8_t>> fresh = frames_of_changes(false);
    ASSERT_EQ(kept.size(), fresh.size());
    auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i++) count += a[i] != b[i];
        return count;
    };
    EXPECT_EQ(differing(kept[0], fresh[0]), 0) << "the first frame";
    EXPECT_EQ(differing(kept[1], kept[0]), 0) << "a frame with nothing changed";
    for (size_t i = 1; i < kept.size(); i++) {
        const char* what = i == 1 ? "nothing changed" : FrameChanges[i - 2].what;
        EXPECT_EQ(differing(kept[i], fresh[i]), 0) << what;
        if (i > 1) {
            EXPECT_GT(differing(fresh[i], fresh[i - 1]), 0) << what << " changes the picture";
        }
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
