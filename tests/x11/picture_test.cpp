// The picture in the window of the real xzuv: the VIC's frame, pixel for pixel through
// the colour cells, whole and in a smaller window.
#include <gtest/gtest.h>

#include "png_frame.h"
#include "x11_harness.h"

namespace {

constexpr int BORDER = 6, BACKGROUND = 11;

// The picture the screen test ROM shows, derived from what it writes: 4 pixels of
// border left and right of the 320 picture pixels, 32 rows above and below the 200.
std::vector<int> expected_screen(const std::vector<uint8_t>& chars)
{
    std::vector<int> picture(328 * 264, BORDER);
    for (int py = 0; py < 200; py++)
        for (int px = 0; px < 320; px++) {
            int cell = py / 8 * 40 + px / 8;
            int code = cell % 250;
            uint8_t glyph = chars[size_t(code * 8 + py % 8)];
            bool set = glyph >> (7 - px % 8) & 1;
            picture[size_t((py + 32) * 328 + px + 4)] = set ? (code & 15) : BACKGROUND;
        }
    return picture;
}

// First differing pixel, for the failure message.
std::string first_difference(const std::vector<int>& got, const std::vector<int>& want, int width)
{
    for (size_t i = 0; i < got.size() && i < want.size(); i++)
        if (got[i] != want[i])
            return "x " + std::to_string(int(i) % width) + " y " + std::to_string(int(i) / width) + ": got " +
                   std::to_string(got[i]) + ", want " + std::to_string(want[i]);
    return got.size() == want.size() ? "none" : "sizes differ";
}

// The width x height part of a 328 x 264 picture whose top left corner is at x, y.
std::vector<int> crop(const std::vector<int>& full, int x, int y, int width, int height)
{
    std::vector<int> part;
    for (int row = y; row < y + height; row++)
        part.insert(part.end(), full.begin() + row * 328 + x, full.begin() + row * 328 + x + width);
    return part;
}

// Waits until the window, width x height, shows `want`; a failure names the first
// differing pixel of the last picture seen.
testing::AssertionResult shows_picture(XzuvWindow& x, const std::vector<int>& want, int width, int height)
{
    std::vector<int> got;
    bool same = x.client.wait_for_picture(
        x.window,
        [&](const std::vector<int>& picture, int w, int h) {
            got = picture;
            return w == width && h == height && picture == want;
        },
        10);
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "first difference at " << first_difference(got, want, width);
}

}  // namespace

TEST(X11Picture, WindowShowsTheFrame)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"));
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    EXPECT_TRUE(shows_picture(x, expected_screen(character_rom_of(test_rom("x11_screen"))), 328, 264));
}

TEST(X11Picture, SmallerWindowShowsTheMiddleOfThePicture)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"), {"-g", "320x200+0+0"});
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    EXPECT_TRUE(shows_picture(x, crop(full, 4, 32, 320, 200), 320, 200));
}

TEST(X11Picture, ResizedWindowShowsTheMiddleOfThePicture)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"));
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    ASSERT_TRUE(shows_picture(x, full, 328, 264));

    XResizeWindow(x.client.display(), x.window, 300, 250);
    XSync(x.client.display(), False);
    // Offsets (328 - 300) / 2 = 14 and (264 - 250) / 2 = 7.
    EXPECT_TRUE(shows_picture(x, crop(full, 14, 7, 300, 250), 300, 250));
}

// Programs of the VIC's picture tests: the window shows what the headless front end
// records of the same program, pixel byte for pixel byte through the colour cells.
TEST(X11Picture, WindowShowsTheHeadlessFrame)
{
    Xvfb server;
    for (const char* program : {"vic_sprites", "vic_mcbitmap", "vic_ecm", "vic_border"}) {
        TempDir dir;
        ProcessOptions options;
        options.cwd = dir.path();
        ProcessResult headless = run_process(
            {build_path("zuv-headless"), "--frames", "10", "--png", dir.file("frame.png"), "-q", "-i",
             test_rom(program)},
            options);
        ASSERT_EQ(headless.status, 0) << program << ": " << headless.err;
        PngFrame frame;
        ASSERT_EQ(png_read_frame(dir.file("frame.png"), frame), "") << program;
        ASSERT_EQ(frame.width, 328);
        ASSERT_EQ(frame.height, 264);
        std::vector<int> want;
        for (uint8_t pixel : frame.pixels) want.push_back(pixel & 15);

        XzuvWindow x(server.display_name(), test_rom(program));
        ASSERT_NE(x.window, 0u) << program << ": " << x.xzuv->err();
        EXPECT_TRUE(shows_picture(x, want, 328, 264)) << program;
    }
}
