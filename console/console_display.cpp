#include "console/console_display.h"

#include <linux/kd.h>
#include <linux/vt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "app/startup.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "console/console_keyboard.h"
#include "host/console/console_graphics.h"
#include "host/console/console_terminal.h"
#include "host/output_failure.h"
#include "host/ports.h"
#include "host/privileges.h"
#include "host/replace_file.h"

bool GraphicsActive = false;

namespace {

// The machine's 16 colours as 6-bit levels of red, green and blue.
constexpr uint8_t ColourTable[16][3] = {
    {0, 0, 0},    {63, 63, 63}, {39, 0, 0},   {0, 47, 47},  {47, 0, 47},  {0, 39, 0},
    {0, 0, 39},   {63, 63, 0},  {63, 22, 0},  {30, 14, 0},  {63, 0, 0},   {15, 15, 15},
    {31, 31, 31}, {0, 63, 0},   {0, 0, 63},   {47, 47, 47},
};

// Where text goes: its x is counted from the picture's left edge in video memory.
constexpr int TEXT_LEFT = 152;

// What we changed on the terminal, so that every way out puts back exactly that.
volatile sig_atomic_t TerminalGraphics = 0;   // KD_GRAPHICS set
volatile sig_atomic_t ProcessSwitching = 0;   // VT_PROCESS set

// Noted by the signal handlers, acted on by the emulation thread.
volatile sig_atomic_t ReleaseAsked = 0;
volatile sig_atomic_t AcquireAsked = 0;
volatile sig_atomic_t SaveAsked = 0;

const char* ScreenshotPath = nullptr;

void release_handler(int) { ReleaseAsked = 1; }
void acquire_handler(int) { AcquireAsked = 1; }
void save_handler(int) { SaveAsked = 1; }

void install_note_handler(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

[[noreturn]] void display_failure(const std::string& message)
{
    fprintf(stderr, "%s: %s\n", ProgramName.c_str(), message.c_str());
    fflush(stderr);
    quit_emulator(1);
}

void set_switching(bool process)
{
    struct vt_mode mode = {};
    mode.mode = process ? VT_PROCESS : VT_AUTO;
    if (process) {
        mode.relsig = CONSOLE_RELEASE_SIGNAL;
        mode.acqsig = CONSOLE_ACQUIRE_SIGNAL;
    }
    if (terminal_ioctl(VT_SETMODE, reinterpret_cast<unsigned long>(&mode)) != 0) {
        perror("Screen switch signal ioctl VT_SETMODE");
        abort();
    }
    ProcessSwitching = process;
}

void load_colour_table()
{
    for (int i = 0; i < 256; i++) {
        const uint8_t* c = ColourTable[i & 15];
        graphics_set_palette(i, c[0], c[1], c[2]);
    }
}

// The picture on a cleared screen in our colours; the border is sent again at the
// next frame end.
void show_graphics()
{
    graphics_clear();
    load_colour_table();
    graphics_show(true);
    GraphicsActive = true;
    LastBorderSent = -1;
}

void hide_graphics()
{
    graphics_show(false);
    GraphicsActive = false;
}

// The kernel draws the text console over nothing of ours while the mode is graphics.
void take_terminal()
{
    ReleaseAsked = 0;
    AcquireAsked = 0;
    set_switching(true);
    if (terminal_ioctl(KDSETMODE, KD_GRAPHICS) != 0) {
        std::string reason = std::string("can't switch the console to graphics mode: ") + strerror(errno);
        display_failure(reason);
    }
    TerminalGraphics = 1;
}

void give_terminal_back()
{
    graphics_restore_colour_map();
    if (TerminalGraphics) terminal_ioctl(KDSETMODE, KD_TEXT);
    TerminalGraphics = 0;
    if (ProcessSwitching) set_switching(false);
}

void save_screenshot()
{
    if (!ScreenshotPath || !*ScreenshotPath) return;
    std::string error;
    if (graphics_save_png(ScreenshotPath, error)) return;
    fprintf(stderr, "%s: %s\n", ProgramName.c_str(), error.c_str());
    output_failure_note();
}

// "headless" or "headless:WIDTHxHEIGHTxDEPTH".
bool open_headless(const char* setting, std::string& error)
{
    int width = GRAPHICS_WIDTH, height = GRAPHICS_HEIGHT, depth = 8;
    const char* size = setting + strlen("headless");
    if (*size == ':') {
        char rest;
        if (sscanf(size + 1, "%dx%dx%d%c", &width, &height, &depth, &rest) != 3 || width > 8192 || height > 8192) {
            error = std::string("ZUVCONSOLE=") + setting + ": the size is WIDTHxHEIGHTxDEPTH, for example headless:640x480x8";
            return false;
        }
    } else if (*size) {
        error = std::string("unknown console `") + setting + "' in ZUVCONSOLE (framebuffer or headless)";
        return false;
    }
    return graphics_open_headless(width, height, depth, error) &&
           terminal_open_headless(getenv("ZUVCONSOLEKEYS"), error);
}

bool open_framebuffer(std::string& error)
{
    const char* device = getenv("FRAMEBUFFER");
    if (!device || !*device) device = "/dev/fb0";
    return terminal_open_console(error) && graphics_open_framebuffer(device, error);
}

// Started from a console that is not shown: wait until it is, rather than draw over
// the one that is.
void wait_until_shown()
{
    int own = terminal_number();
    struct vt_stat state;
    if (!own || terminal_ioctl(VT_GETSTATE, reinterpret_cast<unsigned long>(&state)) != 0) return;
    if (state.v_active == own) return;
    printf("Waiting for console %d to be shown\n", own);
    fflush(stdout);
    while (terminal_ioctl(VT_WAITACTIVE, unsigned(own)) != 0 && errno == EINTR && !quit_signal_pending()) {}
}

}  // namespace

void console_display_init(int, char**, const char*)
{
    const char* kind = getenv("ZUVCONSOLE");
    std::string error;
    bool opened;
    // The headless console needs no set-user-ID rights (its scan-code file is the
    // user's); the framebuffer console takes them back to open its devices.
    if (kind && !strncmp(kind, "headless", strlen("headless"))) {
        opened = privileges_give_up() ? open_headless(kind, error)
                                      : (error = std::string("can't give up set-user-ID rights: ") + strerror(errno), false);
    } else if (!kind || !*kind || !strcmp(kind, "framebuffer")) {
        privileges_take_back();
        opened = open_framebuffer(error);
    } else {
        opened = (error = std::string("unknown console `") + kind + "' in ZUVCONSOLE (framebuffer or headless)", false);
    }
    if (!opened) {
        graphics_close();
        terminal_close();
        display_failure(error);
    }
    ScreenshotPath = getenv("ZUVCONSOLEPNG");
    // A picture whose save was cut short (the process killed) left its temporary file.
    if (ScreenshotPath && *ScreenshotPath) replace_remove_stale_beside(ScreenshotPath);
    wait_until_shown();
    // The devices are open: set-user-ID rights are not needed any longer.
    if (!privileges_give_up()) display_failure("can't give up set-user-ID rights");

    install_note_handler(CONSOLE_RELEASE_SIGNAL, release_handler);
    install_note_handler(CONSOLE_ACQUIRE_SIGNAL, acquire_handler);
    install_note_handler(CONSOLE_SAVE_SIGNAL, save_handler);
    take_terminal();
    show_graphics();
}

void console_display_restore()
{
    if (GraphicsActive) hide_graphics();
    give_terminal_back();
}

void console_text_mode() { console_display_restore(); }

void console_graphics_mode()
{
    if (GraphicsActive || !graphics_is_open()) return;
    take_terminal();
    show_graphics();
}

void console_display_close()
{
    if (!graphics_is_open()) return;
    console_display_restore();
    save_screenshot();
    graphics_close();
    terminal_close();
}

void set_border_colour(int index)
{
    if (!GraphicsActive) return;
    // Reading the input status register points the attribute controller's flip-flop
    // at the index; $31 is the overscan register $11 with the bit $20 that keeps the
    // colour registers in use for the picture.
    port_in(0x3DA);
    port_out(0x3C0, 0x31);
    port_out(0x3C0, uint8_t(index));
}

void console_draw_text(int x, int y, const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++, x += 8) {
        if (x > 1016 || y > 192 || x < -TEXT_LEFT || y < 0) {
            fputs("Give correct coordinates\n", stdout);
            return;
        }
        const uint8_t* glyph = frame_text_glyph(*p);
        for (int row = 0; row < 8; row++) {
            int offset = (y + row) * GRAPHICS_ROW_BYTES + x + TEXT_LEFT;
            for (int column = 0; column < 8; column++, offset++) {
                graphics_set_page(offset >> 16);
                GraphicsWindow[offset & 0xFFFF] = uint8_t((glyph[row] >> (7 - column)) & 1);
                graphics_row_changed(offset / GRAPHICS_ROW_BYTES);
            }
        }
    }
}

void console_present()
{
    if (GraphicsActive) graphics_present();
    if (SaveAsked) {
        SaveAsked = 0;
        save_screenshot();
    }
}

void console_switch_service()
{
    if (!ReleaseAsked) return;
    ReleaseAsked = 0;
    if (!GraphicsActive) return;  // a request from before the text mode

    // Another console takes the screen: let it go, and give the keyboard back.
    hide_graphics();
    Sound->pause();
    AcquireAsked = 0;
    terminal_ioctl(VT_RELDISP, 1);
    console_keyboard_line_mode();

    // Stand still until the console is ours again. The signals are blocked between
    // the test and the sleep, so that one arriving in between wakes the sleep.
    sigset_t wake, previous;
    sigemptyset(&wake);
    for (int s : {CONSOLE_ACQUIRE_SIGNAL, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaddset(&wake, s);
    sigprocmask(SIG_BLOCK, &wake, &previous);
    sigset_t waiting = previous;
    for (int s : {CONSOLE_ACQUIRE_SIGNAL, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigdelset(&waiting, s);
    while (!AcquireAsked && !quit_signal_pending()) sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!AcquireAsked) return;  // leaving: the exit path gives the console back

    AcquireAsked = 0;
    ReleaseAsked = 0;
    show_graphics();
    Sound->resume();
    terminal_ioctl(VT_RELDISP, VT_ACKACQ);
    console_keyboard_raw_mode();
}

void console_switch_to(int number) { terminal_ioctl(VT_ACTIVATE, unsigned(number)); }

void console_display_emergency_restore()
{
    graphics_restore_colour_map();
    if (TerminalGraphics) terminal_ioctl(KDSETMODE, KD_TEXT);
    TerminalGraphics = 0;
    if (ProcessSwitching) {
        struct vt_mode mode = {};
        mode.mode = VT_AUTO;
        terminal_ioctl(VT_SETMODE, reinterpret_cast<unsigned long>(&mode));
    }
    ProcessSwitching = 0;
    GraphicsActive = false;
}
