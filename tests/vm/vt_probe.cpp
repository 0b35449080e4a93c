// Prints the state of a virtual terminal on one line, for the tests in the virtual
// machine: the console shown, the keyboard mode, the LEDs, the display mode, the
// console switching mode and the terminal settings that a program in raw mode changes.
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "/dev/tty1";
    int fd = open(path, O_RDONLY | O_NOCTTY);
    if (fd < 0) {
        perror(path);
        return 1;
    }
    int keyboard = -1, display = -1;
    char leds = -1;
    struct vt_mode switching = {};
    struct vt_stat state = {};
    struct termios settings = {};
    bool ok = ioctl(fd, KDGKBMODE, &keyboard) == 0 && ioctl(fd, KDGETLED, &leds) == 0 &&
              ioctl(fd, KDGETMODE, &display) == 0 && ioctl(fd, VT_GETMODE, &switching) == 0 &&
              ioctl(fd, VT_GETSTATE, &state) == 0 && tcgetattr(fd, &settings) == 0;
    if (!ok) {
        perror("ioctl");
        return 1;
    }
    printf("active=%d keyboard=%d leds=%d display=%d switching=%d iflag=%o lflag=%o vmin=%d vtime=%d\n",
           state.v_active, keyboard, leds, display, switching.mode, unsigned(settings.c_iflag),
           unsigned(settings.c_lflag), settings.c_cc[VMIN], settings.c_cc[VTIME]);
    return 0;
}
