// The screen editor of the free firmware on the real interpreter: what CHROUT makes of
// characters and control codes, and line input edited on the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/memory.h"
#include "firmware_machine.h"

namespace {

uint8_t screen_code(int row, int column) { return Ram[0x400 + row * 40 + column]; }
uint8_t colour(int row, int column) { return ColourRam[row * 40 + column] >> 4; }

constexpr int TEXT_COLOUR = 15;  // light grey, the firmware's default

}  // namespace

// screen.prg prints a fixed text with control codes (see programs/screen.s).
class ScreenOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        disk.write("screen", test_program("screen"));
        m = std::make_unique<FirmwareMachine>(disk);
        m->run_frames(8);
        m->type("load\"screen\",8~run~");
    }
    TempDir disk;
    std::unique_ptr<FirmwareMachine> m;
};

TEST_F(ScreenOutput, RowsAsPrinted)
{
    struct {
        int row;
        const char* text;
    } rows[] = {
        {0, "HLAIN"},  // HOME, then H over the P
        {1, "REDWHITE"},
        {2, "RVSOFF"},
        {3, "AXD"},   // two left, DEL removes B, X replaces C
        {4, "ABCD"},  // INST opens a blank before D
        {6, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"},
        {7, "OPQRSTUVWX"},
        {8, "NEXT"},
    };
    for (const auto& r : rows) EXPECT_EQ(m->row(r.row), r.text) << "row " << r.row << "\n" << m->screen();
}

TEST_F(ScreenOutput, ColoursAndReverse)
{
    EXPECT_EQ(colour(0, 1), TEXT_COLOUR);
    EXPECT_EQ(colour(1, 0), 2) << "RED in red";
    EXPECT_EQ(colour(1, 3), 1) << "WHITE in white";
    EXPECT_EQ(screen_code(2, 0), 0x80 + 18) << "reversed R";
    EXPECT_EQ(screen_code(2, 3), 15) << "OFF plain";
}

TEST_F(ScreenOutput, QuoteModeShowsControlCodes)
{
    // " CRSR-RIGHT RVS-ON " CRSR-RIGHT: inside the quotes the codes are shown reversed,
    // after the closing quote the cursor moves again.
    EXPECT_EQ(screen_code(5, 0), 0x22);
    EXPECT_EQ(screen_code(5, 1), 0x80 + 0x1D);
    EXPECT_EQ(screen_code(5, 2), 0x80 + 0x12);
    EXPECT_EQ(screen_code(5, 3), 0x22);
    EXPECT_EQ(screen_code(5, 4), 0x20);
}

TEST(Editor, LowerCaseCodeSelectsTheSecondSet)
{
    TempDir disk;
    disk.write("screen", test_program("screen"));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"screen\",8~run~");
    EXPECT_EQ(mem_read(0xD018) & 0x02, 0x02);
}

TEST(Editor, DeleteKeyEditsTheLine)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("hexx", 2);
    m.press(KEY_DEL);
    m.press(KEY_DEL);
    m.type("lp~");
    EXPECT_NE(m.find_row("NUMBERS: DECIMAL, OR HEX AS $C000"), -1) << m.screen();
}

TEST(Editor, CommandLongerThanARowIsReadWhole)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    // 58 characters: the parser sees the value on the second row.
    m.type("poke 49152," + std::string(40, ' ') + "77~");
    EXPECT_EQ(Ram[0xC000], 77) << m.screen();
}

TEST(Editor, ReturnOnAnEarlierLineRunsItAgain)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("poke 49152,1~");
    Ram[0xC000] = 0;
    // Up to the POKE line (two rows above the cursor) and RETURN there.
    m.press(KEY_CRSR_DOWN, {KEY_LEFT_SHIFT});
    m.press(KEY_CRSR_DOWN, {KEY_LEFT_SHIFT});
    m.press(KEY_RETURN);
    EXPECT_EQ(Ram[0xC000], 1) << m.screen();
}

TEST(Editor, ControlKeysSetColourAndReverse)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    int row = Ram[CURSOR_ROW];
    m.press(KEY_3, {KEY_CTRL});  // red
    m.press(KEY_9, {KEY_CTRL});  // reverse on
    m.press(KEY_A);
    EXPECT_EQ(screen_code(row, 0), 0x81) << m.screen();
    EXPECT_EQ(colour(row, 0), 2);
}

TEST(Editor, ShiftedHomeClearsTheScreen)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.press(KEY_HOME, {KEY_LEFT_SHIFT});
    EXPECT_EQ(m.screen(), std::string(25, '\n'));
    EXPECT_EQ(Ram[CURSOR_ROW], 0);
}

TEST(Editor, ShiftAndLogoSwitchTheCharacterSet)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    EXPECT_EQ(mem_read(0xD018) & 0x02, 0);
    m.press(KEY_LOGO, {KEY_LEFT_SHIFT});
    EXPECT_EQ(mem_read(0xD018) & 0x02, 0x02);
    m.press(KEY_LOGO, {KEY_LEFT_SHIFT});
    EXPECT_EQ(mem_read(0xD018) & 0x02, 0);
}

TEST(Editor, ScreenScrollsAtTheBottom)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("help~");
    m.type("help~");
    // Twice 14 lines of output and the prompts: the banner has scrolled away and the
    // cursor stays on the last row.
    EXPECT_EQ(m.find_row("FREE FIRMWARE"), -1) << m.screen();
    EXPECT_EQ(m.row(23), "READY.") << m.screen();
    EXPECT_EQ(Ram[CURSOR_ROW], 24);
}

TEST(Editor, TenKeysTypedWhileBusyWaitInTheBuffer)
{
    TempDir disk;
    std::vector<uint8_t> big{0x00, 0x10};
    big.resize(2 + 16384, 0x2A);
    disk.write("big", big);
    FirmwareMachine m(disk);
    m.run_frames(8);
    // The second command (ten keys) is typed while the first one still loads.
    m.type("load\"big\",8,1~peek 8191~");
    EXPECT_EQ(m.row(m.find_row("PEEK 8191") + 1), "42") << m.screen();
}

struct ModifiedKey {
    const char* name;
    std::vector<MatrixKey> modifiers;
    uint8_t screen_code;  // what the key A prints
};

class KeyWithModifiers : public ::testing::TestWithParam<ModifiedKey> {};

TEST_P(KeyWithModifiers, PrintsItsCharacter)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    int row = Ram[CURSOR_ROW];
    const std::vector<MatrixKey>& mods = GetParam().modifiers;
    for (const MatrixKey& k : mods) matrix_key_down(k.line, uint8_t(1 << k.bit));
    m.press(KEY_A);
    EXPECT_EQ(screen_code(row, 0), GetParam().screen_code) << m.screen();
}

INSTANTIATE_TEST_SUITE_P(Table, KeyWithModifiers,
                         ::testing::Values(ModifiedKey{"plain", {}, 0x01},
                                           ModifiedKey{"left SHIFT", {KEY_LEFT_SHIFT}, 0x41},
                                           ModifiedKey{"right SHIFT", {MatrixKey{6, 4}}, 0x41},
                                           ModifiedKey{"logo", {KEY_LOGO}, 0x70}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST(CharacterRom, LayoutOfBothSets)
{
    std::vector<uint8_t> image = file_bytes(build_path("romimage.zuv"));
    ASSERT_EQ(image.size(), 20480u);
    const uint8_t* chars = image.data() + 16384;
    auto glyph = [&](int set, int code) { return std::vector<uint8_t>(chars + set * 2048 + code * 8, chars + set * 2048 + code * 8 + 8); };
    for (int set = 0; set < 2; set++)
        for (int code = 0; code < 128; code++)
            for (int r = 0; r < 8; r++)
                ASSERT_EQ(chars[set * 2048 + 1024 + code * 8 + r], uint8_t(~chars[set * 2048 + code * 8 + r]))
                    << "set " << set << " code " << code << ": codes 128-255 are the reversed forms";
    for (int letter = 1; letter <= 26; letter++) {
        EXPECT_EQ(glyph(1, 64 + letter), glyph(0, letter)) << "upper case at 65-90 of the second set";
        EXPECT_NE(glyph(1, letter), glyph(0, letter)) << "lower case at 1-26 of the second set";
        for (int other = letter + 1; other <= 26; other++) EXPECT_NE(glyph(0, letter), glyph(0, other));
    }
    for (int code = 32; code < 64; code++) EXPECT_EQ(glyph(1, code), glyph(0, code)) << "digits and signs";
    EXPECT_EQ(glyph(0, 32), std::vector<uint8_t>(8, 0)) << "the blank";
}
