// The picture in the window of the real xzuv: the VIC's frame, pixel for pixel through
// the colour cells or the visual's pixel values, whole, in a smaller window and
// enlarged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "core/memory.h"
#include "png_frame.h"
#include "x11/x11_display.h"
#include "x11/x11_output.h"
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

// A window width x height showing the 328 x 264 picture `full` enlarged by `factor`
// with its top left corner at left, top, the rest black (colour 0).
std::vector<int> framed(const std::vector<int>& full, int factor, int width, int height, int left, int top)
{
    std::vector<int> window(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int px = x - left, py = y - top;
            if (px >= 0 && py >= 0 && px < 328 * factor && py < 264 * factor)
                window[size_t(y * width + x)] = full[size_t(py / factor * 328 + px / factor)];
        }
    return window;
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

// On every kind of server: 8 bits deep through colour cells, 24 and 16 bits deep
// through the visual's pixel values, and 24 bits without shared memory.
class X11PictureOnServer : public testing::TestWithParam<ServerKind> {};

TEST_P(X11PictureOnServer, WindowShowsTheFrame)
{
    auto server = start_server(GetParam());
    XzuvWindow x(server->display_name(), test_rom("x11_screen"));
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

// A window twice the image's size and more shows it enlarged by the largest whole
// factor that fits, centred; one smaller than that shows it at its own size.
TEST_P(X11PictureOnServer, LargerWindowsShowThePictureByWholeFactors)
{
    struct Case {
        const char* geometry;
        int width, height, factor, left, top;
    };
    const Case cases[] = {
        {"656x528+0+0", 656, 528, 2, 0, 0},
        {"984x792+0+0", 984, 792, 3, 0, 0},
        {"700x600+0+0", 700, 600, 2, 22, 36},
        {"500x400+0+0", 500, 400, 1, 86, 68},
    };
    auto server = start_server(GetParam(), "1280x1024");
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    for (const Case& c : cases) {
        XzuvWindow x(server->display_name(), test_rom("x11_screen"), {"-g", c.geometry});
        ASSERT_NE(x.window, 0u) << c.geometry << ": " << x.xzuv->err();
        EXPECT_TRUE(shows_picture(x, framed(full, c.factor, c.width, c.height, c.left, c.top), c.width, c.height))
            << c.geometry;
    }
}

TEST_P(X11PictureOnServer, ResizedWindowChangesTheFactor)
{
    auto server = start_server(GetParam(), "1280x1024");
    XzuvWindow x(server->display_name(), test_rom("x11_screen"), {"-g", "+0+0"});
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    ASSERT_TRUE(shows_picture(x, full, 328, 264));

    const struct {
        int width, height, factor, left, top;
    } steps[] = {{700, 600, 2, 22, 36}, {328, 264, 1, 0, 0}, {1000, 800, 3, 8, 4}, {500, 400, 1, 86, 68}};
    for (const auto& step : steps) {
        XResizeWindow(x.client.display(), x.window, unsigned(step.width), unsigned(step.height));
        XSync(x.client.display(), False);
        EXPECT_TRUE(shows_picture(x, framed(full, step.factor, step.width, step.height, step.left, step.top),
                                  step.width, step.height))
            << step.width << "x" << step.height;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, X11PictureOnServer, testing::Values(Depth8, Depth24, Depth16, Depth24Unshared),
                         server_kind_name);

// Setting ZUVSCALE opens the window at that factor when -g gives no size.
TEST(X11Picture, ScaleSettingSizesTheWindow)
{
    struct Case {
        const char* scale;
        std::vector<std::string> arguments;
        int width, height, factor;
        const char* message;
    };
    const Case cases[] = {
        {"2", {}, 656, 528, 2, ""},
        {"3", {"-g", "+0+0"}, 984, 792, 3, ""},
        {"3", {"-g", "328x264+0+0"}, 328, 264, 1, ""},
        {"9", {}, 328, 264, 1, "ZUVSCALE '9' is not a whole factor from 1 to 8, using 1\n"},
        {"2x", {}, 328, 264, 1, "ZUVSCALE '2x' is not a whole factor from 1 to 8, using 1\n"},
    };
    Xvfb server(8, {}, "1280x1024");
    std::vector<int> full = expected_screen(character_rom_of(test_rom("x11_screen")));
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("lib.zuv", "xtest\t.\t_\n");
        std::vector<std::string> argv = {build_path("xzuv"), "-q", "-i", test_rom("x11_screen")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back("xtest");
        Child xzuv(argv, {"DISPLAY=" + server.display_name(), std::string("ZUVSCALE=") + c.scale}, dir.path());
        XClient client(server.display_name());
        Window window = client.find_emulator_window();
        ASSERT_NE(window, 0u) << c.scale << ": " << xzuv.err();
        std::vector<int> want = framed(full, c.factor, c.width, c.height, 0, 0);
        EXPECT_TRUE(client.wait_for_picture(
            window, [&](const std::vector<int>& p, int w, int h) { return w == c.width && h == c.height && p == want; },
            10))
            << c.scale;
        if (*c.message)
            EXPECT_NE(xzuv.out().find(c.message), std::string::npos) << c.scale << ": " << xzuv.out();
        else
            EXPECT_EQ(xzuv.out().find("ZUVSCALE"), std::string::npos) << c.scale << ": " << xzuv.out();
    }
}

// Status messages, the monitor's figures and the drive indicator are drawn into the
// image, and grow with it: the window of this process at factor 2 shows them as 2 x 2
// blocks at twice their places, beside the margin.
TEST(X11Picture, TextAndDriveIndicatorGrowWithThePicture)
{
    Xvfb server(8, {}, "1280x1024");
    setenv("DISPLAY", server.display_name().c_str(), 1);
    unsetenv("ZUVSCALE");
    DefaultsFile = "/nonexistent/zuv";
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i * 37 ^ i >> 3);
    char name[] = "xzuv";
    char* argv[] = {name, nullptr};
    x11_open_display(1, argv, "700x600+0+0");
    ASSERT_NE(FrameImage, nullptr);
    constexpr int FILL = 6;
    memset(FrameImage, PixelBase + FILL, FRAME_BYTES);
    x11_draw_text(0, 0, "ZUV");
    x11_draw_text(272, 0, "7");
    x11_draw_led(true);
    x11_update_window();

    // The image as it must be, from the glyphs and the indicator's shape.
    std::vector<int> image(328 * 264, FILL);
    const struct {
        int x, code;
    } characters[] = {{0, 26}, {8, 21}, {16, 22}, {272, '7'}};
    for (const auto& ch : characters)
        for (int r = 0; r < 8; r++)
            for (int k = 0; k < 8; k++)
                image[size_t(r * 328 + ch.x + k)] = CharacterRom[ch.code * 8 + r] >> (7 - k) & 1;
    const char* const shape[8] = {"..kkkk..", ".kffffk.", "kffffffk", "kffffffk",
                                  "kffffffk", "kffffffk", ".kffffk.", "..kkkk.."};
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++)
            if (shape[r][k] != '.') image[size_t((256 + r) * 328 + 320 + k)] = shape[r][k] == 'k' ? 0 : 2;

    XClient client(server.display_name());
    std::vector<int> want = framed(image, 2, 700, 600, 22, 36), got;
    bool same = client.wait_for_picture(
        X11.window,
        [&](const std::vector<int>& picture, int width, int height) {
            got = picture;
            return width == 700 && height == 600 && picture == want;
        },
        10);
    EXPECT_TRUE(same) << "first difference at " << first_difference(got, want, 700);
    x11_close_display();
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
