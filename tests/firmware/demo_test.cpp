// The demo on the free firmware, started by the text of its library entry: what it
// shows and how it answers the joystick and RUN/STOP.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/library.h"
#include "app/settings.h"
#include "chips/cia/cia.h"
#include "core/memory.h"
#include "firmware_machine.h"
#include "frame_capture.h"

namespace {

// The text that the library entry "demo" types, found as the programs find it.
std::string library_text()
{
    std::string library = std::string(DEMO_DISK) + "/lib.zuv";
    Options.library = library.c_str();
    std::string text = library_find("demo") ? AutotypeText : "";
    Options.library = Options.dir = nullptr;
    AutotypeText = nullptr;
    return text;
}

uint8_t vic(int reg) { return mem_read(0xD000 + reg); }
int sprite_x(int n) { return vic(2 * n) + ((vic(0x10) >> n) & 1) * 256; }
int sprite_y(int n) { return vic(2 * n + 1); }

class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<uint8_t> program = file_bytes(std::string(DEMO_DISK) + "/demo");
        ASSERT_GT(program.size(), 2u);
        disk.write("demo", program);
        m = std::make_unique<FirmwareMachine>(disk);
        frame_capture_install();
        m->run_frames(8);
        m->type(library_text(), 60);
    }
    TempDir disk;
    std::unique_ptr<FirmwareMachine> m;
};

}  // namespace

TEST_F(Demo, LibraryEntryLoadsAndStartsIt)
{
    EXPECT_EQ(library_text(), "load\"demo\",8~run~");
    EXPECT_EQ(vic(0x1A) & 1, 1) << "raster interrupt on\n" << m->screen();
    EXPECT_EQ(vic(0x15), 0xFF) << "all eight sprites on";
    EXPECT_NE(m->find_row("RASTER BARS * SPRITES * THREE VOICES"), -1) << m->screen();
}

TEST_F(Demo, ColourBarsChangeLineByLine)
{
    // Left of the picture, where no sprite passes: the background changes every two
    // lines through at least a dozen colour steps, and the bars move from frame to frame.
    auto column = [] {
        std::vector<uint8_t> c;
        for (int line = 140; line < 215; line++) c.push_back(CapturedFrame.at(5, line - FRAME_FIRST_LINE));
        return c;
    };
    std::vector<uint8_t> first = column();
    int steps = 0;
    std::set<int> colours;
    for (size_t i = 1; i < first.size(); i++) {
        if (first[i] != first[i - 1]) steps++;
        colours.insert(first[i]);
    }
    EXPECT_GE(steps, 12);
    EXPECT_GE(colours.size(), 8u);
    m->run_frames(1);
    EXPECT_NE(column(), first);
}

TEST_F(Demo, TextLineScrollsSmoothly)
{
    // The scrolling row moves one pixel per frame: in the next frame each pixel shows
    // what its right neighbour showed. Sprites do not scroll: columns near one are left
    // out (positions from the VIC, with a margin for the frame they were set in).
    int line = 51 + 22 * 8 + 3;
    std::vector<bool> covered(320, false);
    auto mark_sprites = [&] {
        for (int n = 0; n < 8; n++) {
            int height = (vic(0x17) >> n & 1) ? 42 : 21, width = (vic(0x1D) >> n & 1) ? 48 : 24;
            if (line < sprite_y(n) - 4 || line > sprite_y(n) + height + 4) continue;
            for (int x = sprite_x(n) - 24 - 4; x < sprite_x(n) - 24 + width + 4; x++)
                if (x >= 0 && x < 320) covered[size_t(x)] = true;
        }
    };
    auto row_pixels = [&] {
        std::vector<uint8_t> r;
        for (int x = 0; x < 320; x++) r.push_back(CapturedFrame.at(4 + x, line - FRAME_FIRST_LINE));
        return r;
    };
    m->run_frames(20);
    mark_sprites();
    std::vector<uint8_t> before = row_pixels();
    m->run_frames(1);
    mark_sprites();
    std::vector<uint8_t> after = row_pixels();
    int compared = 0, text = 0;
    for (int x = 16; x < 300; x++) {
        if (covered[size_t(x)] || covered[size_t(x + 1)]) continue;
        compared++;
        if (after[size_t(x)] != 0) text++;
        EXPECT_EQ(after[size_t(x)], before[size_t(x + 1)]) << "x " << x;
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(text, 20) << "no text in the scrolling row";
}

TEST_F(Demo, SpritesMulticolourExpandedAndBehindTheLogo)
{
    EXPECT_EQ(vic(0x1C) & 0x1E, 0x1E) << "the balls are multicolour";
    EXPECT_NE(vic(0x17) & vic(0x1D), 0) << "some are expanded both ways";
    uint8_t behind = vic(0x1B);
    EXPECT_NE(behind, 0) << "some pass behind the logo";
    EXPECT_NE(behind, 0xFF) << "and some in front";
    std::vector<int> before;
    for (int n = 1; n < 8; n++) before.push_back(sprite_x(n) * 1000 + sprite_y(n));
    m->run_frames(5);
    for (int n = 1; n < 8; n++) EXPECT_NE(sprite_x(n) * 1000 + sprite_y(n), before[size_t(n - 1)]) << "sprite " << n;
}

TEST_F(Demo, JoystickOnEitherPortSteersTheShip)
{
    int x = sprite_x(0), y = sprite_y(0);
    Joystick2 = 0xFF & ~0x04;  // left
    m->run_frames(10);
    Joystick2 = 0xFF;
    EXPECT_EQ(sprite_x(0), x - 20);
    Joystick1 = 0xFF & ~0x01;  // up
    m->run_frames(10);
    Joystick1 = 0xFF;
    EXPECT_EQ(sprite_y(0), y - 20);
    EXPECT_EQ(sprite_x(0), x - 20);
}

TEST_F(Demo, RunStopReturnsToThePrompt)
{
    m->press(KEY_RUN_STOP, {}, 10);
    EXPECT_NE(m->find_row("READY."), -1) << m->screen();
    EXPECT_EQ(vic(0x15), 0) << "sprites off";
    EXPECT_EQ(vic(0x1A) & 1, 0) << "raster interrupt off";
}
