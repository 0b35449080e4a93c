/*
 * Keeps the emulated video memory, colour table and attribute controller, and copies them to a
 * screen: the caller writes pixel bytes through GraphicsWindow and marks rows with
 * graphics_row_changed, and graphics_present turns each marked row into screen pixel values
 * through PixelValue, scales it and puts it at the centre of the framebuffer mapping or the
 * headless buffer, then fills the border with the overscan colour. A screen must be opened first,
 * since opening sets the format, the scale and the port handlers for $3C0 and $3DA. Nothing
 * reaches the screen until graphics_show(true). graphics_screen_rgb and graphics_save_png read
 * back what present wrote.
 */
#include "host/console/console_graphics.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <png.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/ports.h"
#include "host/replace_file.h"

// Points at the start of the selected bank inside VideoMemory; reset_state sets it to bank 0.
uint8_t* GraphicsWindow;

namespace {

constexpr int VIDEO_BYTES = GRAPHICS_BANKS * GRAPHICS_BANK_BYTES;

// Video memory, and its rows changed since the screen last showed them.
uint8_t VideoMemory[VIDEO_BYTES];
// One flag per 1024-byte row, 8 * 65536 / 1024 = 512 of them; graphics_present reads and clears
// only rows 0 to 479.
uint8_t ChangedRows[VIDEO_BYTES / GRAPHICS_ROW_BYTES];

// The opened screen; for the headless screen fd is -1, map is null and pixels points into
// HeadlessPixels.
struct Screen {
    bool open;
    bool headless;
    int fd;                 // framebuffer device
    uint8_t* map;           // its mapping
    size_t map_size;
    uint8_t* pixels;        // the visible area's top left pixel
    int stride;             // bytes per screen row
    int bytes_per_pixel;
    ScreenFormat format;
    int scale, left, top;   // where the picture lies
    // True only when FBIOGETCMAP succeeded at open; otherwise graphics_restore_colour_map does
    // nothing.
    bool saved_map;         // the device's colour map before we set ours
    uint16_t saved_red[256], saved_green[256], saved_blue[256];
};
Screen Dev;
std::vector<uint8_t> HeadlessPixels;

// The colour table, and what it has become on the screen.
uint8_t Palette[256][3];
// With a colour map this is the entry's own index, since the device translates it; otherwise the
// packed red, green and blue fields.
uint32_t PixelValue[256];  // the screen's pixel value of each entry
// Starts true so the first present builds PixelValue before any pixel is written.
bool PaletteChanged = true;
// Filled for both kinds of screen; graphics_screen_rgb reads colours from here on colour-map
// screens, so they are zero until the first visible present.
uint16_t MapRed[256], MapGreen[256], MapBlue[256];  // the colour map as the headless screen holds it

bool Visible = false;      // the picture may reach the screen
bool ScreenStale = true;   // the next present redraws everything
// A register value is 0 to 255, so -1 never matches and forces the border to be drawn.
int BorderShown = -1;      // the overscan colour around the picture, -1 not drawn

// The VGA attribute controller: a flip-flop between index and data writes at $3C0,
// reset by reading the input status register at $3DA; register $11 is the overscan.
struct AttributeController {
    // False: the next write at $3C0 is an index; true: it is data for regs[index].
    bool data_next;
    uint8_t index;
    uint8_t regs[32];
    uint8_t status;
};
AttributeController Attributes;

// Only $3C0 and $3DA are served, so any port other than $3DA here is $3C0, which reads back the
// index with bit 5 set.
uint8_t attribute_read(uint16_t port)
{
    if (port == 0x3DA) {
        Attributes.data_next = false;
        // The retrace bits change from one read to the next, as a program waiting for
        // them expects.
        Attributes.status ^= 0x09;
        return Attributes.status;
    }
    return uint8_t(Attributes.index | 0x20);
}

// Each write at $3C0 flips between index and data: writing 0x11 then 0x05 sets regs[0x11] to 5,
// which graphics_border_colour then returns.
void attribute_write(uint16_t port, uint8_t value)
{
    if (port != 0x3C0) return;
    // Masking to 5 bits keeps the index inside regs[32].
    if (!Attributes.data_next)
        Attributes.index = value & 0x1F;
    else
        Attributes.regs[Attributes.index] = value;
    Attributes.data_next = !Attributes.data_next;
}

// A 6-bit level on a field of `length` bits.
uint32_t field_level(int level, int length)
{
    // Scales 0..63 to 0..top with rounding: for a 5-bit field, level 63 gives (63 * 31 + 31) / 63
    // = 31 and level 32 gives 1023 / 63 = 16.
    uint32_t top = (1u << length) - 1;
    return (uint32_t(level) * top + 31) / 63;
}

// Spreads 0..63 over the 16-bit colour map range: 0 gives 0, 63 gives 65535, 32 gives 33287.
uint16_t map_level(int level) { return uint16_t(level * 65535 / 63); }

void build_pixel_values()
{
    const ScreenFormat& f = Dev.format;
    for (int i = 0; i < 256; i++) {
        if (f.colour_map) {
            PixelValue[i] = uint32_t(i);
            continue;
        }
        PixelValue[i] = field_level(Palette[i][0], f.red_length) << f.red_offset |
                        field_level(Palette[i][1], f.green_length) << f.green_offset |
                        field_level(Palette[i][2], f.blue_length) << f.blue_offset;
    }
}

// The ioctl's result is not checked; a refused map still leaves MapRed and the others updated.
void put_colour_map()
{
    for (int i = 0; i < 256; i++) {
        MapRed[i] = map_level(Palette[i][0]);
        MapGreen[i] = map_level(Palette[i][1]);
        MapBlue[i] = map_level(Palette[i][2]);
    }
    if (Dev.headless) return;
    struct fb_cmap map = {};
    map.start = 0;
    map.len = 256;
    map.red = MapRed;
    map.green = MapGreen;
    map.blue = MapBlue;
    ioctl(Dev.fd, FBIOPUTCMAP, &map);
}

// Three-byte pixels go out least significant byte first; two and four bytes are copied in the
// machine's byte order, as load_pixel reads them back.
inline void store_pixel(uint8_t* at, uint32_t value, int bytes)
{
    switch (bytes) {
    case 1: *at = uint8_t(value); break;
    case 2: { uint16_t v = uint16_t(value); memcpy(at, &v, 2); break; }
    case 3: at[0] = uint8_t(value); at[1] = uint8_t(value >> 8); at[2] = uint8_t(value >> 16); break;
    default: memcpy(at, &value, 4); break;
    }
}

inline uint32_t load_pixel(const uint8_t* at, int bytes)
{
    switch (bytes) {
    case 1: return *at;
    case 2: { uint16_t v; memcpy(&v, at, 2); return v; }
    case 3: return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
    default: { uint32_t v; memcpy(&v, at, 4); return v; }
    }
}

// Fills the first row pixel by pixel, then copies it to the rows below. A zero band, as when the
// picture meets the screen's edge, does nothing.
void fill_rect(int x, int y, int width, int height, uint32_t value)
{
    if (width <= 0 || height <= 0) return;
    int bytes = Dev.bytes_per_pixel;
    uint8_t* first = Dev.pixels + size_t(y) * size_t(Dev.stride) + size_t(x) * size_t(bytes);
    for (int i = 0; i < width; i++) store_pixel(first + i * bytes, value, bytes);
    for (int r = 1; r < height; r++) memcpy(first + size_t(r) * size_t(Dev.stride), first, size_t(width * bytes));
}

// One row of the picture: the pixel bytes through the lookup, each repeated `scale`
// times across and the row `scale` times down.
template <int BYTES>
void put_row_scaled(const uint8_t* source, uint8_t* target)
{
    const int scale = Dev.scale;
    uint8_t* out = target;
    for (int x = 0; x < GRAPHICS_WIDTH; x++) {
        uint32_t value = PixelValue[source[x]];
        for (int s = 0; s < scale; s++, out += BYTES) store_pixel(out, value, BYTES);
    }
}

// Only chosen for an 8-bit colour-map screen at scale 1, where a palette index is its own pixel
// value and the row can be copied as is.
void put_row_bytes(const uint8_t* source, uint8_t* target) { memcpy(target, source, GRAPHICS_WIDTH); }

using RowWriter = void (*)(const uint8_t* source, uint8_t* target);
RowWriter WriteRow = nullptr;

// Must run after the scale and bytes per pixel are known, so place_picture calls it last.
void choose_row_writer()
{
    switch (Dev.bytes_per_pixel) {
    case 1: WriteRow = Dev.format.colour_map && Dev.scale == 1 ? put_row_bytes : put_row_scaled<1>; break;
    case 2: WriteRow = put_row_scaled<2>; break;
    case 3: WriteRow = put_row_scaled<3>; break;
    default: WriteRow = put_row_scaled<4>; break;
    }
}

// For 1920 x 1080: scale_x 3, scale_y 2, scale 2, a picture of 1280 x 960 at left 320 and top 60.
void place_picture()
{
    const ScreenFormat& f = Dev.format;
    // Computed here because the headless stride and the framebuffer's pixels pointer both need it
    // after this call.
    Dev.bytes_per_pixel = (f.depth + 7) / 8;
    int scale_x = f.width / GRAPHICS_WIDTH, scale_y = f.height / GRAPHICS_HEIGHT;
    Dev.scale = scale_x < scale_y ? scale_x : scale_y;
    Dev.left = (f.width - GRAPHICS_WIDTH * Dev.scale) / 2;
    Dev.top = (f.height - GRAPHICS_HEIGHT * Dev.scale) / 2;
    choose_row_writer();
}

// Each open calls this, so a reopened screen starts with blank memory, bank 0, a cleared attribute
// controller and a full redraw.
void reset_state()
{
    memset(VideoMemory, 0, sizeof VideoMemory);
    GraphicsWindow = VideoMemory;
    Attributes = {};
    Visible = false;
    ScreenStale = true;
    PaletteChanged = true;
    BorderShown = -1;
    // The attribute controller is ours from now on.
    ports_serve(0x3C0, 1, attribute_read, attribute_write);
    ports_serve(0x3DA, 1, attribute_read, attribute_write);
}

// Sets `error` only when the format is refused.
bool format_supported(const ScreenFormat& f, std::string& error)
{
    if (f.depth != 8 && f.depth != 16 && f.depth != 24 && f.depth != 32) {
        error = "the framebuffer's depth of " + std::to_string(f.depth) +
                " bits per pixel is not supported (8, 16, 24 or 32)";
        return false;
    }
    if (f.width < GRAPHICS_WIDTH || f.height < GRAPHICS_HEIGHT) {
        error = "the framebuffer (" + std::to_string(f.width) + "x" + std::to_string(f.height) +
                ") is smaller than 640x480";
        return false;
    }
    return true;
}

}  // namespace

// Each failure closes the descriptor before returning, and Dev is only replaced once every check
// and the mapping have succeeded.
bool graphics_open_framebuffer(const char* path, std::string& error)
{
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("can't open the framebuffer device ") + path + ": " + strerror(errno);
        return false;
    }
    struct fb_var_screeninfo var;
    struct fb_fix_screeninfo fix;
    if (ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0 || ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0) {
        error = std::string(path) + " is no framebuffer device: " + strerror(errno);
        close(fd);
        return false;
    }
    ScreenFormat f = {};
    f.width = int(var.xres);
    f.height = int(var.yres);
    f.depth = int(var.bits_per_pixel);
    f.colour_map = fix.visual == FB_VISUAL_PSEUDOCOLOR;
    f.red_offset = int(var.red.offset), f.red_length = int(var.red.length);
    f.green_offset = int(var.green.offset), f.green_length = int(var.green.length);
    f.blue_offset = int(var.blue.offset), f.blue_length = int(var.blue.length);
    bool fields = fix.visual == FB_VISUAL_TRUECOLOR && f.red_length > 0 && f.green_length > 0 && f.blue_length > 0;
    // The generic reason is used only when format_supported left none.
    if (!format_supported(f, error) || (!f.colour_map && !fields) || (f.colour_map && f.depth != 8)) {
        if (error.empty()) error = std::string("the framebuffer ") + path + " has a colour model that is not supported";
        close(fd);
        return false;
    }
    size_t size = fix.smem_len;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        error = std::string("can't map the framebuffer ") + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    Dev = {};
    Dev.open = true;
    Dev.fd = fd;
    Dev.map = static_cast<uint8_t*>(map);
    Dev.map_size = size;
    Dev.stride = int(fix.line_length);
    Dev.format = f;
    place_picture();
    // The visible area starts at the panning offset inside the device's virtual screen.
    Dev.pixels = Dev.map + size_t(var.yoffset) * size_t(Dev.stride) + size_t(var.xoffset) * size_t(Dev.bytes_per_pixel);
    // Saved before anything here loads a colour map, so graphics_close can put back the console's
    // own colours.
    if (f.colour_map) {
        struct fb_cmap saved = {};
        saved.len = 256;
        saved.red = Dev.saved_red;
        saved.green = Dev.saved_green;
        saved.blue = Dev.saved_blue;
        Dev.saved_map = ioctl(fd, FBIOGETCMAP, &saved) == 0;
    }
    reset_state();
    return true;
}

// Depth 8 uses a colour map, 16 fields of 5, 6 and 5 bits, 24 and 32 fields of 8 bits at offsets
// 16, 8 and 0; other depths are refused by format_supported.
bool graphics_open_headless(int width, int height, int depth, std::string& error)
{
    ScreenFormat f = {};
    f.width = width;
    f.height = height;
    f.depth = depth;
    f.colour_map = depth == 8;
    if (depth == 16) {
        f.red_offset = 11, f.red_length = 5, f.green_offset = 5, f.green_length = 6, f.blue_length = 5;
    } else if (depth > 16) {
        f.red_offset = 16, f.red_length = 8, f.green_offset = 8, f.green_length = 8, f.blue_length = 8;
    }
    if (!format_supported(f, error)) return false;
    Dev = {};
    Dev.open = true;
    Dev.headless = true;
    Dev.fd = -1;
    Dev.format = f;
    place_picture();
    Dev.stride = width * Dev.bytes_per_pixel;
    HeadlessPixels.assign(size_t(Dev.stride) * size_t(height), 0);
    Dev.pixels = HeadlessPixels.data();
    reset_state();
    return true;
}

// Restores the colour map while the descriptor is still open, then unmaps, closes and hands the
// two ports back; a second call returns at once.
void graphics_close()
{
    if (!Dev.open) return;
    graphics_restore_colour_map();
    if (Dev.map) munmap(Dev.map, Dev.map_size);
    if (Dev.fd >= 0) close(Dev.fd);
    ports_serve(0x3C0, 1, nullptr, nullptr);
    ports_serve(0x3DA, 1, nullptr, nullptr);
    Visible = false;
    Dev.open = false;
    Dev.map = nullptr;
    Dev.fd = -1;
}

bool graphics_is_open() { return Dev.open; }
const ScreenFormat& graphics_screen_format() { return Dev.format; }
int graphics_scale() { return Dev.scale; }
int graphics_left() { return Dev.left; }
int graphics_top() { return Dev.top; }

// The mask wraps the bank number, so bank 9 selects bank 1; this needs GRAPHICS_BANKS to be a
// power of two.
void graphics_set_page(int bank) { GraphicsWindow = VideoMemory + (bank & (GRAPHICS_BANKS - 1)) * GRAPHICS_BANK_BYTES; }

// Index and levels are masked, not checked: a level of 64 becomes 0.
void graphics_set_palette(int index, int red, int green, int blue)
{
    uint8_t* entry = Palette[index & 255];
    entry[0] = uint8_t(red & 63);
    entry[1] = uint8_t(green & 63);
    entry[2] = uint8_t(blue & 63);
    PaletteChanged = true;
}

// Marks the whole screen stale rather than each row, so the next present redraws every row and the
// border.
void graphics_clear()
{
    memset(VideoMemory, 0, sizeof VideoMemory);
    ScreenStale = true;
}

// The row is taken modulo 512, so any int lands on a flag.
void graphics_row_changed(int row) { ChangedRows[unsigned(row) % (VIDEO_BYTES / GRAPHICS_ROW_BYTES)] = 1; }

void graphics_show(bool shown)
{
    Visible = shown;
    if (shown) {
        // Another console has drawn meanwhile, and may have loaded its colours.
        ScreenStale = true;
        PaletteChanged = true;
        BorderShown = -1;
    }
}

int graphics_border_colour() { return Attributes.regs[0x11]; }

// The palette is handled first because the border and the rows both read PixelValue. A new colour
// map only reloads the device's map, while on field screens every stored pixel is out of date and
// the screen must be redrawn.
void graphics_present()
{
    if (!Dev.open || !Visible) return;
    if (PaletteChanged) {
        PaletteChanged = false;
        build_pixel_values();
        if (Dev.format.colour_map)
            put_colour_map();
        else
            ScreenStale = true;  // every pixel value has changed
    }
    const ScreenFormat& f = Dev.format;
    int border = graphics_border_colour();
    // The four bands are above, below, left of and right of the picture.
    if (ScreenStale || border != BorderShown) {
        BorderShown = border;
        uint32_t value = PixelValue[border];
        int picture_width = GRAPHICS_WIDTH * Dev.scale, picture_height = GRAPHICS_HEIGHT * Dev.scale;
        int bottom = Dev.top + picture_height, right = Dev.left + picture_width;
        fill_rect(0, 0, f.width, Dev.top, value);
        fill_rect(0, bottom, f.width, f.height - bottom, value);
        fill_rect(0, Dev.top, Dev.left, picture_height, value);
        fill_rect(right, Dev.top, f.width - right, picture_height, value);
    }
    const size_t scaled_bytes = size_t(GRAPHICS_WIDTH * Dev.scale * Dev.bytes_per_pixel);
    for (int y = 0; y < GRAPHICS_HEIGHT; y++) {
        if (!ScreenStale && !ChangedRows[y]) continue;
        ChangedRows[y] = 0;
        const uint8_t* source = VideoMemory + y * GRAPHICS_ROW_BYTES;
        uint8_t* target = Dev.pixels + size_t(Dev.top + y * Dev.scale) * size_t(Dev.stride) +
                          size_t(Dev.left) * size_t(Dev.bytes_per_pixel);
        WriteRow(source, target);
        // Copies the finished first row into the other scale - 1 rows of the same picture row.
        for (int s = 1; s < Dev.scale; s++) memcpy(target + size_t(s) * size_t(Dev.stride), target, scaled_bytes);
    }
    ScreenStale = false;
}

void graphics_restore_colour_map()
{
    if (!Dev.open || Dev.headless || !Dev.saved_map) return;
    struct fb_cmap map = {};
    map.len = 256;
    map.red = Dev.saved_red;
    map.green = Dev.saved_green;
    map.blue = Dev.saved_blue;
    ioctl(Dev.fd, FBIOPUTCMAP, &map);
}

namespace {

// libpng's write callback: the whole PNG is gathered in memory before any file is touched.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    file->insert(file->end(), data, data + length);
}

}  // namespace

// Reads the screen memory itself, so the result includes the border and only what present has
// written; outside the screen or with no screen it is black.
void graphics_screen_rgb(int x, int y, uint8_t rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    const ScreenFormat& f = Dev.format;
    if (!Dev.open || x < 0 || y < 0 || x >= f.width || y >= f.height) return;
    uint32_t value = load_pixel(Dev.pixels + size_t(y) * size_t(Dev.stride) + size_t(x) * size_t(Dev.bytes_per_pixel),
                                Dev.bytes_per_pixel);
    if (f.colour_map) {
        rgb[0] = uint8_t(MapRed[value & 255] >> 8);
        rgb[1] = uint8_t(MapGreen[value & 255] >> 8);
        rgb[2] = uint8_t(MapBlue[value & 255] >> 8);
        return;
    }
    // Scales a field to 8 bits: a 5-bit value of 16 gives 16 * 255 / 31 = 131.
    auto level = [&](int offset, int length) {
        uint32_t top = (1u << length) - 1;
        return uint8_t(((value >> offset) & top) * 255 / top);
    };
    rgb[0] = level(f.red_offset, f.red_length);
    rgb[1] = level(f.green_offset, f.green_length);
    rgb[2] = level(f.blue_offset, f.blue_length);
}

bool graphics_save_png(const char* path, std::string& error)
{
    if (!Dev.open) {
        error = "no screen";
        return false;
    }
    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // On an error libpng jumps back to this setjmp, and the structures are freed here.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = std::string("can't write ") + path;
        return false;
    }
    const ScreenFormat& f = Dev.format;
    png_set_write_fn(png, &file, append_png_bytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(f.width), png_uint_32(f.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(f.width) * 3);
    for (int y = 0; y < f.height; y++) {
        for (int x = 0; x < f.width; x++) graphics_screen_rgb(x, y, &row[size_t(x) * 3]);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Through a temporary file and a rename: a picture that cannot be written whole
    // leaves the one before in place.
    mode_t mask = umask(0);
    umask(mask);
    if (!replace_file_with(path, file.data(), file.size(), 0666 & ~mask)) {
        error = std::string("can't write ") + path + ": " + strerror(errno);
        return false;
    }
    return true;
}
