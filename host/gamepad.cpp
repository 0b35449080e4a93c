#include "host/gamepad.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Joystick bits, active high while decoding.
constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE = 0x10;

// Fire buttons: the buttons of a joystick (trigger, thumb, top, base) and the face
// buttons of a gamepad (A, B, C, X, Y, Z), codes $120 to $135. Shoulder, select and
// start buttons do not fire.
constexpr int FIRST_FIRE = BTN_JOYSTICK;
constexpr int LAST_FIRE = BTN_Z;
constexpr int DPAD_BUTTONS[4] = {BTN_DPAD_UP, BTN_DPAD_DOWN, BTN_DPAD_LEFT, BTN_DPAD_RIGHT};
constexpr uint8_t DPAD_BITS[4] = {UP, DOWN, LEFT, RIGHT};
constexpr int AXIS_CODES[GAMEPAD_AXES] = {ABS_X, ABS_Y, ABS_HAT0X, ABS_HAT0Y};

// The share of an axis's travel from the centre to either end that is ignored: a stick
// at rest never sits exactly in the middle, and one pushed along an edge wobbles.
constexpr int DEAD_ZONE_PERCENT = 30;

bool bit_set(const uint8_t* bits, int n) { return bits[n / 8] & (1 << (n % 8)); }

int axis_of_code(int code)
{
    for (int a = 0; a < GAMEPAD_AXES; a++)
        if (AXIS_CODES[a] == code) return a;
    return -1;
}

int8_t axis_side(const GamepadState& s, int axis, int value)
{
    // Twice the distance from the centre, so an odd range has an exact middle.
    int64_t offset = 2 * int64_t(value) - s.axis_min[axis] - s.axis_max[axis];
    int64_t range = int64_t(s.axis_max[axis]) - s.axis_min[axis];
    int64_t magnitude = offset < 0 ? -offset : offset;
    if (magnitude * 100 <= range * DEAD_ZONE_PERCENT || magnitude <= 2 * int64_t(s.axis_flat[axis])) return 0;
    return offset < 0 ? -1 : 1;
}

// ---- The open controller and the search for one ----

struct Controller {
    bool started = false;
    std::string directory;
    int fd = -1;
    int watch_fd = -1;       // inotify on the directory, -1 when it could not be set
    bool watching = false;   // the directory itself is watched
    int frames_to_rescan = 0;
    GamepadState state = gamepad_idle_state();
};

Controller Pad;

// Without a watch on the directory (it may not exist yet), it is looked at again
// about once a second.
constexpr int RESCAN_FRAMES = 50;

struct Capabilities {
    uint8_t events[EV_MAX / 8 + 1];
    uint8_t keys[KEY_MAX / 8 + 1];
    uint8_t abs[ABS_MAX / 8 + 1];
};

bool read_capabilities(int fd, Capabilities& caps)
{
    caps = Capabilities{};
    return ioctl(fd, EVIOCGBIT(0, sizeof caps.events), caps.events) >= 0 &&
           ioctl(fd, EVIOCGBIT(EV_KEY, sizeof caps.keys), caps.keys) >= 0 &&
           ioctl(fd, EVIOCGBIT(EV_ABS, sizeof caps.abs), caps.abs) >= 0;
}

// The whole state as the device holds it now: at the open, and after the kernel
// dropped events because they were not read in time.
void read_device_state(int fd, GamepadState& s)
{
    Capabilities caps;
    uint8_t held[KEY_MAX / 8 + 1] = {};
    s = gamepad_idle_state();
    if (!read_capabilities(fd, caps)) return;
    for (int a = 0; a < GAMEPAD_AXES; a++) {
        struct input_absinfo info;
        if (bit_set(caps.abs, AXIS_CODES[a]) && ioctl(fd, EVIOCGABS(AXIS_CODES[a]), &info) >= 0)
            gamepad_set_axis(s, a, info.minimum, info.maximum, info.flat, info.value);
    }
    if (ioctl(fd, EVIOCGKEY(sizeof held), held) < 0) return;
    for (int code = FIRST_FIRE; code <= LAST_FIRE; code++)
        if (bit_set(held, code)) gamepad_event(s, EV_KEY, uint16_t(code), 1);
    for (int code : DPAD_BUTTONS)
        if (bit_set(held, code)) gamepad_event(s, EV_KEY, uint16_t(code), 1);
}

// The event devices of the directory in the kernel's order: event0, event1, ... event10.
std::vector<int> event_device_numbers(const char* directory)
{
    std::vector<int> numbers;
    DIR* dir = opendir(directory);
    if (!dir) return numbers;
    while (struct dirent* d = readdir(dir)) {
        if (strncmp(d->d_name, "event", 5) != 0) continue;
        char* end;
        long n = strtol(d->d_name + 5, &end, 10);
        if (end != d->d_name + 5 && !*end && n >= 0) numbers.push_back(int(n));
    }
    closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Opens the first controller of the directory. `unreadable` receives the first event
// device that could not be opened for lack of permission.
bool open_first_controller(std::string* unreadable)
{
    for (int n : event_device_numbers(Pad.directory.c_str())) {
        std::string path = Pad.directory + "/event" + std::to_string(n);
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if ((errno == EACCES || errno == EPERM) && unreadable && unreadable->empty()) *unreadable = path;
            continue;
        }
        Capabilities caps;
        if (!read_capabilities(fd, caps) || !gamepad_is_controller(caps.events, caps.keys, caps.abs)) {
            close(fd);
            continue;
        }
        char name[128] = "unnamed";
        if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0) strcpy(name, "unnamed");
        name[sizeof name - 1] = 0;
        Pad.fd = fd;
        read_device_state(fd, Pad.state);
        printf("Game controller: %s\n", name);
        fflush(stdout);
        return true;
    }
    return false;
}

void close_controller()
{
    if (Pad.fd >= 0) close(Pad.fd);
    Pad.fd = -1;
    Pad.state = gamepad_idle_state();
}

void watch_directory()
{
    if (Pad.watch_fd < 0) Pad.watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Pad.watch_fd >= 0 && !Pad.watching)
        Pad.watching = inotify_add_watch(Pad.watch_fd, Pad.directory.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) >= 0;
}

// True when something appeared or changed in the watched directory since the last call.
bool directory_changed()
{
    bool changed = false;
    alignas(struct inotify_event) char buffer[4096];
    while (Pad.watch_fd >= 0) {
        ssize_t n = read(Pad.watch_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        changed = true;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // The directory went away (the last device of a device file system): it is
            // looked for again until it is back.
            if (event->mask & IN_IGNORED) Pad.watching = false;
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
        }
    }
    return changed;
}

// Reads every pending event; false when the device is gone.
bool read_events()
{
    struct input_event events[64];
    bool resync = false;
    for (;;) {
        ssize_t n = read(Pad.fd, events, sizeof events);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            return false;  // ENODEV: pulled out
        }
        if (n == 0) return false;
        for (size_t i = 0; i < size_t(n) / sizeof events[0]; i++) {
            if (events[i].type == EV_SYN && events[i].code == SYN_DROPPED) resync = true;
            gamepad_event(Pad.state, events[i].type, events[i].code, events[i].value);
        }
    }
    if (resync) read_device_state(Pad.fd, Pad.state);
    return true;
}

}  // namespace

bool gamepad_is_controller(const uint8_t* event_bits, const uint8_t* key_bits, const uint8_t* abs_bits)
{
    if (!bit_set(event_bits, EV_KEY)) return false;
    bool fire = false;
    for (int code = FIRST_FIRE; code <= LAST_FIRE; code++) fire = fire || bit_set(key_bits, code);
    if (!fire) return false;
    bool abs = bit_set(event_bits, EV_ABS);
    bool stick = abs && bit_set(abs_bits, ABS_X) && bit_set(abs_bits, ABS_Y);
    bool hat = abs && bit_set(abs_bits, ABS_HAT0X) && bit_set(abs_bits, ABS_HAT0Y);
    bool dpad = true;
    for (int code : DPAD_BUTTONS) dpad = dpad && bit_set(key_bits, code);
    return stick || hat || dpad;
}

GamepadState gamepad_idle_state()
{
    GamepadState s{};
    for (int a = 0; a < GAMEPAD_AXES; a++) {
        s.axis_min[a] = -1;
        s.axis_max[a] = 1;
    }
    return s;
}

void gamepad_set_axis(GamepadState& state, int axis, int min, int max, int flat, int value)
{
    if (axis < 0 || axis >= GAMEPAD_AXES) return;
    // A device reporting no range at all never leaves the centre.
    if (max < min) std::swap(min, max);
    state.axis_min[axis] = min;
    state.axis_max[axis] = max;
    state.axis_flat[axis] = flat < 0 ? 0 : flat;
    state.axis_side[axis] = axis_side(state, axis, value);
}

void gamepad_event(GamepadState& state, uint16_t type, uint16_t code, int32_t value)
{
    if (type == EV_ABS) {
        int axis = axis_of_code(code);
        if (axis >= 0) state.axis_side[axis] = axis_side(state, axis, value);
    } else if (type == EV_KEY) {
        // Value 2 is the key's auto-repeat: still held.
        bool held = value != 0;
        if (code >= FIRST_FIRE && code <= LAST_FIRE) {
            uint32_t bit = 1u << (code - FIRST_FIRE);
            state.fire = held ? state.fire | bit : state.fire & ~bit;
        }
        for (int i = 0; i < 4; i++) {
            if (code != DPAD_BUTTONS[i]) continue;
            state.dpad = uint8_t(held ? state.dpad | DPAD_BITS[i] : state.dpad & ~DPAD_BITS[i]);
        }
    }
}

uint8_t gamepad_joystick(const GamepadState& state)
{
    uint8_t active = state.dpad;
    for (int a = 0; a < GAMEPAD_AXES; a += 2) {
        if (state.axis_side[a] < 0) active |= LEFT;
        if (state.axis_side[a] > 0) active |= RIGHT;
        if (state.axis_side[a + 1] < 0) active |= UP;
        if (state.axis_side[a + 1] > 0) active |= DOWN;
    }
    // A stick cannot point both ways at once; two sources that disagree cancel out,
    // as a real joystick port never sees up and down together.
    if ((active & (UP | DOWN)) == (UP | DOWN)) active &= uint8_t(~(UP | DOWN));
    if ((active & (LEFT | RIGHT)) == (LEFT | RIGHT)) active &= uint8_t(~(LEFT | RIGHT));
    if (state.fire) active |= FIRE;
    return uint8_t(~active);
}

void gamepad_start(const char* directory)
{
    gamepad_stop();
    Pad.started = true;
    Pad.directory = directory;
    watch_directory();
    std::string unreadable;
    if (open_first_controller(&unreadable)) return;
    if (!unreadable.empty())
        printf("No game controller found (no permission to read %s); going on with the keypad.\n", unreadable.c_str());
    else
        printf("No game controller found; going on with the keypad.\n");
    fflush(stdout);
    Pad.frames_to_rescan = RESCAN_FRAMES;
}

void gamepad_frame(uint8_t* joystick)
{
    if (!Pad.started) return;
    if (Pad.fd >= 0 && !read_events()) {
        close_controller();
        puts("Game controller unplugged.");
        fflush(stdout);
        open_first_controller(nullptr);  // another one may still be there
        Pad.frames_to_rescan = RESCAN_FRAMES;
    }
    bool changed = directory_changed();
    if (Pad.fd < 0) {
        if (!Pad.watching && --Pad.frames_to_rescan <= 0) {
            Pad.frames_to_rescan = RESCAN_FRAMES;
            watch_directory();
            changed = true;
        }
        if (changed) open_first_controller(nullptr);
    }
    *joystick = gamepad_joystick(Pad.state);
}

void gamepad_stop()
{
    close_controller();
    if (Pad.watch_fd >= 0) close(Pad.watch_fd);
    Pad = Controller{};
}

bool gamepad_connected() { return Pad.fd >= 0; }
