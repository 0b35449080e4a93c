// zuv on a real virtual terminal: Debian's kernel in QEMU with its framebuffer driver,
// zuv on tty1 as its controlling terminal, keys typed on the emulated PS/2 keyboard,
// the screen read back from QEMU's display, and the terminal's state checked after
// every way out. The picture is compared with the headless console's picture of the
// same program, which the test makes first.

#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "test_support.h"
#include "vm_harness.h"

namespace {

constexpr int RED = 2, GREEN = 5;

// One "name=value" of the probe's line.
std::string field(const std::string& line, const std::string& name)
{
    size_t at = line.find(name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 1;
    return line.substr(at, line.find_first_of(" \n", at) - at);
}

long differences(const VmPicture& a, const VmPicture& b, std::string* where = nullptr)
{
    if (a.width != b.width || a.height != b.height) return -1;
    long count = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            int got = console_colour_nearest(a.at(x, y)), want = console_colour_nearest(b.at(x, y));
            if (got != want && count++ == 0 && where)
                *where = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                         " instead of " + std::to_string(want);
        }
    return count;
}


// Scan codes: a stroke of key 85, which does nothing, takes one frame (a press and
// the release after it are never handled in one poll); SysRq leaves.
std::string frames(int count)
{
    std::string s;
    for (int i = 0; i < count; i++) s += "\x55\xD5";
    return s;
}
const std::string SYSRQ = "\x54\xD4";
const std::string KEYS_INITIAL = frames(60) + SYSRQ;
// a; left Shift + Up; Left; keypad 7: the program's four states.
const std::string KEYS_ALL_STATES = frames(60) + "\x1E\x9E" + frames(5) + "\x2A\xE0\x48\xE0\xC8\xAA" + frames(5) +
                                    "\xE0\x4B\xE0\xCB" + frames(5) + "\x47\xC7" + frames(30) + SYSRQ;

// The headless console's picture of the test program after the scan codes `keys`.
VmPicture headless_picture(const std::string& console, const std::string& keys)
{
    TempDir dir;
    dir.write("keys", keys);
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {"ZUVCONSOLE=" + console, "ZUVCONSOLEKEYS=" + dir.file("keys"), "ZUVCONSOLEPNG=" + dir.file("screen.png")};
    ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("console_keys")}, options);
    VmPicture picture;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(screen_picture_read_png(dir.file("screen.png"), picture)) << "no picture from the headless console";
    return picture;
}

class ConsoleVm : public ::testing::Test {
protected:
    void boot(const std::string& vga)
    {
        std::string reason = VirtualMachine::unavailable_reason();
        if (!reason.empty()) GTEST_SKIP() << "no virtual machine: " << reason;
        VmOptions options;
        options.kernel_arguments = "vga=" + vga;
        options.files = {
            {build_path("zuv"), "/bin/zuv", true},
            {ZUV_VTPROBE, "/bin/vtprobe", true},
            {test_rom("console_keys"), "/vm/console_keys.rom", false},
        };
        std::string error;
        ASSERT_TRUE(vm.boot(options, error)) << error;
        // Debian's kernel has the VESA framebuffer driver built in; whichever driver
        // takes the firmware's mode, /dev/fb0 must be there.
        VmCommandResult fb = vm.run("cat /proc/fb; test -c /dev/fb0");
        ASSERT_EQ(fb.status, 0) << "no framebuffer device /dev/fb0 in the virtual machine: " << fb.output;
        baseline = probe();
        ASSERT_EQ(field(baseline, "display"), "0") << baseline;
        ASSERT_EQ(field(baseline, "switching"), "0") << baseline;
    }

    std::string probe()
    {
        VmCommandResult r = vm.run("vtprobe /dev/tty1");
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }

    // zuv on tty1, its controlling terminal, as a user at the console starts it.
    void start_zuv(const std::string& environment = "")
    {
        ASSERT_EQ(vm.run("rm -f /tmp/zuv.status; cd /tmp && setsid -c sh -c '" + environment +
                         " zuv -q -i /vm/console_keys.rom; echo $? > /tmp/zuv.status' <>/dev/tty1 >&0 2>&1 &").status, 0);
    }

    // zuv's exit status, once it has ended; -1 when it does not end in time.
    int zuv_status(double seconds = 60)
    {
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
            VmCommandResult r = vm.run("cat /tmp/zuv.status 2>/dev/null");
            if (r.status == 0 && !r.output.empty()) return atoi(r.output.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return -1;
    }

    // The processor time zuv has used so far, in clock ticks, and its state letter.
    long zuv_ticks(char* state = nullptr)
    {
        VmCommandResult r = vm.run("cat /proc/$(pidof zuv)/stat");
        size_t paren = r.output.rfind(')');
        if (r.status != 0 || paren == std::string::npos) return -1;
        std::istringstream fields(r.output.substr(paren + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; fields >> field; i++) {
            if (i == 3 && state) *state = field[0];
            if (i == 14) user = atol(field.c_str());
            if (i == 15) system = atol(field.c_str());
        }
        return user + system;
    }

    // Takes screendumps until one satisfies `good` (or the time is up); the last one.
    VmPicture wait_screen(const std::function<bool(const VmPicture&)>& good, double seconds = 120)
    {
        auto start = std::chrono::steady_clock::now();
        VmPicture picture;
        for (;;) {
            picture = vm.screendump();
            if (picture.width && good(picture)) return picture;
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return picture;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    void expect_screen(const VmPicture& want, const char* what)
    {
        VmPicture got = wait_screen([&](const VmPicture& p) { return differences(p, want) == 0; });
        std::string where;
        long count = differences(got, want, &where);
        EXPECT_EQ(count, 0) << what << ": " << count << " pixels differ from the headless picture (" << got.width
                            << "x" << got.height << " against " << want.width << "x" << want.height << "), " << where;
    }

    // Waits for the border (sampled at `x`, `y`) to show a colour.
    void expect_border(int x, int y, int colour, const char* what)
    {
        VmPicture got = wait_screen([&](const VmPicture& p) { return console_colour_nearest(p.at(x, y)) == colour; }, 60);
        ASSERT_TRUE(got.width) << "no screendump";
        EXPECT_EQ(console_colour_nearest(got.at(x, y)), colour) << what;
    }

    // zuv stands still: no processor time used over two seconds, and asleep.
    void expect_standing_still(const char* what)
    {
        char state = '?';
        long before = zuv_ticks(&state);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        long after = zuv_ticks(&state);
        ASSERT_GE(before, 0) << what << ": zuv is not running";
        EXPECT_LE(after - before, 1) << what << ": zuv went on running";
        EXPECT_EQ(state, 'S') << what;
    }

    void expect_console_as_before(const char* what) { EXPECT_EQ(probe(), baseline) << what; }

    // Waits for the text console tty1 to show `text`.
    void expect_console_text(const std::string& text, const char* what)
    {
        VmCommandResult shown;
        for (int i = 0; i < 100 && shown.output.find(text) == std::string::npos; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            shown = vm.run("cat /dev/vcs1");
        }
        EXPECT_NE(shown.output.find(text), std::string::npos) << what << ": " << shown.output;
    }

    // Switches to tty2, away from zuv showing `shown`: the picture goes and zuv stands still.
    void switch_to_other_console(const VmPicture& shown)
    {
        vm.sendkey("ctrl-alt-f2");
        VmPicture other = wait_screen([&](const VmPicture& p) { return differences(p, shown) > 50000; }, 60);
        EXPECT_GT(differences(other, shown), 50000) << "tty2 is not shown";
        expect_standing_still("on tty2");
    }

    VirtualMachine vm;
    std::string baseline;
};

// The point of the picture's border (raster line 26, left of the display window).
constexpr int BORDER_X = 160, BORDER_Y = 115;

TEST_F(ConsoleVm, EightBitFramebuffer)
{
    VmPicture initial = headless_picture("headless", KEYS_INITIAL);
    VmPicture all_states = headless_picture("headless", KEYS_ALL_STATES);
    ASSERT_EQ(initial.width, 640);
    boot("0x301");
    if (IsSkipped()) return;

    // The machine's screen in its colours and place, pixel for pixel.
    start_zuv();
    expect_screen(initial, "the picture at start");
    std::string running = probe();
    EXPECT_EQ(field(running, "keyboard"), "0") << "raw keyboard: " << running;
    EXPECT_EQ(field(running, "display"), "1") << "graphics mode: " << running;
    EXPECT_EQ(field(running, "switching"), "1") << "switching by zuv: " << running;

    // Keys through the kernel's keyboard driver reach the program's matrix and joystick.
    vm.sendkey("a");
    expect_border(BORDER_X, BORDER_Y, RED, "a");
    vm.sendkey("shift-up");
    expect_border(BORDER_X, BORDER_Y, 3, "left Shift + Up");
    vm.sendkey("left");
    expect_border(BORDER_X, BORDER_Y, 4, "Left");
    vm.sendkey("kp_7");
    expect_border(BORDER_X, BORDER_Y, GREEN, "keypad 7");
    expect_screen(all_states, "the picture after the keys");

    // Another console: the emulation stands still, the keyboard is in its old mode there,
    // and the picture comes back.
    long ticks = zuv_ticks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_GT(zuv_ticks() - ticks, 10) << "zuv runs unpaced while shown";
    switch_to_other_console(all_states);
    std::string away = probe();
    EXPECT_EQ(field(away, "active"), "2") << away;
    EXPECT_EQ(field(away, "keyboard"), field(baseline, "keyboard")) << "keyboard mode while away: " << away;
    vm.sendkey("alt-f1");
    expect_screen(all_states, "the picture after coming back");

    // The pause: the text console says so, the emulation stands still, Enter goes on.
    vm.sendkey("pause");
    expect_console_text("Come back...", "the pause");
    expect_standing_still("paused");
    vm.sendkey("ret");
    expect_screen(all_states, "the picture after the pause");

    // Ctrl+Alt+Delete: status 0, and the console as it was: a typed line reaches a
    // shell, and the LEDs follow the lock keys again.
    vm.sendkey("ctrl-alt-delete");
    EXPECT_EQ(zuv_status(), 0);
    expect_console_as_before("after Ctrl+Alt+Delete");
    ASSERT_EQ(vm.run("cd /tmp && setsid -c sh <>/dev/tty1 >&0 2>&1 &").status, 0);
    for (const char* key : {"t", "o", "u", "c", "h", "spc", "slash", "t", "m", "p", "slash", "o", "k", "ret"})
        vm.sendkey(key, 50);
    VmCommandResult typed;
    for (int i = 0; i < 100 && typed.status != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        typed = vm.run("test -f /tmp/ok");
    }
    EXPECT_EQ(typed.status, 0) << "the line typed on tty1 did not reach the shell";
    vm.sendkey("caps_lock");
    std::string leds;
    for (int i = 0; i < 50 && field(leds, "leds") != "4"; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        leds = probe();
    }
    EXPECT_EQ(field(leds, "leds"), "4") << "Caps Lock does not light its LED: " << leds;
}

TEST_F(ConsoleVm, SixteenBitFramebufferScaledAndEveryWayOut)
{
    VmPicture initial = headless_picture("headless:1280x1024x16", KEYS_INITIAL);
    ASSERT_EQ(initial.width, 1280);
    boot("0x31A");
    if (IsSkipped()) return;

    // Twice the size, centred, the border colour all around.
    start_zuv();
    expect_screen(initial, "the picture at start");
    vm.sendkey("a");
    expect_border(4, 4, RED, "the border around the picture after a");
    expect_border(2 * BORDER_X, 32 + 2 * BORDER_Y, RED, "the picture's border after a");

    // A quit signal.
    vm.run("kill -TERM $(pidof zuv)");
    EXPECT_EQ(zuv_status(), 15);
    expect_console_as_before("after SIGTERM");

    // A quit signal while another console is shown.
    start_zuv();
    expect_screen(initial, "the picture at the second start");
    switch_to_other_console(initial);
    vm.run("kill -TERM $(pidof zuv)");
    EXPECT_EQ(zuv_status(), 15);
    vm.run("chvt 1");
    expect_console_as_before("after SIGTERM on another console");

    // A quit signal while paused.
    start_zuv();
    expect_screen(initial, "the picture at the third start");
    vm.sendkey("pause");
    expect_console_text("Come back...", "the pause");
    vm.run("kill -QUIT $(pidof zuv)");
    EXPECT_EQ(zuv_status(), 3);
    expect_console_as_before("after SIGQUIT while paused");

    // A crash.
    start_zuv();
    expect_screen(initial, "the picture at the fourth start");
    vm.run("kill -SEGV $(pidof zuv)");
    EXPECT_EQ(zuv_status(), 128 + 11);
    expect_console_as_before("after SIGSEGV");

    // The monitor's exit command.
    start_zuv();
    expect_screen(initial, "the picture at the fifth start");
    vm.sendkey("f12");
    expect_console_text("PC=$", "the monitor");
    vm.sendkey("shift-x");
    vm.sendkey("ret");
    EXPECT_EQ(zuv_status(), 0);
    expect_console_as_before("after the monitor's X");

    // Failed starts: standard input no console, no framebuffer device.
    VmCommandResult no_console = vm.run("zuv -q -i /vm/console_keys.rom </dev/null");
    EXPECT_EQ(no_console.status, 1);
    EXPECT_NE(no_console.output.find("not a virtual console"), std::string::npos) << no_console.output;
    start_zuv("FRAMEBUFFER=/dev/nofb");
    EXPECT_EQ(zuv_status(), 1);
    expect_console_as_before("after a start without a framebuffer");
}

}  // namespace
