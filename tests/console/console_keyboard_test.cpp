// The console keyboard in process: scan codes through the pipe of the headless console
// into the keyboard poll, and what the matrix, the joysticks, the hotkeys and the LEDs
// make of them.
#include <linux/kd.h>

#include <utility>

#include "app/settings.h"
#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "console/console_keyboard.h"
#include "console_fixture.h"
#include "host/console/console_terminal.h"
#include "monitor/monitor.h"

namespace {

const Position LEFT_SHIFT = {1, 7};

// The release of a key sent as `press` (one byte, or $E0 and one byte).
std::string release_of(const std::string& press)
{
    std::string release = press;
    release.back() = char(release.back() | 0x80);
    return release;
}

class ConsoleKeyboard : public ConsoleFixture {};

TEST_F(ConsoleKeyboard, KeysOfTheMatrix)
{
    struct Case {
        const char* scan;
        const char* name;
        Position position;
        bool shift;  // LEFT SHIFT goes down with the key
    };
    const Case cases[] = {
        {"\x02", "1", {7, 0}, false},           {"\x0B", "0", {4, 3}, false},
        {"\x0C", "-", {5, 0}, false},           {"\x4E", "keypad +", {5, 0}, false},
        {"\x0D", "=", {5, 3}, false},           {"\x4A", "keypad -", {5, 3}, false},
        {"\x0E", "Backspace", {0, 0}, false},   {"\x0F", "Tab", {7, 2}, false},
        {"\x1D", "left Ctrl", {7, 2}, false},   {"\xE0\x1D", "right Ctrl", {7, 2}, false},
        {"\x10", "Q", {7, 6}, false},           {"\x19", "P", {5, 1}, false},
        {"\x1A", "[", {5, 6}, false},           {"\x1B", "]", {6, 1}, false},
        {"\x37", "keypad *", {6, 1}, false},    {"\x1C", "Enter", {0, 1}, false},
        {"\xE0\x1C", "keypad Enter", {0, 1}, false}, {"\x1E", "A", {1, 2}, false},
        {"\x26", "L", {5, 2}, false},           {"\x27", ";", {5, 5}, false},
        {"\x28", "'", {6, 2}, false},           {"\x29", "`", {7, 1}, false},
        {"\x2B", "backslash", {6, 5}, false},   {"\x2C", "Z", {1, 4}, false},
        {"\x32", "M", {4, 4}, false},           {"\x33", ",", {5, 7}, false},
        {"\x34", ".", {5, 4}, false},           {"\x35", "/", {6, 7}, false},
        {"\xE0\x35", "keypad /", {6, 7}, false}, {"\x36", "right Shift", {6, 4}, false},
        {"\x38", "left Alt", {7, 5}, false},    {"\xE0\x38", "right Alt", {7, 5}, false},
        {"\x39", "Space", {7, 4}, false},       {"\x3A", "Caps Lock", {7, 7}, false},
        {"\x3B", "F1", {0, 4}, false},          {"\x3C", "F2", {0, 4}, true},
        {"\x41", "F7", {0, 3}, false},          {"\x42", "F8", {0, 3}, true},
        {"\x56", "102nd key", {6, 6}, false},   {"\xE0\x51", "Page Down", {6, 6}, false},
        {"\xE0\x47", "Home", {6, 3}, false},    {"\xE0\x49", "Page Up", {6, 0}, false},
        {"\xE0\x4D", "Right", {0, 2}, false},   {"\xE0\x4B", "Left", {0, 2}, true},
        {"\xE0\x50", "Down", {0, 7}, false},    {"\xE0\x48", "Up", {0, 7}, true},
        {"\xE0\x53", "Delete", {0, 0}, false},  {"\xE0\x52", "Insert", {0, 0}, true},
    };
    for (const Case& c : cases) {
        poll(c.scan);
        std::set<Position> want = {c.position};
        if (c.shift) want.insert(LEFT_SHIFT);
        EXPECT_EQ(held_positions(), want) << c.name;
        poll(release_of(c.scan));
        EXPECT_TRUE(held_positions().empty()) << c.name << " released";
    }
}

TEST_F(ConsoleKeyboard, PressAndReleaseNeverReachTheMachineInOnePoll)
{
    poll("\x1E\x9E");  // A pressed and let go between two polls
    EXPECT_EQ(held_positions(), (std::set<Position>{{1, 2}}));
    poll();
    EXPECT_TRUE(held_positions().empty());

    // Several presses go in one poll; the releases after them wait, prefixed ones too.
    poll("\x1E\x30\xE0\x48\x9E\xB0\xE0\xC8");
    EXPECT_EQ(held_positions(), (std::set<Position>{{1, 2}, {3, 4}}));
    poll();
    EXPECT_EQ(held_positions(), (std::set<Position>{{1, 2}, {3, 4}, {0, 7}, LEFT_SHIFT}));
    poll();
    EXPECT_TRUE(held_positions().empty());

    // A release before the first press of a poll is handled with it.
    poll("\x1E");
    poll("\x9E\x30");
    EXPECT_EQ(held_positions(), (std::set<Position>{{3, 4}}));
    poll("\xB0");
    EXPECT_TRUE(held_positions().empty());
}

TEST_F(ConsoleKeyboard, RepeatedPressesOfAHeldKeyAreIgnored)
{
    poll("\x1E");
    EXPECT_TRUE(console_key_held(30));
    matrix_release_all();  // as the typing of a library text does
    poll("\x1E\x1E\x1E");  // the console's auto-repeat
    EXPECT_TRUE(held_positions().empty()) << "a repeat pressed the key again";
    // Repeats do not count as presses: the release comes in the same poll.
    poll("\x1E\x1E\x9E");
    EXPECT_FALSE(console_key_held(30));
    poll("\x1E");
    EXPECT_EQ(held_positions(), (std::set<Position>{{1, 2}}));
    poll("\x9E");
}

TEST_F(ConsoleKeyboard, PrefixDecodingDropsWhatIsNoKey)
{
    struct Case {
        const char* scan;
        const char* name;
        std::set<Position> want;
    };
    const Case cases[] = {
        {"\xE0\x2A\xE0\x48", "the keyboard's own Shift before a cursor key", {{0, 7}, LEFT_SHIFT}},
        {"\xE0\x7F\x1E", "an unknown key after $E0, then A", {{1, 2}}},
        {"\xE0\x1E", "A after $E0 is no key", {}},
        {"\xE1\x1D\x1E", "$E1 $1D and no Pause, then the byte is dropped", {}},
        {"\xE1\x2A\x1E", "$E1 with no $1D, then A", {{1, 2}}},
    };
    for (const Case& c : cases) {
        poll(c.scan);
        EXPECT_EQ(held_positions(), c.want) << c.name;
        matrix_release_all();
        poll("\x9E\xAA\xE0\xC8");
        poll();
        matrix_release_all();
    }
}

TEST_F(ConsoleKeyboard, ShiftedCursorKeysKeepTheRealShift)
{
    poll("\x2A");  // left Shift
    poll("\xE0\x4B");
    EXPECT_EQ(held_positions(), (std::set<Position>{LEFT_SHIFT, {0, 2}}));
    poll("\xE0\xCB");
    EXPECT_EQ(held_positions(), (std::set<Position>{LEFT_SHIFT})) << "releasing Left let go of the real Shift";
    poll("\xAA");
    EXPECT_TRUE(held_positions().empty());

    // The right Shift is a key of its own: it does not keep the left one.
    poll("\x36");
    poll("\xE0\x48");
    EXPECT_EQ(held_positions(), (std::set<Position>{{6, 4}, LEFT_SHIFT, {0, 7}}));
    poll("\xE0\xC8");
    EXPECT_EQ(held_positions(), (std::set<Position>{{6, 4}}));
    poll("\xB6");
}

TEST_F(ConsoleKeyboard, KeypadJoystickAndItsReleaseRules)
{
    struct Step {
        const char* scan;
        uint8_t joystick;  // KeypadJoystick after the poll (bits: up, down, left, right, fire; 0 active)
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"7 then 8, 7 let go: up stays", {{"\x47", 0xFA}, {"\x48", 0xFA}, {"\xC7", 0xFE}, {"\xC8", 0xFF}}},
        {"9 then 6, 9 let go: right stays", {{"\x49", 0xF6}, {"\x4D", 0xF6}, {"\xC9", 0xF7}, {"\xCD", 0xFF}}},
        {"1 then 2, 1 let go: down stays", {{"\x4F", 0xF9}, {"\x50", 0xF9}, {"\xCF", 0xFD}, {"\xD0", 0xFF}}},
        {"3 then 4, 3 let go: left from 4 stays", {{"\x51", 0xF5}, {"\x4B", 0xF1}, {"\xD1", 0xFB}, {"\xCB", 0xFF}}},
        {"8 and 2 both", {{"\x48", 0xFE}, {"\x50", 0xFC}, {"\xC8", 0xFD}, {"\xD0", 0xFF}}},
        {"Escape fires", {{"\x01", 0xEF}, {"\x81", 0xFF}}},
        {"keypad 5 fires", {{"\x4C", 0xEF}, {"\xCC", 0xFF}}},
    };
    for (const Case& c : cases) {
        for (const Step& s : c.steps) {
            poll(s.scan);
            EXPECT_EQ(Joystick2, s.joystick) << c.name << " after " << std::hex << int(uint8_t(s.scan[0]));
        }
        EXPECT_EQ(Joystick1, 0xFF) << c.name;
    }
}

TEST_F(ConsoleKeyboard, NumLockSwapsTheJoysticksAndShowsItOnItsLed)
{
    EXPECT_EQ(HeadlessTerminal.keyboard_mode, K_RAW);
    EXPECT_EQ(HeadlessTerminal.leds, LED_NUM | LED_CAP);  // joystick 2, every frame emulated
    Joystick2 = 0x00;
    poll("\x45");  // press: both joysticks let go
    EXPECT_EQ(Joystick1, 0xFF);
    EXPECT_EQ(Joystick2, 0xFF);
    EXPECT_EQ(KeypadJoystick, &Joystick2);
    poll("\xC5");
    EXPECT_EQ(KeypadJoystick, &Joystick1);
    EXPECT_STREQ(StatusMessage, "Joystick 1");
    EXPECT_EQ(HeadlessTerminal.leds, LED_CAP);
    poll("\x47");
    EXPECT_EQ(Joystick1, 0xFA) << "the keypad drives joystick 1 now";
    poll("\xC7\x45");
    poll("\xC5");
    EXPECT_EQ(KeypadJoystick, &Joystick2);
    EXPECT_EQ(HeadlessTerminal.leds, LED_NUM | LED_CAP);
}

TEST_F(ConsoleKeyboard, AutofireWithEscapeAndItsLed)
{
    poll("\xE0\x37");  // Print Screen
    poll("\xE0\xB7");
    EXPECT_TRUE(Autofire);
    EXPECT_STREQ(StatusMessage, "Autofire on");
    EXPECT_EQ(HeadlessTerminal.leds & LED_SCR, LED_SCR);
    poll("\x01");  // Escape held: fire, then every poll the other way
    uint8_t fire = Joystick2 & 0x10;
    for (int i = 0; i < 4; i++) {
        poll();
        EXPECT_NE(Joystick2 & 0x10, fire) << "poll " << i;
        fire = Joystick2 & 0x10;
    }
    // Switched off while Escape is held: fire is let go.
    if (!(Joystick2 & 0x10)) poll();
    poll("\xE0\x37");
    poll("\xE0\xB7");
    EXPECT_FALSE(Autofire);
    EXPECT_EQ(Joystick2 & 0x10, 0x10);
    EXPECT_EQ(HeadlessTerminal.leds & LED_SCR, 0);
    poll("\x81");
}

TEST_F(ConsoleKeyboard, HotkeysActWhenLetGo)
{
    VicFetch = 5;
    VicFetchAdd = 2;
    poll("\x2A\x43");  // left Shift, F9
    EXPECT_EQ(VicFetch, 5) << "nothing on the press";
    poll("\xC3");
    EXPECT_EQ(VicFetch, 6);
    EXPECT_STREQ(StatusMessage, "6 fetch");
    poll("\xAA\x44");  // F10 without Shift
    poll("\xC4");
    EXPECT_EQ(VicFetchAdd, 1);
    EXPECT_STREQ(StatusMessage, "1 add");

    poll("\x46");  // Scroll Lock: update ratio
    poll("\xC6");
    EXPECT_EQ(UpdateRatio, 2);
    EXPECT_STREQ(StatusMessage, "1/2 updates");
    poll("\x2A\x46");  // with left Shift: emulate ratio, and the Caps Lock LED goes out
    poll("\xC6\xAA");
    EXPECT_EQ(EmulateRatio, 2);
    EXPECT_STREQ(StatusMessage, "1/2 emulate");
    EXPECT_EQ(HeadlessTerminal.leds & LED_CAP, 0);

    // F12 asks for the monitor; with either Ctrl held it asks for a snapshot, which the
    // next instruction boundary writes to "snapshot.zuv" in the working directory.
    TempDir dir;
    MonitorActionCycle = 0xFFFFFFFF;
    const std::pair<const char*, const char*> strokes[] = {{"\x1D\x58", "\xD8\x9D"},                // left Ctrl
                                                           {"\xE0\x1D\x58", "\xD8\xE0\x9D"}};  // right Ctrl
    for (const auto& [press, release] : strokes) {
        poll(press);
        poll(release);
        EXPECT_EQ(MonitorActionCycle, 0xFFFFFFFFu) << "Ctrl+F12 asked for the monitor";
        EXPECT_EQ(run_boundary_task_in(dir).substr(0, 7), "ZUVSNAP") << "Ctrl+F12 made no snapshot";
        EXPECT_STREQ(StatusMessage, "Snapshot saved");
    }
    poll("\x58");
    poll("\xD8");
    EXPECT_EQ(CpuEvents.boundary_task, nullptr) << "F12 asked for a snapshot";
    EXPECT_EQ(MonitorActionCycle, Cpu.cycles + 1) << "F12 did not ask for the monitor";
    MonitorActionCycle = 0xFFFFFFFF;
    MonitorAction = nullptr;
}

TEST_F(ConsoleKeyboard, LineAndRawModeGiveTheTerminalBackAndTakeIt)
{
    struct termios before = HeadlessTerminal.settings;  // raw settings now
    EXPECT_FALSE(before.c_lflag & ICANON);
    EXPECT_FALSE(before.c_lflag & ECHO);
    EXPECT_FALSE(before.c_iflag & ICRNL);
    poll("\x1E\x47");  // A and keypad 7 held when the terminal is given away
    console_keyboard_line_mode();
    EXPECT_EQ(HeadlessTerminal.keyboard_mode, K_UNICODE);
    EXPECT_TRUE(HeadlessTerminal.leds_show_flags);
    EXPECT_TRUE(HeadlessTerminal.settings.c_lflag & ICANON);
    EXPECT_TRUE(HeadlessTerminal.settings.c_iflag & ICRNL);
    console_keyboard_raw_mode();
    EXPECT_EQ(HeadlessTerminal.keyboard_mode, K_RAW);
    EXPECT_FALSE(HeadlessTerminal.settings.c_lflag & ICANON);
    EXPECT_TRUE(held_positions().empty()) << "keys held before stay held";
    EXPECT_EQ(Joystick2, 0xFF);
    EXPECT_FALSE(console_key_held(30));
    poll("\x9E\xC7");  // their releases do nothing now
    EXPECT_TRUE(held_positions().empty());
}

}  // namespace
