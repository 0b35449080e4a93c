/*
 * Runs child processes for the tests and reads the emulator's window back through the test's own
 * Xlib connection. Child forks a program into its own process group, with stdin from /dev/null and
 * stdout and stderr in log files; it reaps the program by polling waitpid and kills it if it is
 * still running when destroyed. XClient finds the window by its class, grabs its contents with
 * XGetImage and turns each pixel back into one of the 16 palette indices. It does so either
 * through the run of colour cells found in the default colour map or through the pixel values a
 * TrueColor visual gives each expected colour. The wait_for_ helpers poll captures until a check
 * holds or time runs out; start_xzuv and XzuvWindow combine the two parts.
 */
#include "x11_harness.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

// The 16 palette colours as 16-bit X components, in palette order. Both the colour-cell search and
// the TrueColor pixel table are derived from these values.
const Rgb16 ExpectedColours[16] = {
    {0x0000, 0x0000, 0x0000}, {0xFFFF, 0xFFFF, 0xFFFF}, {0x9000, 0x0000, 0x0000}, {0x0000, 0xC000, 0xC000},
    {0xC000, 0x0000, 0xC000}, {0x0000, 0x9000, 0x0000}, {0x0000, 0x0000, 0x9000}, {0xFFFF, 0xFFFF, 0x0000},
    {0xFFFF, 0x6000, 0x0000}, {0x8000, 0x4000, 0x0000}, {0xFFFF, 0x0000, 0x0000}, {0x4000, 0x4000, 0x4000},
    {0x8000, 0x8000, 0x8000}, {0x0000, 0xFFFF, 0x0000}, {0x0000, 0x8000, 0xFFFF}, {0xC000, 0xC000, 0xC000},
};

void sleep_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Points into each string's own buffer and adds the terminating null that execve needs. The
// strings must stay alive and unchanged while the pointers are used, which is why they are taken
// by non-const reference.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// X errors of the test's own requests (a window that went away meanwhile) are not fatal.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The log paths are built before the fork, so the child only opens files and calls execve. Exit
// status 126 means chdir failed and 127 means execve failed, so these cases can be told apart from
// the program's own failures. The parent returns at once with pid_ set.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = environment_with(env);
    std::string out = logs_.file("out"), err = logs_.file("err");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setpgid(0, 0);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        // The child uses _exit so that the forked copy of the test process runs no atexit handlers
        // and flushes no stdio buffers it shares with the parent.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> a = c_strings(args), v = c_strings(environment);
        execve(a[0], a.data(), v.data());
        _exit(127);
    }
}

// Kills and reaps only a child that running() has not yet seen end, so no zombie process is left
// behind.
Child::~Child()
{
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Polls with WNOHANG; once the child is reaped, the result is cached and later calls return false
// at once. A stopped child is not reported without WUNTRACED, so a process paused with SIGSTOP
// still counts as running. status_ is -1 after a signal, and signal_ is 0 after a normal exit.
bool Child::running()
{
    if (ended_) return false;
    int raw;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    ended_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return false;
}

// Checks every 10 ms. It returns false if the child still runs after the given number of seconds,
// and status_ is then not yet set.
bool Child::wait(double seconds)
{
    auto start = Clock::now();
    while (running()) {
        if (since(start) > seconds) return false;
        sleep_seconds(0.01);
    }
    return true;
}

std::string Child::out() const { return logs_.read("out"); }
std::string Child::err() const { return logs_.read("err"); }

// A server kind without shared memory starts Xvfb with that extension disabled.
std::unique_ptr<Xvfb> start_server(const ServerKind& kind, const std::string& size)
{
    std::vector<std::string> arguments;
    if (!kind.shared_memory) arguments = {"-extension", "MIT-SHM"};
    return std::make_unique<Xvfb>(kind.depth, arguments, size);
}

std::string server_kind_name(const testing::TestParamInfo<ServerKind>& info) { return info.param.name; }

void PrintTo(const ServerKind& kind, std::ostream* out) { *out << kind.name; }

// The error handler is installed for the whole process before the connection opens. On a TrueColor
// visual, the 16 expected pixel values are computed here. On other visuals, capture finds the
// colour cells later, when first needed.
XClient::XClient(const std::string& display_name)
{
    XSetErrorHandler(ignore_x_errors);
    display_ = XOpenDisplay(display_name.c_str());
    if (!display_) throw std::runtime_error("cannot open " + display_name);
    Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
    true_colour_ = visual->c_class == TrueColor;
    if (!true_colour_) return;
    // The pixel bits that carry colour; colour_of masks off all other bits before comparing.
    colour_bits_ = visual->red_mask | visual->green_mask | visual->blue_mask;
    // Each field holds the top bits of its component, as many as it has: what a colour
    // cell keeps of it, and what the server itself makes of a colour at 8 bits a field.
    auto field = [](unsigned component, unsigned long mask) {
        // Finds the field's lowest bit and its width, then keeps that many top bits of the
        // component. Example: a 16-bit visual's red mask 0xF800 gives shift 11 and 5 bits, so
        // 0x9000 >> 11 = 0x12, placed back at bit 11 as 0x9000.
        int shift = 0, bits = 0;
        while (!(mask >> shift & 1)) shift++;
        while (mask >> (shift + bits) & 1) bits++;
        return (unsigned long)(component >> (16 - bits)) << shift;
    };
    for (int i = 0; i < 16; i++)
        pixels_[i] = field(ExpectedColours[i].red, visual->red_mask) | field(ExpectedColours[i].green, visual->green_mask) |
                     field(ExpectedColours[i].blue, visual->blue_mask);
}

XClient::~XClient()
{
    if (display_) XCloseDisplay(display_);
}

// Scans only the top-level children of the root window, every 20 ms. It picks the first window
// whose class is "ruzidu" and returns it only once it is viewable, so captures never read an
// unmapped window. It returns 0 on timeout.
Window XClient::find_emulator_window(double seconds)
{
    auto start = Clock::now();
    do {
        Window root_return, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                XClassHint hint = {};
                if (!XGetClassHint(display_, children[i], &hint)) continue;
                if (hint.res_class && strcmp(hint.res_class, "ruzidu") == 0) found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            if (children) XFree(children);
        }
        if (found) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, found, &attributes) && attributes.map_state == IsViewable)
                return found;
        }
        sleep_seconds(0.02);
    } while (since(start) < seconds);
    return 0;
}

// Reads all 256 cells of the default colour map and returns the lowest index where 16 consecutive
// cells match the palette in order, or -1 if there is none. Only the top byte of each component is
// compared, so a server's 0x9000 and a stored 0x90FF both count as 0x90.
int XClient::find_colour_cells()
{
    Colormap colormap = DefaultColormap(display_, DefaultScreen(display_));
    XColor cells[256];
    for (int i = 0; i < 256; i++) cells[i].pixel = unsigned(i);
    XQueryColors(display_, colormap, cells, 256);
    // The server keeps as many bits as its visual has; compare the top eight.
    auto same = [](unsigned a, unsigned b) { return (a >> 8) == (b >> 8); };
    // The search stops at 240, so base + 15 never passes cell 255.
    for (int base = 0; base <= 240; base++) {
        bool all = true;
        for (int i = 0; i < 16 && all; i++) {
            const XColor& c = cells[base + i];
            all = same(c.red, ExpectedColours[i].red) && same(c.green, ExpectedColours[i].green) &&
                  same(c.blue, ExpectedColours[i].blue);
        }
        if (all) return base;
    }
    return -1;
}

// On TrueColor, the first of the 16 values that equals the masked pixel wins. Otherwise the index
// is the distance from base_: with base_ 16, pixel 22 gives colour 6. Any pixel outside the 16
// values, or a base_ that was never found, gives -1.
int XClient::colour_of(unsigned long pixel)
{
    if (true_colour_) {
        for (int i = 0; i < 16; i++)
            if ((pixel & colour_bits_) == pixels_[i]) return i;
        return -1;
    }
    long value = long(pixel) - base_;
    return base_ >= 0 && value >= 0 && value < 16 ? int(value) : -1;
}

std::vector<int> XClient::capture(Window window, int& width, int& height)
{
    // The cell search is kept once it succeeds and is repeated on each capture while it still
    // fails.
    if (!true_colour_ && base_ < 0) base_ = find_colour_cells();
    XWindowAttributes attributes;
    width = height = 0;
    // A window that has gone away gives an empty picture and a size of 0 x 0.
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    width = attributes.width;
    height = attributes.height;
    std::vector<int> colours(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) colours[size_t(y) * size_t(width) + size_t(x)] = colour_of(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours;
}

// Empty captures are never passed to check. Because check sees each new capture, a closure can
// keep the last one for a failure message.
bool XClient::wait_for_picture(Window window,
                               const std::function<bool(const std::vector<int>&, int, int)>& check,
                               double seconds)
{
    auto start = Clock::now();
    do {
        int width, height;
        std::vector<int> picture = capture(window, width, height);
        if (!picture.empty() && check(picture, width, height)) return true;
        sleep_seconds(0.02);
    } while (since(start) < seconds);
    return false;
}

// Reads a single pixel at x, y, with the same lazy search for the colour cells as capture.
int XClient::colour_at(Window window, int x, int y)
{
    if (!true_colour_ && base_ < 0) base_ = find_colour_cells();
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    int colour = colour_of(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return colour;
}

bool XClient::wait_for_colour(Window window, int x, int y, int colour, double seconds)
{
    auto start = Clock::now();
    do {
        if (colour_at(window, x, y) == colour) return true;
        sleep_seconds(0.01);
    } while (since(start) < seconds);
    return false;
}

// XTEST injects the event at the server as if typed, so it reaches the focused window. Throws when
// the current key map has no code for the keysym.
void XClient::key(unsigned long keysym, bool press)
{
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XFlush(display_);
}

// Holds the key for 0.1 s and waits 0.05 s after releasing it.
void XClient::tap(unsigned long keysym)
{
    key(keysym, true);
    sleep_seconds(0.1);
    key(keysym, false);
    sleep_seconds(0.05);
}

// XSync waits until the server has applied the focus, so that key events sent afterwards go to
// this window.
void XClient::focus(Window window)
{
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

// Writes a lib.zuv with the single tab-separated entry "xtest" (directory, then text). It then
// runs xzuv in dir with -q -i rom, the extra arguments and that entry's name, with DISPLAY set in
// the environment.
std::unique_ptr<Child> start_xzuv(const TempDir& dir, const std::string& display_name, const std::string& rom,
                                  const std::vector<std::string>& arguments, const std::string& text,
                                  const std::string& entry_directory)
{
    dir.write("lib.zuv", "xtest\t" + entry_directory + "\t" + text + "\n");
    std::vector<std::string> argv = {build_path("xzuv"), "-q", "-i", rom};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back("xtest");
    return std::make_unique<Child>(argv, std::vector<std::string>{"DISPLAY=" + display_name}, dir.path());
}

// xzuv is initialised from dir, so dir has to be constructed first, that is, declared before xzuv.
// window stays 0 when no viewable window turns up in time.
XzuvWindow::XzuvWindow(const std::string& display_name, const std::string& rom,
                       const std::vector<std::string>& arguments)
    : xzuv(start_xzuv(dir, display_name, rom, arguments)), client(display_name)
{
    window = client.find_emulator_window();
}

// Returns the 4096 bytes from offset 16384 to 20479 of the image file, and throws on an image
// shorter than 20480 bytes.
std::vector<uint8_t> character_rom_of(const std::string& rom)
{
    std::string image = read_file(rom);
    if (image.size() < 20480) throw std::runtime_error("short ROM image " + rom);
    return std::vector<uint8_t>(image.begin() + 16384, image.begin() + 20480);
}
