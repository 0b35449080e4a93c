// Keyboard LEDs and auto-repeat of the X server as the real xzuv sets them: LED 3 while
// every drawn frame is shown, auto-repeat off while the window has the focus, both
// given back at the end. (LEDs 1 and 2 are the Caps Lock and Num Lock indicators,
// which a server with the keyboard extension keeps to its own lock state.)
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/keysym.h>

#include <chrono>

#include "x11_harness.h"

namespace {

constexpr unsigned LED3 = 4;

XKeyboardState keyboard(XClient& client)
{
    XKeyboardState state;
    XGetKeyboardControl(client.display(), &state);
    return state;
}

bool wait_for_leds(XClient& client, unsigned long mask, double seconds = 5)
{
    auto start = std::chrono::steady_clock::now();
    do {
        if ((keyboard(client).led_mask & 7) == mask) return true;
        sleep_seconds(0.02);
    } while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds);
    return false;
}

}  // namespace

TEST(X11Leds, UpdateRatioLedAndAutoRepeat)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"));
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    XClient& client = x.client;
    Window window = x.window;
    EXPECT_TRUE(wait_for_leds(client, LED3)) << keyboard(client).led_mask;

    client.focus(window);
    sleep_seconds(0.2);
    EXPECT_EQ(keyboard(client).global_auto_repeat, AutoRepeatModeOff);

    // Scroll Lock steps the update ratio 1, 2, 3, 4, 1: LED 3 is lit at 1 only.
    client.tap(XK_Scroll_Lock);
    EXPECT_TRUE(wait_for_leds(client, 0)) << keyboard(client).led_mask;
    client.tap(XK_Scroll_Lock);
    client.tap(XK_Scroll_Lock);
    EXPECT_EQ(keyboard(client).led_mask & 7, 0u);
    client.tap(XK_Scroll_Lock);
    EXPECT_TRUE(wait_for_leds(client, LED3)) << keyboard(client).led_mask;

    // Focus elsewhere gives auto-repeat back.
    client.focus(DefaultRootWindow(client.display()));
    sleep_seconds(0.2);
    EXPECT_EQ(keyboard(client).global_auto_repeat, AutoRepeatModeOn);
    client.focus(window);
    sleep_seconds(0.2);
    EXPECT_EQ(keyboard(client).global_auto_repeat, AutoRepeatModeOff);

    // The end puts the LEDs out and auto-repeat on.
    kill(x.xzuv->pid(), SIGTERM);
    ASSERT_TRUE(x.xzuv->wait(10));
    EXPECT_EQ(x.xzuv->status(), SIGTERM);
    EXPECT_EQ(keyboard(client).led_mask & 7, 0u);
    EXPECT_EQ(keyboard(client).global_auto_repeat, AutoRepeatModeOn);
}
