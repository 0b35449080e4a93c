// Hotkeys of the real xzuv through the real X server: their status messages appear over
// the top border and are erased again; Alt + Print (SysRq) ends the program.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/keysym.h>

#include "x11_harness.h"

namespace {

constexpr int BORDER = 6;

// Whether the top rows show `text` white on black from x 0, each character the glyph
// of its screen code: capitals and @[\]^_ lose $40, lower case gains $A0 (the second
// character set).
bool shows_text(const std::vector<int>& picture, int width, const std::vector<uint8_t>& chars,
                const std::string& text, int factor = 1)
{
    for (size_t i = 0; i < text.size(); i++) {
        int c = static_cast<unsigned char>(text[i]);
        int code = c >= 0x41 && c <= 0x5F ? c - 0x40 : c >= 0x61 && c <= 0x7F ? c + 0xA0 : c;
        for (int r = 0; r < 8; r++)
            for (int k = 0; k < 8; k++) {
                int want = chars[size_t(code * 8 + r)] >> (7 - k) & 1;
                // In a window that enlarges the picture, each pixel is a factor x factor block.
                for (int dy = 0; dy < factor; dy++)
                    for (int dx = 0; dx < factor; dx++) {
                        size_t y = size_t(r * factor + dy), x = (i * 8 + size_t(k)) * size_t(factor) + size_t(dx);
                        if (picture[y * size_t(width) + x] != want) return false;
                    }
            }
    }
    return true;
}

bool top_rows_are_border(const std::vector<int>& picture, int width)
{
    for (int i = 0; i < 8 * width; i++)
        if (picture[size_t(i)] != BORDER) return false;
    return true;
}

}  // namespace

// On a screen of colour cells and on a true-colour one.
class X11Hotkeys : public testing::TestWithParam<ServerKind> {};

TEST_P(X11Hotkeys, StatusMessagesAreShownAndErased)
{
    struct Case {
        std::vector<unsigned long> held;
        unsigned long key;
        const char* text;
    };
    const Case cases[] = {
        {{}, XK_F9, "12 fetch"},
        {{XK_Shift_L}, XK_F9, "13 fetch"},
        {{}, XK_F10, "1 add"},
        {{}, XK_Scroll_Lock, "1/2 updates"},
        {{XK_Shift_L}, XK_Scroll_Lock, "1/2 emulate"},
        {{}, XK_Scroll_Lock, "1/3 updates"},
    };
    auto server = start_server(GetParam());
    // Paced, so that the 50 frames of a message last about a second.
    XzuvWindow x(server->display_name(), test_rom("x11_screen"), {"-v", "100"});
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    XClient& client = x.client;
    Window window = x.window;
    client.focus(window);
    std::vector<uint8_t> chars = character_rom_of(test_rom("x11_screen"));
    ASSERT_TRUE(client.wait_for_picture(
        window, [](const std::vector<int>& p, int width, int) { return top_rows_are_border(p, width); }, 10));

    for (const Case& c : cases) {
        for (unsigned long key : c.held) client.key(key, true);
        client.tap(c.key);
        for (unsigned long key : c.held) client.key(key, false);
        EXPECT_TRUE(client.wait_for_picture(
            window, [&](const std::vector<int>& p, int width, int) { return shows_text(p, width, chars, c.text); },
            5))
            << c.text;
        EXPECT_TRUE(client.wait_for_picture(
            window, [](const std::vector<int>& p, int width, int) { return top_rows_are_border(p, width); }, 5))
            << c.text << " not erased";
    }

    // Alt + Print is SysRq: the program ends with status 0.
    client.key(XK_Alt_L, true);
    client.tap(XK_Print);
    client.key(XK_Alt_L, false);
    ASSERT_TRUE(x.xzuv->wait(10));
    EXPECT_EQ(x.xzuv->status(), 0) << x.xzuv->err();
}

// In a window twice the picture's size the message is enlarged with it.
TEST_P(X11Hotkeys, StatusMessageGrowsWithThePicture)
{
    auto server = start_server(GetParam(), "1280x1024");
    XzuvWindow x(server->display_name(), test_rom("x11_screen"), {"-v", "100", "-g", "656x528+0+0"});
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    x.client.focus(x.window);
    std::vector<uint8_t> chars = character_rom_of(test_rom("x11_screen"));
    x.client.tap(XK_F9);
    EXPECT_TRUE(x.client.wait_for_picture(
        x.window,
        [&](const std::vector<int>& p, int width, int height) {
            return width == 656 && height == 528 && shows_text(p, width, chars, "12 fetch", 2);
        },
        5));
}

INSTANTIATE_TEST_SUITE_P(Servers, X11Hotkeys, testing::Values(Depth8, Depth24), server_kind_name);
