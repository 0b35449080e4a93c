#include "host/console/console_terminal.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

HeadlessTerminalState HeadlessTerminal;

namespace {

constexpr int TERMINAL_FD = STDIN_FILENO;
constexpr int VT_MAJOR = 4;  // /dev/tty1../dev/tty63

bool Headless = false;
int KeysFd = -1;  // headless: the scan-code file or pipe
// Set by VT_ACTIVATE while a release is asked for, taken over by VT_RELDISP 1.
int HeadlessSwitchTarget = 0;

// A terminal in the state a login shell leaves it in.
HeadlessTerminalState fresh_headless_terminal()
{
    HeadlessTerminalState t = {};
    t.keyboard_mode = K_UNICODE;
    t.leds = 0;
    t.leds_show_flags = true;
    t.display_mode = KD_TEXT;
    t.switching = VT_AUTO;
    t.active = 1;
    t.release_answer = -1;
    t.settings.c_iflag = ICRNL | IXON;
    t.settings.c_oflag = OPOST | ONLCR;
    t.settings.c_cflag = CS8 | CREAD;
    t.settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    t.settings.c_cc[VMIN] = 1;
    return t;
}

// The kernel's answers, kept in HeadlessTerminal. Only plain stores: the emergency
// restore calls this from a signal handler.
int headless_ioctl(unsigned long request, unsigned long argument)
{
    HeadlessTerminalState& t = HeadlessTerminal;
    switch (request) {
    case KDGKBMODE:
        *reinterpret_cast<int*>(argument) = t.keyboard_mode;
        return 0;
    case KDSKBMODE:
        t.keyboard_mode = int(argument);
        return 0;
    case KDGETLED:
        *reinterpret_cast<char*>(argument) = char(t.leds);
        return 0;
    case KDSETLED:
        t.leds_show_flags = argument > 7;
        if (argument <= 7) t.leds = int(argument);
        return 0;
    case KDSETMODE:
        t.display_mode = int(argument);
        return 0;
    case KDGETMODE:
        *reinterpret_cast<int*>(argument) = t.display_mode;
        return 0;
    case VT_SETMODE: {
        const auto* mode = reinterpret_cast<const struct vt_mode*>(argument);
        t.switching = mode->mode;
        t.release_signal = mode->relsig;
        t.acquire_signal = mode->acqsig;
        return 0;
    }
    case VT_GETMODE: {
        auto* mode = reinterpret_cast<struct vt_mode*>(argument);
        *mode = {};
        mode->mode = char(t.switching);
        mode->relsig = short(t.release_signal);
        mode->acqsig = short(t.acquire_signal);
        return 0;
    }
    case VT_RELDISP:
        t.release_answer = int(argument);
        if (argument == 1 && HeadlessSwitchTarget) t.active = HeadlessSwitchTarget;
        if (argument == VT_ACKACQ) t.active = 1;
        HeadlessSwitchTarget = 0;
        return 0;
    case VT_ACTIVATE:
        if (argument < 1 || argument > 63) {
            errno = ENXIO;
            return -1;
        }
        if (int(argument) == t.active) return 0;
        if (t.switching == VT_PROCESS && t.active == 1) {
            // Another terminal asked for: the kernel asks us to release ours.
            HeadlessSwitchTarget = int(argument);
            if (t.release_signal) raise(t.release_signal);
        } else {
            t.active = int(argument);
        }
        return 0;
    case VT_WAITACTIVE:
        return 0;
    default:
        errno = ENOTTY;
        return -1;
    }
}

}  // namespace

bool terminal_open_console(std::string& error)
{
    Headless = false;
    struct vt_mode mode;
    if (ioctl(TERMINAL_FD, VT_GETMODE, &mode) != 0) {
        error = "standard input is not a virtual console (run zuv on a Linux text console, "
                "or set ZUVCONSOLE=headless)";
        return false;
    }
    return true;
}

bool terminal_open_headless(const char* keys_path, std::string& error)
{
    Headless = true;
    HeadlessTerminal = fresh_headless_terminal();
    HeadlessSwitchTarget = 0;
    KeysFd = -1;
    if (keys_path && *keys_path) {
        // Not waiting for a writer when it is a pipe.
        KeysFd = open(keys_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (KeysFd < 0) {
            error = std::string("can't open the scan-code file `") + keys_path + "': " + strerror(errno);
            return false;
        }
    }
    return true;
}

void terminal_close()
{
    if (KeysFd >= 0) close(KeysFd);
    KeysFd = -1;
}

bool terminal_is_headless() { return Headless; }

int terminal_number()
{
    if (Headless) return 1;
    struct stat st;
    if (fstat(TERMINAL_FD, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    if (major(st.st_rdev) != VT_MAJOR) return 0;
    unsigned minor_number = minor(st.st_rdev);
    return minor_number >= 1 && minor_number <= 63 ? int(minor_number) : 0;
}

int terminal_ioctl(unsigned long request, unsigned long argument)
{
    if (Headless) return headless_ioctl(request, argument);
    return ioctl(TERMINAL_FD, request, argument);
}

int terminal_get_settings(struct termios* settings)
{
    if (Headless) {
        *settings = HeadlessTerminal.settings;
        return 0;
    }
    return tcgetattr(TERMINAL_FD, settings);
}

int terminal_set_settings(const struct termios* settings)
{
    if (Headless) {
        HeadlessTerminal.settings = *settings;
        return 0;
    }
    // Discards what is queued in the other mode: raw scan codes must not reach a
    // shell or the monitor as characters, nor a typed line the keyboard poll.
    return tcsetattr(TERMINAL_FD, TCSAFLUSH, settings);
}

ssize_t terminal_read_keys(uint8_t* buffer, size_t size)
{
    int fd = Headless ? KeysFd : TERMINAL_FD;
    if (fd < 0 || size == 0) return 0;
    // Polled rather than made non-blocking: the flag would belong to the open file
    // that the shell shares with us, and a shell left with it set reads nothing.
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN)) return 0;
    ssize_t n = read(fd, buffer, size);
    return n > 0 ? n : 0;
}

int terminal_read_line_char()
{
    unsigned char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n == 0) errno = 0;
    return -1;
}
