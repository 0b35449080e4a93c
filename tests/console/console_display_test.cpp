// The console display and frame output in process, on the headless console: rows in
// video memory, the status message and the drive indicator at their places, text and
// its complaint, the border colour through the attribute controller's ports, and the
// text and graphics modes of the monitor's commands.
#include <linux/kd.h>
#include <linux/vt.h>

#include <cstring>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "console/console_display.h"
#include "console/console_keyboard.h"
#include "console/console_output.h"
#include "console_fixture.h"
#include "core/memory.h"
#include "host/console/console_graphics.h"
#include "host/console/console_terminal.h"
#include "host/ports.h"
#include "monitor/monitor.h"

namespace {

uint8_t video_byte(int offset)
{
    graphics_set_page(offset >> 16);
    return GraphicsWindow[offset & 0xFFFF];
}

void set_video_byte(int offset, uint8_t value)
{
    graphics_set_page(offset >> 16);
    GraphicsWindow[offset & 0xFFFF] = value;
}

class ConsoleDisplay : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // A Character ROM in which every glyph row differs.
        for (int i = 0; i < int(CHARACTER_ROM_SIZE); i++) CharacterRom[i] = uint8_t(i * 37 + i / 8 + 11);
    }

    // Whether the 8 x 8 glyph of Character ROM character `code` lies at x, y of video memory.
    ::testing::AssertionResult glyph_at(int x, int y, int code)
    {
        for (int row = 0; row < 8; row++)
            for (int column = 0; column < 8; column++) {
                int want = CharacterRom[code * 8 + row] >> (7 - column) & 1;
                int got = video_byte((y + row) * 1024 + x + column);
                if (got != want)
                    return ::testing::AssertionFailure() << "character " << code << " differs at row " << row
                                                         << " column " << column;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ConsoleDisplay, RowsGoFromTheTopOfThePictureOneRowOfVideoMemoryApart)
{
    uint8_t pixels[320];
    for (int i = 0; i < 320; i++) pixels[i] = uint8_t(i * 7 + 0x10);
    console_rewind_output();
    for (int row = 0; row < 265; row++) {
        if (row % 2)
            console_emit_border_line(19 + row, uint8_t(row & 15), RowZone::Outer);
        else
            console_emit_picture_line(19 + row, pixels, 0x0E, RowZone::Band);
    }
    // Rows 0-19 lie in bank 1, the rest in banks 2-5: each row is whole in its bank.
    for (int row : {0, 1, 19, 20, 21, 100, 263, 264}) {
        int start = (108 + row) * 1024 + 152;
        for (int x = 0; x < 336; x++) {
            uint8_t want = row % 2 ? uint8_t(row & 15) : x < 8 || x >= 328 ? 0x0E : pixels[x - 8];
            ASSERT_EQ(video_byte(start + x), want) << "row " << row << " x " << x;
        }
        EXPECT_EQ(video_byte(start - 1), 0) << "before row " << row;
        EXPECT_EQ(video_byte(start + 336), 0) << "after row " << row;
    }
    console_rewind_output();
    EXPECT_EQ(OutputCursor, OUTPUT_TOP);
}

TEST_F(ConsoleDisplay, StatusMessageAboveThePictureAndDriveIndicatorLeftOfIt)
{
    // Something in the indicator's corners, which the indicator leaves alone.
    for (int y = 193; y <= 200; y++)
        for (int x = 144; x <= 151; x++) set_video_byte(y * 1024 + x, 7);
    end_of_frame();  // the whole screen shown once: from now on only what changes
    show_status_message("Hi!", 2);
    led_on();
    end_of_frame();
    EXPECT_TRUE(glyph_at(152, 0, 'H' - 64));
    EXPECT_TRUE(glyph_at(160, 0, 'i' + 160)) << "lower case from the second set";
    EXPECT_TRUE(glyph_at(168, 0, '!'));
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            char shape = DriveIndicatorShape[r][k];
            int want = shape == 'f' ? 2 : shape == 'k' ? 0 : 7;
            ASSERT_EQ(video_byte((193 + r) * 1024 + 144 + k), want) << "indicator row " << r << " column " << k;
            EXPECT_EQ(screen_colour(144 + k, 193 + r), want) << "on the screen, row " << r << " column " << k;
        }
    EXPECT_EQ(screen_colour(152 + 1, 0), CharacterRom[8 * 8] >> 6 & 1) << "the message on the screen";
    // The last frame of the message draws spaces over it.
    end_of_frame();
    EXPECT_TRUE(glyph_at(152, 0, ' '));
    EXPECT_TRUE(glyph_at(168, 0, ' '));
}

TEST_F(ConsoleDisplay, TextPlacesAndItsComplaint)
{
    console_draw_text(104, 0, "A");
    EXPECT_TRUE(glyph_at(256, 0, 1));
    console_draw_text(0, 192, "z");
    EXPECT_TRUE(glyph_at(152, 192, 'z' + 160));

    struct Case {
        int x, y;
        const char* text;
        int drawn;  // characters drawn before the complaint
    };
    const Case cases[] = {{1017, 0, "AB", 0}, {1008, 0, "ABC", 2}, {0, 193, "A", 0}, {800, 10, "A", 1}};
    for (const Case& c : cases) {
        graphics_clear();
        testing::internal::CaptureStdout();
        console_draw_text(c.x, c.y, c.text);
        std::string out = testing::internal::GetCapturedStdout();
        bool complains = c.drawn < int(strlen(c.text));
        EXPECT_EQ(out, complains ? "Give correct coordinates\n" : "") << c.x << "," << c.y;
        for (int i = 0; i < c.drawn; i++) EXPECT_TRUE(glyph_at(c.x + 8 * i + 152, c.y, c.text[i] - 64)) << c.x;
    }
}

TEST_F(ConsoleDisplay, BorderColourThroughTheAttributeController)
{
    Vic.regs[0x20] = 7;
    end_of_frame();
    EXPECT_EQ(LastBorderSent, 7);
    EXPECT_EQ(graphics_border_colour(), 7);
    // Reading $3DA points the flip-flop at the index whatever it was.
    port_out(0x3C0, 0x31);
    set_border_colour(3);
    EXPECT_EQ(graphics_border_colour(), 3);

    // Text mode for the monitor, and back: the border is sent again.
    console_text_mode();
    set_border_colour(9);
    EXPECT_EQ(graphics_border_colour(), 3) << "text mode changed the border";
    console_graphics_mode();
    EXPECT_EQ(LastBorderSent, -1);
    end_of_frame();
    EXPECT_EQ(graphics_border_colour(), 7);
}

TEST_F(ConsoleDisplay, MonitorCommandsWithAndWithoutDisplay)
{
    struct Case {
        const char* command;
        bool display;  // the display, keyboard and sound come back
    };
    const Case cases[] = {{"c", true}, {"g", true}, {"C", false}, {"G", false}, {"N", false}, {"U", false}, {"s", false}, {"", false}};
    for (const Case& c : cases) {
        Front->monitor_enter();
        EXPECT_FALSE(GraphicsActive);
        EXPECT_EQ(HeadlessTerminal.display_mode, KD_TEXT);
        EXPECT_EQ(HeadlessTerminal.switching, VT_AUTO);
        EXPECT_EQ(HeadlessTerminal.keyboard_mode, K_UNICODE);
        EXPECT_TRUE(monitor_command(c.command)) << c.command;
        EXPECT_EQ(GraphicsActive, c.display) << c.command;
        EXPECT_EQ(HeadlessTerminal.display_mode, c.display ? KD_GRAPHICS : KD_TEXT) << c.command;
        EXPECT_EQ(HeadlessTerminal.switching, c.display ? VT_PROCESS : VT_AUTO) << c.command;
        EXPECT_EQ(HeadlessTerminal.keyboard_mode, c.display ? K_RAW : K_UNICODE) << c.command;
        EXPECT_EQ(KeyboardRaw, c.display) << c.command;
        if (!c.display) {
            // Frames go on into video memory; the screen, another program's now, is untouched.
            console_rewind_output();
            uint8_t pixels[320];
            memset(pixels, 5, sizeof pixels);
            console_emit_picture_line(19, pixels, 5, RowZone::Band);
            show_status_message("X", 5);
            end_of_frame();
            EXPECT_EQ(video_byte(OUTPUT_TOP + 100), 5);
            EXPECT_EQ(screen_colour(152 + 100, 108), 0) << c.command;
            Front->monitor_leave();
            EXPECT_TRUE(GraphicsActive);
        }
        MonitorActionCycle = 0xFFFFFFFF;
        MonitorAction = nullptr;
    }
}

}  // namespace
