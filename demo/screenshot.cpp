// zuv-screenshot: saves the emulator's window (class "ruzidu") on the X display as a
// PNG file, or the whole screen when no such window appears in time.
//
//     zuv-screenshot file.png [seconds]
//
// Exits 0 with the window saved, 3 with the whole screen saved (no window within the
// seconds given), 1 on errors. Works on 8-bit colour-mapped screens (as xzuv needs
// them) and on true-colour ones.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Searches the window tree depth first from `window` and returns the first window whose class
// hint's class is "ruzidu", checking each window before its children. It returns 0 when nothing
// matches or when XQueryTree fails for a window, so a failure deep in the tree only hides that
// branch.
Window find_window(Display* display, Window window)
{
    XClassHint hint = {};
    if (XGetClassHint(display, window, &hint)) {
        // The match is decided before both strings are freed, because res_class cannot be read
        // after XFree.
        bool match = hint.res_class && strcmp(hint.res_class, "ruzidu") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match) return window;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    // Children are searched in the order XQueryTree gives them, and the loop stops at the first
    // match.
    for (unsigned i = 0; i < count && !found; i++) found = find_window(display, children[i]);
    if (children) XFree(children);
    return found;
}

// One colour component of a true-colour visual: its mask, the position of the mask's
// lowest set bit and the mask's width.
struct Channel {
    unsigned long mask;
    int shift = 0, bits = 0;
    // Counts the zero bits below the mask and then the run of ones above them. For example, mask
    // 0xF800 gives shift 11 and bits 5. A zero mask leaves both at 0.
    explicit Channel(unsigned long m) : mask(m)
    {
        if (!m) return;
        for (; !(m & 1); m >>= 1) shift++;
        for (; m & 1; m >>= 1) bits++;
    }
    uint8_t of(unsigned long pixel) const
    {
        // A channel whose mask was zero reads as 0, so the division below never sees a zero
        // divisor.
        if (!bits) return 0;
        unsigned long value = (pixel & mask) >> shift;
        // Stretches the field to 0..255. With 5 bits, 31 becomes 31*255/31 = 255 and 16 becomes
        // 4080/31 = 131.
        return uint8_t(value * 255 / ((1ul << bits) - 1));
    }
};

// Writes `rgb` as 8-bit RGB rows, width*height*3 bytes in row order. It returns false when the
// file cannot be opened, when libpng reports an error or when fclose fails.
bool write_png(const char* path, int width, int height, const std::vector<uint8_t>& rgb)
{
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng errors jump back here, so the structs are freed and the file is closed on every
    // failing path.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s file.png [seconds to wait for the window]\n", argv[0]);
        return 2;
    }
    // atof gives 0 for text that is not a number, which means the window is searched for only
    // once.
    double seconds = argc == 3 ? atof(argv[2]) : 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    Window root = DefaultRootWindow(display);
    Window window = 0;
    // Searches about every 0.1 s until the counted waiting reaches `seconds`. Time spent inside
    // find_window is not counted.
    for (double waited = 0;; waited += 0.1) {
        window = find_window(display, root);
        if (window || waited >= seconds) break;
        usleep(100000);
    }
    // Without the window, the whole root window is captured, and the exit code becomes 3.
    if (!window) window = root;

    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        fprintf(stderr, "%s: no window attributes\n", argv[0]);
        return 1;
    }
    // Reads the full window from its own origin, at its current size.
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) {
        fprintf(stderr, "%s: cannot read the picture\n", argv[0]);
        return 1;
    }
    Visual* visual = attributes.visual;
    // These visual classes store palette indices, so pixels must be turned into colours through
    // the colour map. Other classes are decoded through the RGB masks.
    bool mapped = visual->c_class == PseudoColor || visual->c_class == StaticColor ||
                  visual->c_class == GrayScale || visual->c_class == StaticGray;
    std::vector<XColor> colours;
    if (mapped) {
        // The colour map's entries as the window shows them.
        colours.resize(size_t(1) << attributes.depth);
        for (size_t i = 0; i < colours.size(); i++) colours[i].pixel = i;
        XQueryColors(display, attributes.colormap, colours.data(), int(colours.size()));
    }
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    std::vector<uint8_t> rgb(size_t(attributes.width) * size_t(attributes.height) * 3);
    for (int y = 0; y < attributes.height; y++) {
        for (int x = 0; x < attributes.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* out = rgb.data() + (size_t(y) * size_t(attributes.width) + size_t(x)) * 3;
            if (mapped) {
                // The modulo keeps any pixel value within the table.
                const XColor& c = colours[pixel % colours.size()];
                // XColor components are 16-bit, and the high byte is kept, so 0xFFFF becomes 0xFF.
                out[0] = uint8_t(c.red >> 8);
                out[1] = uint8_t(c.green >> 8);
                out[2] = uint8_t(c.blue >> 8);
            } else {
                out[0] = red.of(pixel);
                out[1] = green.of(pixel);
                out[2] = blue.of(pixel);
            }
        }
    }
    // The image and display are released before writing, because `rgb` already holds everything
    // the PNG needs.
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!write_png(argv[1], attributes.width, attributes.height, rgb)) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return window == root ? 3 : 0;
}
