// The game controller: which event devices count as controllers, how their events
// become joystick bits, and the programs' -j without a controller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "host/gamepad.h"
#include "test_support.h"
#include "vm_harness.h"

namespace {

// Bit of each direction and of fire in the joystick byte; joy() clears them to mark them active.
constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE = 0x10;

// Active-high bits as the joystick byte reads them (0 = active).
uint8_t joy(uint8_t active) { return uint8_t(~active); }

// Capability bitmaps laid out as evdev's bit queries return them, code n in byte n / 8, bit n % 8,
// sized for every code up to the maximum.
struct Device {
    uint8_t events[EV_MAX / 8 + 1] = {};
    uint8_t keys[KEY_MAX / 8 + 1] = {};
    uint8_t abs[ABS_MAX / 8 + 1] = {};
};

// Code 10, for example, sets bit 2 of byte 1.
void set(uint8_t* bits, int n) { bits[n / 8] |= uint8_t(1 << (n % 8)); }

Device device(std::initializer_list<int> keys, std::initializer_list<int> axes, bool relative = false)
{
    Device d;
    set(d.events, EV_SYN);
    if (keys.size()) set(d.events, EV_KEY);
    if (axes.size()) set(d.events, EV_ABS);
    if (relative) set(d.events, EV_REL);
    for (int k : keys) set(d.keys, k);
    for (int a : axes) set(d.abs, a);
    return d;
}

TEST(Gamepad, WhichDevicesAreControllers)
{
    // By these cases a controller needs a fire-type button and a pair of directions (two stick
    // axes, a hat, or all four D-pad buttons); shoulder and start buttons, a single axis, three
    // D-pad buttons, pen or touch tools, or no buttons at all do not make one.
    const struct {
        const char* what;
        Device d;
        bool controller;
    } cases[] = {
        {"gamepad with sticks", device({BTN_SOUTH, BTN_EAST, BTN_TL, BTN_START}, {ABS_X, ABS_Y, ABS_RX, ABS_RY}), true},
        {"gamepad with a hat only", device({BTN_SOUTH}, {ABS_HAT0X, ABS_HAT0Y}), true},
        {"gamepad with D-pad buttons", device({BTN_SOUTH, BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT}, {}), true},
        {"classic joystick", device({BTN_TRIGGER, BTN_THUMB}, {ABS_X, ABS_Y, ABS_THROTTLE}), true},
        {"keyboard", device({KEY_A, KEY_SPACE, KEY_ENTER, KEY_KP8}, {}), false},
        {"mouse", device({BTN_LEFT, BTN_RIGHT}, {}, true), false},
        {"touchpad", device({BTN_LEFT, BTN_TOUCH, BTN_TOOL_FINGER}, {ABS_X, ABS_Y, ABS_PRESSURE}), false},
        {"tablet pen", device({BTN_TOOL_PEN, BTN_STYLUS, BTN_TOUCH}, {ABS_X, ABS_Y}), false},
        {"motion sensor of a pad", device({}, {ABS_X, ABS_Y, ABS_Z}), false},
        {"buttons that steer nothing", device({BTN_SOUTH, BTN_EAST}, {}), false},
        {"only shoulder and start buttons", device({BTN_TL, BTN_TR, BTN_START}, {ABS_X, ABS_Y}), false},
        {"stick with one axis", device({BTN_SOUTH}, {ABS_X}), false},
        {"D-pad missing a direction", device({BTN_SOUTH, BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT}, {}), false},
    };
    // Each case is checked on its own, and the message names the one that fails.
    for (const auto& c : cases)
        EXPECT_EQ(gamepad_is_controller(c.d.events, c.d.keys, c.d.abs), c.controller) << c.what;
}

// Type, code and value as in a struct input_event.
struct Event {
    uint16_t type, code;
    int32_t value;
};

// A pad whose stick runs 0..255 (flat 15) and whose hat runs -1..1, all at rest.
GamepadState pad()
{
    GamepadState s = gamepad_idle_state();
    // Arguments are axis, minimum, maximum, flat and value; 128 and 127 put the stick at the
    // middle of 0..255.
    gamepad_set_axis(s, GAMEPAD_STICK_X, 0, 255, 15, 128);
    gamepad_set_axis(s, GAMEPAD_STICK_Y, 0, 255, 15, 127);
    gamepad_set_axis(s, GAMEPAD_HAT_X, -1, 1, 0, 0);
    gamepad_set_axis(s, GAMEPAD_HAT_Y, -1, 1, 0, 0);
    return s;
}

TEST(Gamepad, EventsBecomeJoystickBits)
{
    // Each case applies its events in order to a fresh pad, a later value of an axis replacing the
    // earlier one. Stick 160 is about 25% of the half range out and stays idle, 80 about 37% and
    // counts, in line with the 27% and 34% cases of the next test.
    const struct {
        const char* what;
        std::vector<Event> events;
        uint8_t active;
    } cases[] = {
        {"at rest", {}, 0},
        {"stick inside the dead zone", {{EV_ABS, ABS_X, 160}, {EV_ABS, ABS_Y, 100}}, 0},
        {"stick right and up", {{EV_ABS, ABS_X, 255}, {EV_ABS, ABS_Y, 0}}, RIGHT | UP},
        {"stick left and down, past the dead zone", {{EV_ABS, ABS_X, 80}, {EV_ABS, ABS_Y, 180}}, LEFT | DOWN},
        {"stick back to the middle", {{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_X, 128}}, 0},
        {"hat left", {{EV_ABS, ABS_HAT0X, -1}}, LEFT},
        {"hat diagonal down-right", {{EV_ABS, ABS_HAT0X, 1}, {EV_ABS, ABS_HAT0Y, 1}}, DOWN | RIGHT},
        {"D-pad up and left", {{EV_KEY, BTN_DPAD_UP, 1}, {EV_KEY, BTN_DPAD_LEFT, 1}}, UP | LEFT},
        {"D-pad up released", {{EV_KEY, BTN_DPAD_UP, 1}, {EV_KEY, BTN_DPAD_UP, 0}}, 0},
        {"stick and hat agree", {{EV_ABS, ABS_X, 0}, {EV_ABS, ABS_HAT0X, -1}}, LEFT},
        {"stick and D-pad add up to a diagonal", {{EV_ABS, ABS_Y, 255}, {EV_KEY, BTN_DPAD_RIGHT, 1}}, DOWN | RIGHT},
        {"opposite directions cancel", {{EV_ABS, ABS_X, 0}, {EV_KEY, BTN_DPAD_RIGHT, 1}}, 0},
        {"face button A fires", {{EV_KEY, BTN_SOUTH, 1}}, FIRE},
        {"face button Y fires", {{EV_KEY, BTN_NORTH, 1}}, FIRE},
        {"joystick trigger fires", {{EV_KEY, BTN_TRIGGER, 1}}, FIRE},
        {"held key repeat keeps fire", {{EV_KEY, BTN_EAST, 1}, {EV_KEY, BTN_EAST, 2}}, FIRE},
        {"one of two fire buttons released", {{EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_WEST, 1}, {EV_KEY, BTN_SOUTH, 0}}, FIRE},
        {"both released", {{EV_KEY, BTN_SOUTH, 1}, {EV_KEY, BTN_WEST, 1}, {EV_KEY, BTN_SOUTH, 0}, {EV_KEY, BTN_WEST, 0}}, 0},
        {"shoulder, start and select do not fire", {{EV_KEY, BTN_TL, 1}, {EV_KEY, BTN_START, 1}, {EV_KEY, BTN_SELECT, 1}}, 0},
        {"other axes steer nothing", {{EV_ABS, ABS_RX, 255}, {EV_ABS, ABS_Z, 0}}, 0},
        {"fire while steering", {{EV_ABS, ABS_X, 255}, {EV_KEY, BTN_SOUTH, 1}}, RIGHT | FIRE},
        {"sync events change nothing", {{EV_KEY, BTN_SOUTH, 1}, {EV_SYN, SYN_REPORT, 0}}, FIRE},
    };
    for (const auto& c : cases) {
        GamepadState s = pad();
        for (const Event& e : c.events) gamepad_event(s, e.type, e.code, e.value);
        // joy() puts the expected bits in the byte's form, where 0 is active: LEFT alone expects
        // $FB.
        EXPECT_EQ(gamepad_joystick(s), joy(c.active)) << c.what;
    }
}

TEST(Gamepad, DeadZoneOfWideAndFlatAxes)
{
    const struct {
        int min, max, flat, value;
        int8_t side;
    } cases[] = {
        {-32768, 32767, 0, 0, 0},
        {-32768, 32767, 0, 9000, 0},     // 27% of the way out
        {-32768, 32767, 0, 11000, 1},    // 34%
        {-32768, 32767, 0, -11000, -1},
        {-32768, 32767, 16000, 11000, 0},  // inside the device's own flat zone
        {-32768, 32767, 16000, 17000, 1},
        {0, 1023, 0, 511, 0},
        {0, 1023, 0, 1023, 1},
        {5, 5, 0, 5, 0},  // no range: never leaves the centre
    };
    for (const auto& c : cases) {
        // A bare idle state, so only stick X is set.
        GamepadState s = gamepad_idle_state();
        gamepad_set_axis(s, GAMEPAD_STICK_X, c.min, c.max, c.flat, c.value);
        // axis_side is -1 toward the minimum, 1 toward the maximum, 0 at the centre.
        EXPECT_EQ(s.axis_side[GAMEPAD_STICK_X], c.side) << c.min << ".." << c.max << " flat " << c.flat << " at " << c.value;
    }
}

TEST(Gamepad, NoControllerLeavesTheJoystickIdle)
{
    TempDir dir;
    dir.write("event0", "not a device");  // fails the device queries like a non-controller
    testing::internal::CaptureStdout();
    gamepad_start(dir.path().c_str());
    // Starts at $00 so the expected $FF shows that gamepad_frame wrote the idle byte.
    uint8_t joystick = 0x00;
    for (int frame = 0; frame < 60; frame++) gamepad_frame(&joystick);  // rescans on the way
    std::string out = testing::internal::GetCapturedStdout();
    gamepad_stop();
    // The message is expected exactly once over the 60 frames and their rescans.
    EXPECT_EQ(out, "No game controller found; going on with the keypad.\n");
    EXPECT_EQ(joystick, 0xFF);
    EXPECT_FALSE(gamepad_connected());

    uint8_t untouched = 0x5A;
    gamepad_frame(&untouched);  // stopped: nothing happens
    EXPECT_EQ(untouched, 0x5A);
}

TEST(Gamepad, ProgramsRunOnWithoutController)
{
    // The machine running here has no controller (the test runs in a directory without
    // one only when /dev/input holds none, which a build machine does not).
    ProcessResult r = run_rom(test_rom("smoke"), {"-j"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    bool none = r.out.find("No game controller found") != std::string::npos;
    bool found = r.out.find("Game controller: ") != std::string::npos;
    // Either outcome passes, but exactly one of the two messages must appear.
    EXPECT_TRUE(none != found) << r.out;
}

// A module of the kernel the virtual machine boots (the newest in /boot), or empty.
std::string kernel_module(const std::string& name)
{
    // Versions are the suffixes after "vmlinuz-" (8 characters) of the files in /boot.
    std::vector<std::string> versions;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/boot", error)) {
        std::string name = entry.path().filename();
        if (name.rfind("vmlinuz-", 0) == 0) versions.push_back(name.substr(8));
    }
    if (versions.empty()) return "";
    // strverscmp orders numbers by value, so 5.10 sorts after 5.9 and back() is the newest.
    std::sort(versions.begin(), versions.end(), [](const std::string& a, const std::string& b) {
        return strverscmp(a.c_str(), b.c_str()) < 0;
    });
    std::string tree = "/lib/modules/" + versions.back() + "/kernel";
    // The error-code forms stop at an unreadable directory instead of throwing; the loop then ends
    // and "" is returned.
    for (auto it = std::filesystem::recursive_directory_iterator(tree, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().filename() == name + ".ko") return it->path();
    return "";
}

// Virtual controllers made through uinput: a keyboard passed over, a pad plugged in
// after the start, directions, diagonals, fire, unplug and replug. Runs here when
// /dev/uinput can be opened, else in a virtual machine with the uinput module.
TEST(Gamepad, VirtualControllerThroughUinput)
{
    // Only tests that /dev/uinput opens; the check program opens its own.
    int probe = open("/dev/uinput", O_WRONLY);
    if (probe >= 0) {
        close(probe);
        ProcessResult r = run_process({GAMEPAD_UINPUT_CHECK});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return;
    }
    // Without /dev/uinput the check moves into a virtual machine, and the test is skipped when
    // none can boot or either module is missing.
    std::string reason = VirtualMachine::unavailable_reason();
    if (!reason.empty()) GTEST_SKIP() << "no /dev/uinput here, and no virtual machine: " << reason;
    std::string evdev = kernel_module("evdev"), uinput = kernel_module("uinput");
    if (evdev.empty() || uinput.empty()) GTEST_SKIP() << "no /dev/uinput here, and the kernel's evdev and uinput modules are missing";
    VmOptions options;
    // The check program and both modules are copied into the machine at these paths.
    options.files = {{GAMEPAD_UINPUT_CHECK, "/bin/gamepad_uinput_check", true},
                     {evdev, "/lib/modules/evdev.ko", false},
                     {uinput, "/lib/modules/uinput.ko", false}};
    options.setup_script = "insmod /lib/modules/evdev.ko\ninsmod /lib/modules/uinput.ko\n";
    VirtualMachine vm;
    std::string error;
    ASSERT_TRUE(vm.boot(options, error)) << error;
    VmCommandResult r = vm.run("/bin/gamepad_uinput_check", 120);
    EXPECT_EQ(r.status, 0) << r.output;
    // A passing status is not enough: the output must also hold PASS.
    EXPECT_NE(r.output.find("PASS"), std::string::npos) << r.output;
}

}  // namespace
