// Drives the game-controller reader with virtual devices made through uinput: a
// keyboard it must pass over, then a pad plugged in after the start, steered, fired,
// pulled out and plugged in again. Needs /dev/uinput; prints PASS or each failure.
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "host/gamepad.h"

namespace {

// Bits of the joystick byte, which is active low: idle reads 0xFF and each held direction or fire
// clears its bit, so UP and RIGHT held give 0xF6.
constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE = 0x10;
// Raised by check; main turns any count above zero into exit status 1.
int Failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        printf("FAIL: %s\n", what);
        Failures++;
    }
}

// Returns an open uinput descriptor for a new device with the given key codes and, when axes is
// set, a stick on ABS_X/ABS_Y and a hat on ABS_HAT0X/ABS_HAT0Y. Returns -1 when /dev/uinput cannot
// be opened or the device cannot be set up or created.
int create_device(const char* name, std::initializer_list<int> keys, bool axes)
{
    int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    for (int k : keys) ioctl(fd, UI_SET_KEYBIT, k);
    if (axes) {
        ioctl(fd, UI_SET_EVBIT, EV_ABS);
        // Stick axes span the full signed 16-bit range with a flat band of 128; hat axes report
        // only -1, 0 or 1.
        const struct {
            int code, min, max, flat;
        } ranges[] = {{ABS_X, -32768, 32767, 128}, {ABS_Y, -32768, 32767, 128}, {ABS_HAT0X, -1, 1, 0}, {ABS_HAT0Y, -1, 1, 0}};
        for (const auto& r : ranges) {
            ioctl(fd, UI_SET_ABSBIT, r.code);
            struct uinput_abs_setup setup = {};
            setup.code = uint16_t(r.code);
            setup.absinfo.minimum = r.min;
            setup.absinfo.maximum = r.max;
            setup.absinfo.flat = r.flat;
            ioctl(fd, UI_ABS_SETUP, &setup);
        }
    }
    struct uinput_setup setup = {};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1234;
    setup.id.product = 0x5678;
    snprintf(setup.name, sizeof setup.name, "%s", name);
    // The short circuit creates the device only after its setup succeeded. On either failure the
    // descriptor is closed, so the caller is left with nothing to release.
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// UI_DEV_DESTROY removes the device as an unplug would; the descriptor is closed only afterwards.
void destroy_device(int fd)
{
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
}

// A short write is reported on stderr but does not raise Failures.
void emit(int fd, int type, int code, int value)
{
    struct input_event e = {};
    e.type = uint16_t(type);
    e.code = uint16_t(code);
    e.value = value;
    if (write(fd, &e, sizeof e) != ssize_t(sizeof e)) perror("uinput write");
}

// SYN_REPORT closes the batch, so the events written since the last one form a single report; a
// case that moves two axes sends them together this way.
void sync(int fd) { emit(fd, EV_SYN, SYN_REPORT, 0); }

// Runs frames, 20 ms apart, until `done` holds or five seconds have passed.
template <class Done>
uint8_t frames_until(Done done)
{
    // Starts idle. 250 frames of 20 ms give the five seconds, and the byte from the last frame run
    // is returned whether or not done held.
    uint8_t joystick = 0xFF;
    for (int frame = 0; frame < 250; frame++) {
        gamepad_frame(&joystick);
        if (done(joystick)) break;
        usleep(20000);
    }
    return joystick;
}

// Sends the events as one report, waits 20 ms for them to reach the reader, then runs a single
// frame.
uint8_t after_events(int fd, std::initializer_list<input_event> events)
{
    for (const input_event& e : events) emit(fd, e.type, e.code, e.value);
    sync(fd);
    usleep(20000);
    // Starting at 0 rather than the idle 0xFF means a frame that leaves the byte untouched fails
    // every case, since no expected value is 0.
    uint8_t joystick = 0;
    gamepad_frame(&joystick);
    return joystick;
}

input_event ev(int type, int code, int value)
{
    input_event e = {};
    e.type = uint16_t(type);
    e.code = uint16_t(code);
    e.value = value;
    return e;
}

// The cases run in order and each builds on the axes and buttons the ones before it left. Up-right
// only moves Y because X is still at 30000 from right, and A up keeps fire on because B is still
// held. The last case leaves fire and right held for the unplug in main.
void steer_and_fire(int pad, const char* round)
{
    const struct {
        const char* what;
        std::initializer_list<input_event> events;
        uint8_t active;
    } cases[] = {
        {"up", {ev(EV_ABS, ABS_Y, -32768)}, UP},
        {"down", {ev(EV_ABS, ABS_Y, 32767)}, DOWN},
        {"centre", {ev(EV_ABS, ABS_Y, 100)}, 0},
        {"left", {ev(EV_ABS, ABS_X, -30000)}, LEFT},
        {"right", {ev(EV_ABS, ABS_X, 30000)}, RIGHT},
        {"up-right", {ev(EV_ABS, ABS_Y, -30000)}, UP | RIGHT},
        {"down-left", {ev(EV_ABS, ABS_X, -30000), ev(EV_ABS, ABS_Y, 30000)}, DOWN | LEFT},
        {"stick back", {ev(EV_ABS, ABS_X, 0), ev(EV_ABS, ABS_Y, 0)}, 0},
        {"hat down-right", {ev(EV_ABS, ABS_HAT0X, 1), ev(EV_ABS, ABS_HAT0Y, 1)}, DOWN | RIGHT},
        {"hat back", {ev(EV_ABS, ABS_HAT0X, 0), ev(EV_ABS, ABS_HAT0Y, 0)}, 0},
        {"fire A", {ev(EV_KEY, BTN_SOUTH, 1)}, FIRE},
        {"fire A and B", {ev(EV_KEY, BTN_EAST, 1)}, FIRE},
        {"A up, B held", {ev(EV_KEY, BTN_SOUTH, 0)}, FIRE},
        {"B up", {ev(EV_KEY, BTN_EAST, 0)}, 0},
        {"start is no fire", {ev(EV_KEY, BTN_START, 1), ev(EV_KEY, BTN_START, 0)}, 0},
        {"fire held while pulled out", {ev(EV_KEY, BTN_SOUTH, 1), ev(EV_ABS, ABS_X, 32767)}, FIRE | RIGHT},
    };
    for (const auto& c : cases) {
        char what[96];
        snprintf(what, sizeof what, "%s: %s", round, c.what);
        // The expected byte is the complement of the active bits, to match the active-low byte.
        check(after_events(pad, c.events) == uint8_t(~c.active), what);
    }
}

}  // namespace

int main()
{
    // Made before gamepad_start so the keyboard is already present at the start and must be passed
    // over. If even this device cannot be made, the run ends with status 77 as a skip.
    int keyboard = create_device("ZUV test keyboard", {KEY_A, KEY_SPACE, KEY_KP8}, false);
    if (keyboard < 0) {
        printf("SKIP: no /dev/uinput\n");
        return 77;
    }
    gamepad_start("/dev/input");  // only the keyboard is there
    // done never holds, so all 250 frames run and the byte of the last one must still be idle.
    check(frames_until([](uint8_t) { return false; }) == 0xFF && !gamepad_connected(), "keyboard taken as controller");

    int pad = create_device("ZUV test pad", {BTN_SOUTH, BTN_EAST, BTN_START}, true);
    check(pad >= 0, "pad created");
    // The pad appears only after the start, so it must be picked up while frames run; up to five
    // seconds are allowed.
    frames_until([](uint8_t) { return gamepad_connected(); });
    check(gamepad_connected(), "pad plugged in after the start not taken");
    steer_and_fire(pad, "first plug");

    destroy_device(pad);
    // The pad went away with fire and right held, so the returned byte shows whether held inputs
    // are dropped on unplug.
    uint8_t joystick = frames_until([](uint8_t) { return !gamepad_connected(); });
    check(!gamepad_connected(), "pad pulled out still taken");
    check(joystick == 0xFF, "joystick not idle after the pad was pulled out");

    // Same name and ids as before: a pad must be taken again after its removal.
    pad = create_device("ZUV test pad", {BTN_SOUTH, BTN_EAST, BTN_START}, true);
    frames_until([](uint8_t) { return gamepad_connected(); });
    check(gamepad_connected(), "pad plugged in again not taken");
    steer_and_fire(pad, "second plug");

    destroy_device(pad);
    destroy_device(keyboard);
    gamepad_stop();
    puts(Failures ? "FAILED" : "PASS");
    return Failures ? 1 : 0;
}
