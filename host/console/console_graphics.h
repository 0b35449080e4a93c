// Console graphics of our own: a 640 x 480 picture in 256 colours, kept as rows of
// 1024 bytes in eight 64 KiB banks of video memory that are reached one bank at a time
// through a window; a 256-entry colour table of 6-bit levels; and the VGA attribute
// controller's overscan register behind ports $3C0 and $3DA, whose colour fills the
// screen around the picture.
//
// The picture reaches the screen through the kernel's framebuffer device: centred,
// scaled by the largest whole factor that fits, at 8 bits per pixel through the
// device's colour map and at 16, 24 and 32 through a lookup of pixel values. The
// headless screen is the same in memory, and can be saved as a PNG file.
#pragma once

#include <cstdint>
#include <string>

constexpr int GRAPHICS_WIDTH = 640, GRAPHICS_HEIGHT = 480;
constexpr int GRAPHICS_ROW_BYTES = 1024;
constexpr int GRAPHICS_BANK_BYTES = 65536;
constexpr int GRAPHICS_BANKS = 8;

// The selected bank of video memory.
extern uint8_t* GraphicsWindow;

// The screen the picture goes to.
struct ScreenFormat {
    int width, height;
    int depth;         // bits per pixel: 8, 16, 24 or 32
    bool colour_map;   // 8 bits through the colour map; otherwise fields of red, green, blue
    int red_offset, red_length, green_offset, green_length, blue_offset, blue_length;
};

// Opens the framebuffer device (`path`) or a headless screen of the given size and
// depth. False with a one-line reason in `error`; nothing is changed then.
bool graphics_open_framebuffer(const char* path, std::string& error);
bool graphics_open_headless(int width, int height, int depth, std::string& error);
// Gives the device its colour map back and lets it go.
void graphics_close();
bool graphics_is_open();
const ScreenFormat& graphics_screen_format();
// The scale factor and the picture's top left corner on the screen.
int graphics_scale();
int graphics_left();
int graphics_top();

void graphics_set_page(int bank);
// One colour table entry from 6-bit levels.
void graphics_set_palette(int index, int red, int green, int blue);
// Video memory all 0, in every bank.
void graphics_clear();
// Row `row` of video memory has changed: the next present brings it to the screen.
// Whoever writes into the window says so; a row nobody marks is not looked at.
void graphics_row_changed(int row);
// Whether the picture may reach the screen. Shown again, the whole screen is redrawn.
void graphics_show(bool shown);
// Brings the rows marked as changed (and the border) to the screen.
void graphics_present();
// The overscan colour the attribute controller holds now.
int graphics_border_colour();

// Puts back the colour map the device had before, with an ioctl alone: the text
// console is shown in its own colours again. Async-signal-safe.
void graphics_restore_colour_map();

// The screen as shown, in 8-bit red, green and blue; for the headless screen and tests.
void graphics_screen_rgb(int x, int y, uint8_t rgb[3]);
// Saves the screen as an RGB PNG file. False with the reason in `error`.
bool graphics_save_png(const char* path, std::string& error);
