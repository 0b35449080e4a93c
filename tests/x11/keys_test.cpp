// Key presses through the real X server (XTest) into the real xzuv: a 6502 program
// reads the keyboard matrix and the joystick ports and shows, as its border colour,
// which of its expected states it waits for next.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/keysym.h>

#include "x11_harness.h"

namespace {

// A pixel of the lower border, away from the status line and the drive indicator.
constexpr int PROBE_X = 164, PROBE_Y = 250;

// On a screen of colour cells and on a true-colour one.
class X11Keys : public testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        ASSERT_NE(x.window, 0u) << x.xzuv->err();
        x.client.focus(x.window);
    }
    // Waits until the program shows that it waits for state `n`.
    void expect_step(int n, const char* after)
    {
        EXPECT_TRUE(x.client.wait_for_colour(x.window, PROBE_X, PROBE_Y, n & 15, 10))
            << "after " << after << " the program still waits for state "
            << x.client.colour_at(x.window, PROBE_X, PROBE_Y) << "; " << x.xzuv->err();
    }
    void press(unsigned long keysym) { x.client.key(keysym, true); }
    void release(unsigned long keysym) { x.client.key(keysym, false); }

    std::unique_ptr<Xvfb> server = start_server(GetParam());
    XzuvWindow x{server->display_name(), test_rom("x11_keys")};
};

TEST_P(X11Keys, KeysJoysticksHotkeysNmiAndReset)
{
    expect_step(1, "the start");

    press(XK_a);
    expect_step(2, "a");
    // The focus goes elsewhere while a is held: every key is let go in the matrix.
    x.client.focus(DefaultRootWindow(x.client.display()));
    expect_step(3, "the focus moved away with a held");
    release(XK_a);
    x.client.focus(x.window);

    press(XK_q);
    expect_step(4, "q");
    release(XK_q);

    // Shifted cursor keys with the real Shift held.
    press(XK_Shift_L);
    press(XK_Up);
    expect_step(5, "Shift_L + Up");
    release(XK_Up);
    press(XK_Left);
    expect_step(6, "Shift_L + Left");
    release(XK_Left);
    release(XK_Shift_L);

    // On this server Right has the key code the PC table gives to Break.
    press(XK_Right);
    expect_step(7, "Right");
    release(XK_Right);

    press(XK_backslash);
    press(XK_Tab);
    expect_step(8, "backslash + Tab");
    release(XK_Tab);
    release(XK_backslash);

    // The keypad drives joystick 1 while Num Lock is off.
    press(XK_KP_7);
    expect_step(9, "KP_7");
    press(XK_KP_8);
    release(XK_KP_7);
    expect_step(10, "KP_8 held, KP_7 let go");
    release(XK_KP_8);
    press(XK_KP_3);
    expect_step(11, "KP_3");
    release(XK_KP_3);

    // Num Lock moves the keypad to joystick 2.
    x.client.tap(XK_Num_Lock);
    press(XK_KP_9);
    expect_step(12, "Num Lock, KP_9");
    release(XK_KP_9);

    // Autofire: Escape held fires on every other frame.
    x.client.tap(XK_Print);
    press(XK_Escape);
    expect_step(15, "Print, Escape held");
    release(XK_Escape);
    x.client.tap(XK_Print);

    // End is the RESTORE key: an NMI on release.
    x.client.tap(XK_End);
    expect_step(16, "End");

    // Control + Pause is Break: the machine reset, which the program ends on.
    press(XK_Control_L);
    x.client.tap(XK_Pause);
    release(XK_Control_L);
    ASSERT_TRUE(x.xzuv->wait(10)) << "no reset after Control + Pause";
    EXPECT_EQ(x.xzuv->status(), 0) << x.xzuv->out() << x.xzuv->err();
}

INSTANTIATE_TEST_SUITE_P(Servers, X11Keys, testing::Values(Depth8, Depth24), server_kind_name);

}  // namespace
