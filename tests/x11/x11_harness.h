// Test harness for the X11 program: a private Xvfb server, xzuv running as a child
// process against it, and a client connection that finds the window, reads its
// picture back as colour numbers and presses keys through XTest.
#pragma once

// Before Xlib, whose macros clash with GoogleTest's names.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "xvfb.h"

// A child process running in the background; killed at the end of the scope if it is
// still running. Its output goes to files read by out() and err().
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Waits for the end; returns false if it did not end in time.
    bool wait(double seconds);
    bool running();
    int status() const { return status_; }  // exit status, -1 when ended by a signal
    int signal() const { return signal_; }
    std::string out() const;
    std::string err() const;
    pid_t pid() const { return pid_; }

private:
    TempDir logs_;
    pid_t pid_ = -1;
    int status_ = -1, signal_ = 0;
    bool ended_ = false;
};

// The colours the window must show, in the X server's 16-bit components.
struct Rgb16 {
    unsigned red, green, blue;
};
extern const Rgb16 ExpectedColours[16];

// The X servers the window is tested on: 8 bits deep (colour cells), 24 and 16 bits
// (true colour), and 24 bits without MIT-SHM, as a server on another machine is.
struct ServerKind {
    const char* name;
    int depth;
    bool shared_memory;
};
constexpr ServerKind Depth8{"Depth8", 8, true}, Depth24{"Depth24", 24, true}, Depth16{"Depth16", 16, true},
                     Depth24Unshared{"Depth24WithoutSharedMemory", 24, false};
std::unique_ptr<Xvfb> start_server(const ServerKind& kind, const std::string& size = "640x480");
std::string server_kind_name(const testing::TestParamInfo<ServerKind>& info);
void PrintTo(const ServerKind& kind, std::ostream* out);

// A client of the test's own on the server.
class XClient {
public:
    explicit XClient(const std::string& display_name);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    Display* display() const { return display_; }

    // The top-level window whose class is "ruzidu", waited for; 0 when none appears.
    Window find_emulator_window(double seconds = 20);
    // The first of 16 consecutive colour cells holding ExpectedColours, or -1.
    int find_colour_cells();
    // The colour number 0-15 a pixel value of the window shows, -1 for any other: on a
    // screen of colour cells by the cells found last, on a true-colour screen by the
    // pixel values the server itself gives the 16 colours.
    int colour_of(unsigned long pixel);
    // The window's picture as colour numbers 0-15 (-1 for any other pixel value),
    // row after row.
    std::vector<int> capture(Window window, int& width, int& height);
    // Waits until the predicate holds for a captured picture.
    bool wait_for_picture(Window window, const std::function<bool(const std::vector<int>&, int, int)>& check,
                          double seconds);
    // Colour number of one window pixel (-1 when unknown).
    int colour_at(Window window, int x, int y);
    bool wait_for_colour(Window window, int x, int y, int colour, double seconds);

    // Key presses through XTest, by keysym, as the user would make them.
    void key(unsigned long keysym, bool press);
    void tap(unsigned long keysym);
    void focus(Window window);

private:
    Display* display_ = nullptr;
    int base_ = -1;
    bool true_colour_ = false;
    unsigned long colour_bits_ = 0;  // the red, green and blue fields of a true-colour pixel
    unsigned long pixels_[16] = {};
};

// Starts xzuv in `dir` on the display with the test ROM `rom` (a path), sound off and
// the arguments; the identifier "xtest" of a library written there types `text` (by
// default a character that is not typed, so no key is pressed) with the drive serving
// `entry_directory`.
std::unique_ptr<Child> start_xzuv(const TempDir& dir, const std::string& display_name, const std::string& rom,
                                  const std::vector<std::string>& arguments, const std::string& text = "_",
                                  const std::string& entry_directory = ".");

// xzuv started by start_xzuv in a directory of its own on the display, a client of the
// test's own and the window xzuv opened: 0 when none appeared (the test asserts it).
struct XzuvWindow {
    XzuvWindow(const std::string& display_name, const std::string& rom, const std::vector<std::string>& arguments = {});
    TempDir dir;
    std::unique_ptr<Child> xzuv;
    XClient client;
    Window window = 0;
};

// The Character ROM of a test ROM image.
std::vector<uint8_t> character_rom_of(const std::string& rom);

void sleep_seconds(double seconds);
