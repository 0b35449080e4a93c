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

}  // namespace

TEST(X11Picture, WindowShowsTheFrame)
{
    Xvfb server;
    TempDir dir;
    auto xzuv = start_xzuv(dir, server.display_name(), test_rom("x11_screen"), {});
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv->err();

    std::vector<int> want = expected_screen(character_rom_of(test_rom("x11_screen")));
    std::vector<int> got;
    bool same = client.wait_for_picture(
        window,
        [&](const std::vector<int>& picture, int, int) {
            got = picture;
            return picture == want;
        },
        10);
    EXPECT_TRUE(same) << "first difference at " << first_difference(got, want, 328);
}

TEST(X11Picture, SmallerWindowShowsTheMiddleOfThePicture)
{
    Xvfb server;
    TempDir dir;
    auto xzuv = start_xzuv(dir, server.display_name(), test_rom("x11_screen"), {"-g", "320x200+0+0"});
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv->err();

    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    std::vector<int> want;
    for (int y = 32; y < 232; y++)
        for (int x = 4; x < 324; x++) want.push_back(full[size_t(y * 328 + x)]);
    std::vector<int> got;
    EXPECT_TRUE(client.wait_for_picture(
        window,
        [&](const std::vector<int>& picture, int width, int height) {
            got = picture;
            return width == 320 && height == 200 && picture == want;
        },
        10))
        << "first difference at " << first_difference(got, want, 320);
}


TEST(X11Picture, ResizedWindowShowsTheMiddleOfThePicture)
{
    Xvfb server;
    TempDir dir;
    auto xzuv = start_xzuv(dir, server.display_name(), test_rom("x11_screen"), {});
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv->err();
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    ASSERT_TRUE(client.wait_for_picture(
        window, [&](const std::vector<int>& picture, int, int) { return picture == full; }, 10));

    XResizeWindow(client.display(), window, 300, 250);
    XSync(client.display(), False);
    // Offsets (328 - 300) / 2 = 14 and (264 - 250) / 2 = 7.
    std::vector<int> want;
    for (int y = 7; y < 257; y++)
        for (int x = 14; x < 314; x++) want.push_back(full[size_t(y * 328 + x)]);
    std::vector<int> got;
    EXPECT_TRUE(client.wait_for_picture(
        window,
        [&](const std::vector<int>& picture, int width, int height) {
            got = picture;
            return width == 300 && height == 250 && picture == want;
        },
        10))
        << "first difference at " << first_difference(got, want, 300);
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

        auto xzuv = start_xzuv(dir, server.display_name(), test_rom(program), {});
        XClient client(server.display_name());
        Window window = client.find_emulator_window();
        ASSERT_NE(window, 0u) << program << ": " << xzuv->err();
        std::vector<int> got;
        EXPECT_TRUE(client.wait_for_picture(
            window,
            [&](const std::vector<int>& picture, int, int) {
                got = picture;
                return picture == want;
            },
            10))
            << program << ": first difference at " << first_difference(got, want, 328);
    }
}
