// The key handling of the X11 front end in process: the key table, the keypad
// joystick's release rules, autofire, hotkeys, the keys held after the typing of
// library text and the translation of server key codes into the PC layout.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/X.h>
#include <X11/keysym.h>

#include <set>
#include <utility>

#include "app/library.h"
#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"
#include "test_support.h"
#include "x11/x11_keyboard.h"

namespace {

using Position = std::pair<int, int>;  // column (port A line), row (port B bit)
// The matrix position of left Shift, which the table adds to the position of each shifted key (F2,
// F8, Left, Up and Insert) so that a single PC key gives the shifted key.
const Position LEFT_SHIFT = {1, 7};

// The positions the matrix shows as held, read the way a keyboard scan reads them:
// one port A line driven at a time.
std::set<Position> held_positions()
{
    // The matrix is active-low. Index n of KeyMatrix is the row byte seen with port A at n, and a
    // 0 bit means held. For example, column 1 is read at index 0xFD, and left Shift shows as bit 7
    // clear there.
    std::set<Position> held;
    for (int column = 0; column < 8; column++) {
        uint8_t rows = KeyMatrix[0xFF ^ (1 << column)];
        for (int row = 0; row < 8; row++)
            if (!(rows >> row & 1)) held.insert({column, row});
    }
    return held;
}

// Each test starts with the key state cleared and both joysticks at 0xFF. Tests that run several
// cases call SetUp again so that no case sees the previous one's keys.
class X11Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_machine_init();
        x11_keyboard_init();  // no display: clears the key state only
        // The keypad starts on joystick 2. NumLockChoosesTheKeypadJoystick and the "Joystick 1"
        // message case rely on this starting point.
        KeypadJoystick = &Joystick2;
        OtherJoystick = &Joystick1;
        // Joystick bytes are active-low, so 0xFF means no direction and no fire.
        Joystick1 = Joystick2 = 0xFF;
        Autofire = false;
        AutotypeText = nullptr;
    }
    void press(int code) { x11_key_event(true, code); }
    void release(int code) { x11_key_event(false, code); }
};

TEST_F(X11Keyboard, MatrixKeys)
{
    struct Case {
        int code;
        const char* name;
        Position position;
        bool shift;
    };
    // Some PC keys share a position: minus and KP_Add, BackSpace and Delete, Tab and Control_R,
    // and 102nd key and Next. The pairs F1/F2, F7/F8, Right/Left and Down/Up differ only by the
    // added left Shift.
    const Case cases[] = {
        {10, "1", {7, 0}, false},         {19, "0", {4, 3}, false},        {20, "minus", {5, 0}, false},
        {86, "KP_Add", {5, 0}, false},    {21, "equal", {5, 3}, false},    {22, "BackSpace", {0, 0}, false},
        {107, "Delete", {0, 0}, false},   {23, "Tab", {7, 2}, false},      {109, "Control_R", {7, 2}, false},
        {24, "q", {7, 6}, false},         {33, "p", {5, 1}, false},        {34, "bracketleft", {5, 6}, false},
        {63, "KP_Multiply", {6, 1}, false}, {108, "KP_Enter", {0, 1}, false}, {38, "a", {1, 2}, false},
        {46, "l", {5, 2}, false},         {47, "semicolon", {5, 5}, false}, {48, "apostrophe", {6, 2}, false},
        {49, "grave", {7, 1}, false},     {51, "backslash", {6, 5}, false}, {52, "z", {1, 4}, false},
        {58, "m", {4, 4}, false},         {60, "period", {5, 4}, false},   {112, "KP_Divide", {6, 7}, false},
        {62, "Shift_R", {6, 4}, false},   {113, "Alt_R", {7, 5}, false},   {65, "space", {7, 4}, false},
        {66, "Caps_Lock", {7, 7}, false}, {67, "F1", {0, 4}, false},       {73, "F7", {0, 3}, false},
        {68, "F2", {0, 4}, true},         {74, "F8", {0, 3}, true},        {94, "102nd key", {6, 6}, false},
        {105, "Next", {6, 6}, false},     {97, "Home", {6, 3}, false},     {99, "Prior", {6, 0}, false},
        {102, "Right", {0, 2}, false},    {104, "Down", {0, 7}, false},    {100, "Left", {0, 2}, true},
        {98, "Up", {0, 7}, true},         {106, "Insert", {0, 0}, true},
    };
    for (const Case& c : cases) {
        press(c.code);
        std::set<Position> want = {c.position};
        if (c.shift) want.insert(LEFT_SHIFT);
        // The key must show at its position alone. After its release, nothing may be left held,
        // and that includes the left Shift a shifted key added.
        EXPECT_EQ(held_positions(), want) << c.name;
        release(c.code);
        EXPECT_TRUE(held_positions().empty()) << c.name;
    }
}

TEST_F(X11Keyboard, KeysOutsideTheTableDoNothing)
{
    // These codes have no entry in the key table, so each press and release must leave both the
    // matrix and the joysticks as they were.
    for (int code : {0, 8, 90, 91, 101, 110, 115, 156, 200, 255}) {
        press(code);
        release(code);
    }
    EXPECT_TRUE(held_positions().empty());
    EXPECT_EQ(Joystick1, 0xFF);
    EXPECT_EQ(Joystick2, 0xFF);
}

TEST_F(X11Keyboard, ShiftedKeyKeepsLeftShiftWhileShiftIsHeld)
{
    press(50);   // Shift_L
    // Insert adds left Shift, and so does the user's Shift_L (50). Releasing Insert must not take
    // away the Shift that the user still holds.
    press(106);  // Insert
    release(106);
    EXPECT_EQ(held_positions(), std::set<Position>{LEFT_SHIFT});
    release(50);
    EXPECT_TRUE(held_positions().empty());
}

TEST_F(X11Keyboard, KeypadJoystickPressAndReleaseRules)
{
    struct Step {
        int code;
        bool pressed;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        uint8_t joystick;
    };
    // The expected bytes show the active-low bits: up is bit 0, down bit 1, left bit 2, right bit
    // 3 and fire bit 4. A diagonal release keeps only what its one named neighbour still holds.
    // "KP_7 does not look at KP_9" drops up even though KP_9 is held, and any fire release clears
    // fire.
    const Case cases[] = {
        {"KP_7 is up and left", {{79, true}}, 0xFA},
        {"KP_3 is down and right", {{89, true}}, 0xF5},
        {"KP_7 released with KP_8 held keeps up", {{79, true}, {80, true}, {79, false}}, 0xFE},
        {"KP_8 released with KP_9 held keeps up", {{81, true}, {80, true}, {80, false}}, 0xF6},
        {"KP_4 released with KP_1 held keeps left", {{87, true}, {83, true}, {83, false}}, 0xF9},
        {"KP_1 released with KP_2 held keeps down", {{87, true}, {88, true}, {87, false}}, 0xFD},
        {"KP_9 released with KP_6 held keeps right", {{81, true}, {85, true}, {81, false}}, 0xF7},
        {"KP_7 does not look at KP_9", {{81, true}, {79, true}, {79, false}}, 0xF7},
        {"all released", {{79, true}, {89, true}, {79, false}, {89, false}}, 0xFF},
        {"alternate key codes", {{147, true}, {155, true}}, 0xF0},
        {"alternate released with the main code held", {{80, true}, {147, true}, {147, false}}, 0xFE},
        {"KP_5 fires", {{84, true}}, 0xEF},
        {"Escape fires", {{9, true}}, 0xEF},
        {"fire released always", {{84, true}, {9, true}, {9, false}}, 0xFF},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const Step& s : c.steps) x11_key_event(s.pressed, s.code);
        EXPECT_EQ(Joystick2, c.joystick) << c.what;
        EXPECT_EQ(Joystick1, 0xFF) << c.what;
        // Keypad keys drive the joystick only; none of them may reach the matrix.
        EXPECT_TRUE(held_positions().empty()) << c.what;
    }
}

TEST_F(X11Keyboard, NumLockChoosesTheKeypadJoystick)
{
    press(79);
    // Pressing Num Lock (77) resets both joysticks at once, clearing the up-left that KP_7 set.
    // The switch to the other joystick waits for the release.
    press(77);
    EXPECT_EQ(KeypadJoystick, &Joystick2);
    EXPECT_EQ(Joystick2, 0xFF);  // both reset
    press(80);
    release(77);
    EXPECT_EQ(KeypadJoystick, &Joystick1);
    EXPECT_EQ(Joystick1, 0xFF);
    EXPECT_EQ(Joystick2, 0xFF);
    press(83);
    // After the switch, KP_4 (83) drives joystick 1 with left (0xFB), and joystick 2 stays free.
    EXPECT_EQ(Joystick1, 0xFB);
    EXPECT_EQ(Joystick2, 0xFF);
}

TEST_F(X11Keyboard, AutofireFlipsTheFireBitEveryFrameOnlyForEscape)
{
    // Print (111) toggles Autofire on its release.
    press(111);
    release(111);  // Print: autofire on
    ASSERT_TRUE(Autofire);
    press(9);
    std::vector<uint8_t> seen;
    for (int frame = 0; frame < 4; frame++) {
        // Each poll flips the fire bit of a held Escape. The press already set fire, so the first
        // poll reads 0xFF, and the bit then alternates 0xEF, 0xFF, 0xEF.
        x11_poll_events();
        seen.push_back(Joystick2);
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xFF, 0xEF, 0xFF, 0xEF}));
    // Switched off while Escape is held, in the fired phase: fire is let go.
    press(111);
    release(111);
    EXPECT_FALSE(Autofire);
    EXPECT_EQ(Joystick2, 0xFF);
    release(9);

    press(111);
    release(111);
    // With autofire on again, the polls leave KP_5's fire set, so only Escape repeats.
    press(84);  // KP_5 is not repeated
    x11_poll_events();
    x11_poll_events();
    x11_poll_events();
    EXPECT_EQ(Joystick2, 0xEF);
}

TEST_F(X11Keyboard, HotkeysActOnRelease)
{
    // Code 75 lowers VicFetch by one and, with Shift_L (50) held, raises it by one. The two
    // shifted strokes take 5 to 7, and the plain stroke takes it to 6.
    VicFetch = 5;
    press(50);
    press(75);
    EXPECT_EQ(VicFetch, 5);  // nothing until the release
    release(75);
    press(75);
    release(75);
    EXPECT_EQ(VicFetch, 7);
    release(50);
    press(75);
    release(75);
    EXPECT_EQ(VicFetch, 6);

    VicFetchAdd = 0;
    press(76);
    release(76);
    // Code 76 lowers VicFetchAdd by one.
    EXPECT_EQ(VicFetchAdd, -1);

    UpdateRatio = 1;
    std::vector<int> ratios;
    for (int i = 0; i < 4; i++) {
        press(78);
        release(78);
        ratios.push_back(UpdateRatio);
    }
    // Code 78 steps UpdateRatio through 1 to 4 and back to 1.
    EXPECT_EQ(ratios, (std::vector<int>{2, 3, 4, 1}));

    EmulateRatio = 3;
    press(50);
    press(78);
    release(78);
    release(50);
    // With Shift held, code 78 raises EmulateRatio instead and leaves UpdateRatio alone.
    EXPECT_EQ(EmulateRatio, 4);
    EXPECT_EQ(UpdateRatio, 1);
}

TEST_F(X11Keyboard, F12AsksForTheMonitorAndCtrlF12ForASnapshot)
{
    TempDir dir;
    MonitorActionCycle = CYCLE_IDLE;
    // Both Ctrl codes must turn F12 (96) into a snapshot. The snapshot is queued as the CPU's
    // boundary task, and run_boundary_task_in runs that task in the temporary directory and
    // returns the start of the file it wrote.
    for (int control : {37, 109}) {  // left and right Ctrl
        press(control);
        press(96);  // F12
        release(96);
        release(control);
        EXPECT_EQ(MonitorActionCycle, CYCLE_IDLE) << "Ctrl+F12 asked for the monitor";
        EXPECT_EQ(run_boundary_task_in(dir).substr(0, 7), "ZUVSNAP") << "Ctrl+F12 made no snapshot";
        EXPECT_STREQ(StatusMessage, "Snapshot saved");
    }
    press(96);
    release(96);
    EXPECT_EQ(CpuEvents.boundary_task, nullptr) << "F12 asked for a snapshot";
    // F12 alone asks for the monitor at the next CPU cycle. monitor_reset then clears the request
    // so that it cannot reach later tests.
    EXPECT_EQ(MonitorActionCycle, Cpu.cycles + 1) << "F12 did not ask for the monitor";
    monitor_reset();
}

TEST_F(X11Keyboard, HotkeyMessagesLastFiftyFrames)
{
    struct Case {
        std::vector<int> held;
        int key;
        const char* message;
    };
    VicFetch = 13;
    VicFetchAdd = 2;
    UpdateRatio = 1;
    EmulateRatio = 1;
    // The cases run in order on shared state. 13 goes down to 12 and back up to 13, VicFetchAdd
    // goes from 2 to 3, the two ratio strokes each go from 1 to 2, Print toggles autofire twice,
    // and Num Lock moves the keypad from joystick 2 to joystick 1.
    const Case cases[] = {
        {{}, 75, "12 fetch"},         {{50}, 75, "13 fetch"},       {{50}, 76, "3 add"},
        {{}, 78, "1/2 updates"},      {{50}, 78, "1/2 emulate"},    {{}, 111, "Autofire on"},
        {{}, 111, "Autofire off"},    {{}, 77, "Joystick 1"},
    };
    for (const Case& c : cases) {
        // Each hotkey sets StatusFrames to 50 whatever it held before, which is why it is cleared
        // first.
        StatusFrames = 0;
        for (int code : c.held) press(code);
        press(c.key);
        release(c.key);
        for (int code : c.held) release(code);
        EXPECT_STREQ(StatusMessage, c.message);
        EXPECT_EQ(StatusFrames, 50) << c.message;
    }
}

TEST_F(X11Keyboard, KeysHeldByTheUserCountAgainAfterTheTyping)
{
    press(38);  // a, held by the user while the text was typed
    // This empties the matrix the way the end of typing does. x11_typing_done must then put back
    // the key that the key state still records as held.
    matrix_release_all();
    x11_typing_done();
    EXPECT_EQ(held_positions(), (std::set<Position>{{1, 2}}));
}

// A server keyboard mapping: two keysyms (unshifted, shifted) per key code.
class KeyTranslation : public X11Keyboard {
protected:
    // The map covers server codes 8 to 255, which is 248 codes with two keysyms each, so code c
    // sits at index 2 × (c − 8). For example, code 10 fills indices 4 and 5, and codes left out
    // stay NoSymbol.
    void map(std::vector<std::pair<int, std::pair<unsigned long, unsigned long>>> keys)
    {
        std::vector<unsigned long> syms(2 * 248, NoSymbol);
        for (auto& [code, pair] : keys) {
            syms[size_t(2 * (code - 8))] = pair.first;
            syms[size_t(2 * (code - 8) + 1)] = pair.second;
        }
        x11_build_key_translation(8, 255, syms.data(), 2);
    }
};

TEST_F(KeyTranslation, EvdevServerKeysActAsTheirPcKeys)
{
    // Key codes as today's servers number them.
    map({{10, {XK_1, XK_exclam}},        {38, {XK_a, XK_A}},           {59, {XK_comma, XK_less}},
         {94, {XK_less, XK_greater}},    {79, {XK_KP_Home, XK_KP_7}},  {90, {XK_KP_Insert, XK_KP_0}},
         {104, {XK_KP_Enter, NoSymbol}}, {105, {XK_Control_R, NoSymbol}}, {106, {XK_KP_Divide, NoSymbol}},
         {107, {XK_Print, XK_Sys_Req}},  {108, {XK_Alt_R, XK_Meta_R}}, {110, {XK_Home, NoSymbol}},
         {111, {XK_Up, NoSymbol}},       {112, {XK_Prior, NoSymbol}},  {113, {XK_Left, NoSymbol}},
         {114, {XK_Right, NoSymbol}},    {115, {XK_End, NoSymbol}},    {116, {XK_Down, NoSymbol}},
         {117, {XK_Next, NoSymbol}},     {118, {XK_Insert, NoSymbol}}, {119, {XK_Delete, NoSymbol}},
         {127, {XK_Pause, XK_Break}},    {133, {XK_Super_L, NoSymbol}}, {203, {XK_Mode_switch, NoSymbol}}});
    struct Case {
        int server;
        unsigned state;
        int pc;
    };
    // Keys whose keysyms already match the PC layout keep their code whatever the state. Moved
    // keys are found by keysym, for example KP_Enter 104 → 108 and Up 111 → 98. Print becomes
    // SysRq (92) with Alt and Pause becomes Break (114) with Control. Mode_switch and the unmapped
    // 200 give 0.
    const Case cases[] = {
        {10, 0, 10},   {38, ShiftMask, 38}, {59, 0, 59},   {94, 0, 94},   {79, Mod2Mask, 79},
        {90, 0, 90},   {104, 0, 108},       {105, 0, 109}, {106, 0, 112}, {107, 0, 111},
        {107, Mod1Mask, 92}, {108, 0, 113}, {110, 0, 97},  {111, 0, 98},  {112, 0, 99},
        {113, 0, 100}, {114, 0, 102},       {115, 0, 103}, {116, 0, 104}, {117, 0, 105},
        {118, 0, 106}, {119, 0, 107},       {127, 0, 110}, {127, ControlMask, 114}, {133, 0, 115},
        {203, 0, 0},   {200, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11_translate_key(c.server, c.state), c.pc) << "server key " << c.server << " state " << c.state;
}

TEST_F(KeyTranslation, ClassicServerKeysStayAsTheyAre)
{
    map({{92, {XK_Print, XK_Sys_Req}},  {111, {XK_Print, XK_Sys_Req}}, {110, {XK_Pause, XK_Break}},
         {114, {XK_Pause, XK_Break}},   {98, {XK_Up, NoSymbol}},        {102, {XK_Right, NoSymbol}},
         {108, {XK_KP_Enter, NoSymbol}}, {113, {XK_Alt_R, NoSymbol}}});
    // The PC keyboard sends SysRq only with Alt held and Break only with Control held.
    EXPECT_EQ(x11_translate_key(92, Mod1Mask), 92);
    // On the classic layout each of these codes is already its PC code, so both Print codes and
    // both Pause codes stay as they are.
    EXPECT_EQ(x11_translate_key(111, 0), 111);
    EXPECT_EQ(x11_translate_key(114, ControlMask), 114);
    EXPECT_EQ(x11_translate_key(110, 0), 110);
    EXPECT_EQ(x11_translate_key(98, 0), 98);
    EXPECT_EQ(x11_translate_key(102, 0), 102);
    EXPECT_EQ(x11_translate_key(108, 0), 108);
    EXPECT_EQ(x11_translate_key(113, 0), 113);
}

TEST_F(KeyTranslation, ReleaseMatchesThePressWhenTheModifierWentFirst)
{
    map({{127, {XK_Pause, XK_Break}}, {37, {XK_Control_L, NoSymbol}}});
    // Ctrl+Pause pressed, Control let go first, then Pause: the release is Break's.
    // Break resets the machine on release, which clears the keyboard matrix.
    x11_server_key_event(true, 37, 0);
    // The press carries Control, so it is translated as Break (114).
    x11_server_key_event(true, 127, ControlMask);
    x11_server_key_event(false, 37, ControlMask);
    // XKeyState holds one bit per PC code: code 114 is byte 14, bit 2.
    EXPECT_TRUE(XKeyState[114 / 8] >> (114 % 8) & 1);
    // The release arrives without Control, yet it must clear 114, the code the press was given.
    // Pause's code (110) must never be set.
    x11_server_key_event(false, 127, 0);
    EXPECT_FALSE(XKeyState[114 / 8] >> (114 % 8) & 1);
    EXPECT_FALSE(XKeyState[110 / 8] >> (110 % 8) & 1);
}

TEST_F(KeyTranslation, NumLockStrokesAlternateBetweenTheJoysticks)
{
    map({{77, {XK_Num_Lock, NoSymbol}}});
    // With NumLockStrokes set, each stroke of Num Lock switches joysticks whatever the Mod2Mask
    // lock state says. Both directions of the switch are checked.
    NumLockStrokes = true;
    KeypadJoystick = &Joystick1;
    OtherJoystick = &Joystick2;
    x11_server_key_event(true, 77, 0);
    x11_server_key_event(false, 77, 0);
    EXPECT_EQ(KeypadJoystick, &Joystick2);
    x11_server_key_event(true, 77, Mod2Mask);
    x11_server_key_event(false, 77, Mod2Mask);
    EXPECT_EQ(KeypadJoystick, &Joystick1);
    // The flag is global, so it is put back here, where SetUp would not reset it.
    NumLockStrokes = false;
}

}  // namespace
