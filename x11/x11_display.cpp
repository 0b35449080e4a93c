#include "x11/x11_display.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "app/settings.h"
#include "chips/vic/frame_output.h"
#include "x11/x11_output.h"
#include "x11/x11_scale.h"

X11State X11 = {};
uint8_t* FrameImage = nullptr;
uint8_t PixelBase = 0;
uint32_t PixelBase4 = 0;
uint8_t RedrawAll = 1;
ViewOffsetXY ViewOffset = {0, 0};
int ViewScale = 1;
ViewSizeWH ViewSize = {FRAME_WIDTH, FRAME_HEIGHT};

const X11Colour ColourTable[16] = {
    {0x0000, 0x0000, 0x0000},  // black
    {0xFFFF, 0xFFFF, 0xFFFF},  // white
    {0x9000, 0x0000, 0x0000},  // red
    {0x0000, 0xC000, 0xC000},  // cyan
    {0xC000, 0x0000, 0xC000},  // purple
    {0x0000, 0x9000, 0x0000},  // green
    {0x0000, 0x0000, 0x9000},  // blue
    {0xFFFF, 0xFFFF, 0x0000},  // yellow
    {0xFFFF, 0x6000, 0x0000},  // orange
    {0x8000, 0x4000, 0x0000},  // brown
    {0xFFFF, 0x0000, 0x0000},  // light red
    {0x4000, 0x4000, 0x4000},  // dark grey
    {0x8000, 0x8000, 0x8000},  // grey
    {0x0000, 0xFFFF, 0x0000},  // light green
    {0x0000, 0x8000, 0xFFFF},  // light blue
    {0xC000, 0xC000, 0xC000},  // light grey
};

namespace {

constexpr unsigned TREK_CURSOR = 142;  // glyph of the standard cursor font
constexpr int WINDOW_BORDER = 3;
constexpr int TEXT_MAX_X = 320, TEXT_MAX_Y = 256;

// The factor the window opens at without a size of -g: setting ZUVSCALE, else 1.
int default_scale()
{
    const char* text = lookup_setting("ZUVSCALE", nullptr, nullptr);
    if (!text || !*text) return 1;
    char* end = nullptr;
    long factor = strtol(text, &end, 10);
    if (end != text && *end == '\0' && factor >= 1 && factor <= SCALE_MAX) return int(factor);
    printf("ZUVSCALE '%s' is not a whole factor from 1 to %d, using 1\n", text, SCALE_MAX);
    fflush(stdout);
    return 1;
}

// The window's geometry: the default size, or what option -g asks for. Window managers
// let the user resize it up to SCALE_MAX times the image, in steps of the image's size,
// so that it shows the picture at whole factors.
XSizeHints window_hints(Display* display, int screen, const char* geometry)
{
    XSizeHints hints = {};
    hints.flags = PSize | PMaxSize | PBaseSize | PResizeInc;
    hints.x = hints.y = 0;
    const int scale = default_scale();
    hints.width = FRAME_WIDTH * scale;
    hints.height = FRAME_HEIGHT * scale;
    hints.max_width = FRAME_WIDTH * SCALE_MAX;
    hints.max_height = FRAME_HEIGHT * SCALE_MAX;
    hints.base_width = hints.width_inc = FRAME_WIDTH;
    hints.base_height = hints.height_inc = FRAME_HEIGHT;
    if (!geometry) return hints;

    unsigned width = unsigned(hints.width), height = unsigned(hints.height);
    int parsed = XParseGeometry(geometry, &hints.x, &hints.y, &width, &height);
    // At least one pixel (an empty window is a protocol error of the server) and at
    // most the largest size the window may take; any other size gives the default.
    if ((parsed & (WidthValue | HeightValue)) && (width < 1 || width > unsigned(hints.max_width) || height < 1 ||
                                                   height > unsigned(hints.max_height))) {
        printf("Geometry '%s': size %ux%u out of range, using %dx%d\n", geometry, width, height, hints.width,
               hints.height);
        fflush(stdout);
        width = unsigned(hints.width);
        height = unsigned(hints.height);
        parsed &= ~(WidthValue | HeightValue);
    }
    hints.width = int(width);
    hints.height = int(height);
    if (parsed & XValue) {
        if (parsed & XNegative) hints.x += DisplayWidth(display, screen) - hints.width;
        hints.flags |= USPosition;
    }
    if (parsed & YValue) {
        if (parsed & YNegative) hints.y += DisplayHeight(display, screen) - hints.height;
        hints.flags |= USPosition;
    }
    if (parsed & (WidthValue | HeightValue)) hints.flags |= USSize;
    return hints;
}

// The image lives in a System V segment that the X server maps too. It is marked for
// removal at once, so it disappears when the process ends, however that happens.
// Returns the failed step's message, or null.
const char* attach_segment(Display* display, XShmSegmentInfo& shm, size_t bytes, bool& attached)
{
    // Only the owner (and the server, which checks the client's rights) may map it:
    // the picture is nobody else's business.
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id == -1) return "shmget failed.\n";
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return "shmget failed.\n";
    shm.shmid = id;
    shm.shmaddr = static_cast<char*>(address);
    shm.readOnly = False;
    if (!XShmAttach(display, &shm)) return "XShmAttach failed.\n";
    attached = true;
    return nullptr;
}

void attach_shared_image(Display* display)
{
    if (const char* failure = attach_segment(display, X11.shm, FRAME_BYTES, X11.shm_attached)) x11_fatal(failure);
}

void free_scaled_image()
{
    Display* display = X11.display;
    if (X11.scaled_pixmap) XFreePixmap(display, X11.scaled_pixmap);
    // The pixels of an image in the process go with it; a shared one leaves the segment.
    if (X11.colour_image) XDestroyImage(X11.colour_image);
    if (X11.scaled_attached) XShmDetach(display, &X11.scaled_shm);
    if (X11.scaled_shm.shmaddr) shmdt(X11.scaled_shm.shmaddr);
    X11.scaled_pixmap = 0;
    X11.colour_image = nullptr;
    X11.scaled_shm = {};
    X11.scaled_attached = false;
    X11.scaled_factor = 0;
}

// ---- True-colour visuals ----

// The image of colour numbers on a true-colour visual; the server never sees it.
uint8_t ColourNumbers[FRAME_BYTES];

// Bytes of a pixel of `depth` in the server's images: 2 or 4, 0 for any other size.
int pixel_bytes_of_depth(Display* display, int depth)
{
    int count = 0, bits = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; i++)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits == 16 || bits == 32 ? bits / 8 : 0;
}

// The true-colour visual the window opens on: the screen's own when it is one, else
// one of 24 bits, else any; at least 15 bits deep and 2 or 4 bytes a pixel. Returns the
// bytes of a pixel, 0 when the screen has no such visual.
int find_true_colour(Display* display, int screen, XVisualInfo& found)
{
    XVisualInfo want = {};
    want.screen = screen;
    want.c_class = TrueColor;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &want, &count);
    const VisualID own = XVisualIDFromVisual(DefaultVisual(display, screen));
    int best_rank = 0, bytes = 0;
    for (int i = 0; i < count; i++) {
        const int pixel_bytes = visuals[i].depth >= 15 ? pixel_bytes_of_depth(display, visuals[i].depth) : 0;
        const int rank = !pixel_bytes ? 0 : visuals[i].visualid == own ? 3 : visuals[i].depth == 24 ? 2 : 1;
        if (rank <= best_rank) continue;
        best_rank = rank;
        found = visuals[i];
        bytes = pixel_bytes;
    }
    if (visuals) XFree(visuals);
    return bytes;
}

// A 16-bit colour component in the bit field `mask`: its top bits, as many as the field
// has, as a colour cell's digital-to-analogue converter takes them.
unsigned long field_value(uint16_t component, unsigned long mask)
{
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    return (bits >= 16 ? component : component >> (16 - bits)) << shift;
}

// The 16 colours as the visual's pixel values. Bits of the depth outside the three
// fields (the alpha of a 32-bit visual) are all set: opaque.
uint32_t set_true_colours(const XVisualInfo& visual, int pixel_bytes)
{
    const unsigned long depth_bits = visual.depth >= 32 ? 0xFFFFFFFFul : (1ul << visual.depth) - 1;
    const unsigned long opaque = depth_bits & ~(visual.red_mask | visual.green_mask | visual.blue_mask);
    uint32_t pixels[16];
    for (int i = 0; i < 16; i++)
        pixels[i] = uint32_t(field_value(ColourTable[i].red, visual.red_mask) |
                             field_value(ColourTable[i].green, visual.green_mask) |
                             field_value(ColourTable[i].blue, visual.blue_mask) | opaque);
    x11_set_colour_pixels(pixels, pixel_bytes);
    PixelBase = 0;
    PixelBase4 = 0;
    return pixels[0];
}

// A server on another machine (reached through a forwarded connection) may offer
// MIT-SHM and still refuse a segment: the refusal comes back as an error event.
bool AttachRefused = false;
int note_refusal(Display*, XErrorEvent*)
{
    AttachRefused = true;
    return 0;
}

// The picture in the visual's pixels for `factor`: in a shared segment when the server
// maps the process's memory, else in the process for XPutImage. False when no memory
// is left for it.
bool make_colour_image(int factor)
{
    Display* display = X11.display;
    const unsigned width = unsigned(FRAME_WIDTH * factor), height = unsigned(FRAME_HEIGHT * factor);
    if (X11.share_memory) {
        XImage* image = XShmCreateImage(display, X11.visual, unsigned(X11.depth), ZPixmap, nullptr, &X11.scaled_shm,
                                        width, height);
        if (image) {
            XSync(display, False);
            AttachRefused = false;
            XErrorHandler previous = XSetErrorHandler(note_refusal);
            const char* failure = attach_segment(display, X11.scaled_shm, size_t(image->bytes_per_line) * height,
                                                 X11.scaled_attached);
            XSync(display, False);
            XSetErrorHandler(previous);
            if (!failure && !AttachRefused) {
                image->data = X11.scaled_shm.shmaddr;
                X11.colour_image = image;
                return true;
            }
            XDestroyImage(image);
            // A refusal holds for every segment; a system that refuses one this large
            // may still give a smaller one.
            if (AttachRefused) X11.share_memory = false;
            X11.scaled_attached = false;
            if (X11.scaled_shm.shmaddr) shmdt(X11.scaled_shm.shmaddr);
            X11.scaled_shm = {};
        }
    }
    XImage* image = XCreateImage(display, X11.visual, unsigned(X11.depth), ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image) return false;
    image->data = static_cast<char*>(malloc(size_t(image->bytes_per_line) * height));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    // The pixel values are stored in the host's order; Xlib turns them round for a
    // server of the other order.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    X11.colour_image = image;
    return true;
}

// The picture in the visual's pixels at `factor` ready to be sent; false when there is
// no memory for it, and the picture is then shown at its own size.
bool use_colour_image(int factor)
{
    if (factor == X11.scaled_factor) return true;
    free_scaled_image();
    if (make_colour_image(factor)) {
        X11.scaled_factor = factor;
        return true;
    }
    if (factor == 1) x11_fatal("Out of memory for the picture.\n");
    printf("Cannot enlarge the picture %d times (out of memory), showing it at its own size\n", factor);
    fflush(stdout);
    use_colour_image(1);
    return false;
}

// The enlarged image for `factor` ready to be shown; false when the system refuses the
// memory for it, and the picture is then shown at its own size.
bool use_scale(int factor)
{
    if (X11.visual) return use_colour_image(factor);
    if (factor == X11.scaled_factor || (factor == 1 && X11.scaled_factor == 0)) return true;
    free_scaled_image();
    if (factor == 1) return true;
    const size_t bytes = size_t(FRAME_BYTES) * size_t(factor) * size_t(factor);
    if (const char* failure = attach_segment(X11.display, X11.scaled_shm, bytes, X11.scaled_attached)) {
        printf("Cannot enlarge the picture %d times (%.*s), showing it at its own size\n", factor,
               int(strcspn(failure, "\n")), failure);
        fflush(stdout);
        free_scaled_image();
        return false;
    }
    X11.scaled_pixmap = XShmCreatePixmap(X11.display, X11.window, X11.scaled_shm.shmaddr, &X11.scaled_shm,
                                         unsigned(FRAME_WIDTH * factor), unsigned(FRAME_HEIGHT * factor), 8);
    X11.scaled_factor = factor;
    return true;
}

// The part of the picture rows first to first + count - 1 of a picture width x height
// shown at ViewOffset that falls inside the window; false when none does.
struct RowsArea {
    int left, top;
    unsigned width, height;
};
[[gnu::always_inline]] inline bool visible_rows(int width, int height, int first, int count, RowsArea& area)
{
    const int left = std::max(ViewOffset.x, 0), right = std::min(ViewOffset.x + ViewSize.width, width);
    const int top = std::max({first, ViewOffset.y, 0});
    const int bottom = std::min({first + count, ViewOffset.y + ViewSize.height, height});
    area = {left, top, unsigned(right - left), unsigned(bottom - top)};
    return right > left && bottom > top;
}

// Copies those rows of `source`, an 8-bit pixmap.
void copy_rows(Drawable source, int width, int height, int first, int count)
{
    RowsArea a;
    if (!visible_rows(width, height, first, count, a)) return;
    XCopyArea(X11.display, source, X11.window, X11.gc, a.left, a.top, a.width, a.height, a.left - ViewOffset.x,
              a.top - ViewOffset.y);
}

// Sends those rows of the picture in the visual's pixels.
void put_rows(int width, int height, int first, int count)
{
    RowsArea a;
    if (!visible_rows(width, height, first, count, a)) return;
    const int x = a.left - ViewOffset.x, y = a.top - ViewOffset.y;
    if (X11.scaled_attached)
        XShmPutImage(X11.display, X11.window, X11.gc, X11.colour_image, a.left, a.top, x, y, a.width, a.height, False);
    else
        XPutImage(X11.display, X11.window, X11.gc, X11.colour_image, a.left, a.top, x, y, a.width, a.height);
}

// The window outside a picture width x height shown at ViewOffset, in colour 0.
void fill_margins(int width, int height)
{
    const int x = -ViewOffset.x, y = -ViewOffset.y;
    const int window_width = ViewSize.width, window_height = ViewSize.height;
    XRectangle margins[4];
    int count = 0;
    auto add = [&](int mx, int my, int mw, int mh) {
        if (mw > 0 && mh > 0) margins[count++] = {short(mx), short(my), (unsigned short)mw, (unsigned short)mh};
    };
    add(0, 0, window_width, y);                                        // above
    add(0, y + height, window_width, window_height - (y + height));    // below
    add(0, y, x, height);                                              // left
    add(x + width, y, window_width - (x + width), height);             // right
    if (count) XFillRectangles(X11.display, X11.window, X11.gc, margins, count);
}

}  // namespace

void x11_fatal(const char* message)
{
    static const char prefix[] = "xzuv: fatal error: ";
    ssize_t written = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = write(STDERR_FILENO, message, strlen(message));
    (void)written;
    exit(1);
}

void x11_open_display(int argc, char** argv, const char* geometry)
{
    if (X11.display) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) x11_fatal("Cannot connect to X-Server.\n");

    // Asked first, so that Xlib has no missing extension of its own to complain about.
    int opcode, event, error;
    const bool has_shm = XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
    int screen = DefaultScreen(display);
    XVisualInfo colour_visual = {};
    int pixel_bytes = 0;
    if (DefaultDepth(display, screen) == 8) {
        if (!has_shm) x11_fatal("SHM-Extensions required.\n");
        int major = 0, minor = 0;
        Bool pixmaps = False;
        if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) x11_fatal("SHM-Extensions required.\n");
        if (!pixmaps) x11_fatal("SHM-Extensions with pixmap supported required.\n");
    } else {
        // A deeper screen: the 16 colours become pixel values of a true-colour visual.
        pixel_bytes = find_true_colour(display, screen, colour_visual);
        if (!pixel_bytes) x11_fatal("Color depth of 8 needed.\n");
        X11.visual = colour_visual.visual;
        X11.depth = colour_visual.depth;
        X11.share_memory = has_shm && XShmQueryExtension(display);
    }
    X11.display = display;

    XSetWindowAttributes attributes = {};
    attributes.bit_gravity = CenterGravity;
    attributes.event_mask =
        KeyPressMask | KeyReleaseMask | KeymapStateMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    attributes.cursor = XCreateFontCursor(display, TREK_CURSOR);
    unsigned long attribute_mask = CWBitGravity | CWEventMask | CWCursor;
    Visual* window_visual = CopyFromParent;
    int window_depth = CopyFromParent;
    if (X11.visual && X11.visual != DefaultVisual(display, screen)) {
        // A visual other than the screen's own needs a colormap and border of its own.
        X11.colormap = XCreateColormap(display, RootWindow(display, screen), X11.visual, AllocNone);
        attributes.colormap = X11.colormap;
        attributes.border_pixel = 0;
        attribute_mask |= CWColormap | CWBorderPixel;
        window_visual = X11.visual;
        window_depth = X11.depth;
    }

    XSizeHints hints = window_hints(display, screen, geometry);
    X11.window = XCreateWindow(display, RootWindow(display, screen), hints.x, hints.y, unsigned(hints.width),
                               unsigned(hints.height), WINDOW_BORDER, window_depth, InputOutput, window_visual,
                               attribute_mask, &attributes);

    unsigned long black = 0;
    if (X11.visual) {
        black = set_true_colours(colour_visual, pixel_bytes);
        FrameImage = ColourNumbers;
    } else {
        x11_alloc_colours();
        black = PixelBase;
        attach_shared_image(display);
        X11.pixmap = XShmCreatePixmap(display, X11.window, X11.shm.shmaddr, &X11.shm, FRAME_WIDTH, FRAME_HEIGHT, 8);
        FrameImage = reinterpret_cast<uint8_t*>(X11.shm.shmaddr);
    }
    X11.gc = XCreateGC(display, X11.window, 0, nullptr);
    XSetGraphicsExposures(display, X11.gc, False);
    // Margins around a picture smaller than the window are filled in colour 0, black.
    XSetForeground(display, X11.gc, black);

    char title[] = "ZUV-Emu";
    XSetStandardProperties(display, X11.window, title, title, None, argv, argc, &hints);
    // The old form of the size hints just set has no base size: the full form follows.
    XSetWMNormalHints(display, X11.window, &hints);
    char res_name[] = "ZUV", res_class[] = "ruzidu";
    XClassHint class_hint = {res_name, res_class};
    XSetClassHint(display, X11.window, &class_hint);
    XWMHints wm_hints = {};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(display, X11.window, &wm_hints);
    X11.wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, X11.window, &X11.wm_delete_window, 1);
    XMapWindow(display, X11.window);

    // A fresh segment is all zeros, which need not be black: start from colour 0.
    memset(FrameImage, PixelBase, FRAME_BYTES);
    x11_output_reset();
    x11_set_view(hints.width, hints.height);
}

void x11_alloc_colours()
{
    Display* display = X11.display;
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    unsigned long pixels[16];
    if (!XAllocColorCells(display, colormap, True, nullptr, 0, pixels, 16))
        x11_fatal("XAllocColorCells fails, can't allocate 16 continuous colors\n");
    for (int i = 0; i < 16; i++) {
        XColor colour = {};
        colour.pixel = pixels[i];
        colour.red = ColourTable[i].red;
        colour.green = ColourTable[i].green;
        colour.blue = ColourTable[i].blue;
        colour.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(display, colormap, &colour);
    }
    PixelBase = uint8_t(pixels[0]);
    PixelBase4 = PixelBase * 0x01010101u;
}

void x11_set_view(int width, int height)
{
    // The largest whole factor that fits, from twice the image's size on; a smaller
    // window shows the middle of the image at its own size.
    int scale = std::min({width / FRAME_WIDTH, height / FRAME_HEIGHT, SCALE_MAX});
    if (scale < 2) scale = 1;
    if (X11.display && !use_scale(scale)) scale = 1;
    ViewScale = scale;
    ViewSize = {width, height};
    ViewOffset.x = (FRAME_WIDTH * scale - width) / 2;
    ViewOffset.y = (FRAME_HEIGHT * scale - height) / 2;
    RedrawAll = 1;
}

void x11_update_window()
{
    if (!X11.display) return;
    const bool all = RedrawAll;
    RedrawAll = 0;
    // Between full redraws only the display window's rows change.
    const int first = all ? 0 : FRAME_BAND_TOP, count = all ? FRAME_HEIGHT : FRAME_BAND_ROWS;
    const int scale = ViewScale;
    const int width = FRAME_WIDTH * scale, height = FRAME_HEIGHT * scale;
    Drawable source = X11.pixmap;
    // The picture shown is made from the image: enlarged, or (at any factor) in a
    // true-colour visual's pixels.
    if (X11.scaled_factor) {
        if (X11.colour_image) {
            x11_colour_rows(FrameImage, reinterpret_cast<uint8_t*>(X11.colour_image->data),
                            size_t(X11.colour_image->bytes_per_line), scale, first, count);
            put_rows(width, height, first * scale, count * scale);
            if (all) fill_margins(width, height);
            XFlush(X11.display);
            return;
        }
        x11_scale_rows(FrameImage, reinterpret_cast<uint8_t*>(X11.scaled_shm.shmaddr), scale, first, count);
        source = X11.scaled_pixmap;
    }
    copy_rows(source, width, height, first * scale, count * scale);
    if (all) fill_margins(width, height);
    XFlush(X11.display);
}

void x11_draw_text(int x, int y, const char* text)
{
    if (!FrameImage) return;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* p = start;
    for (; *p; p++, x += 8) {
        if (x > TEXT_MAX_X || y > TEXT_MAX_Y || x < 0 || y < 0) {
            fputs("Give correct coordinates\n", stdout);
            break;
        }
        const uint8_t* glyph = frame_text_glyph(*p);
        for (int r = 0; r < 8; r++) {
            uint8_t* row = FrameImage + (y + r) * FRAME_WIDTH + x;
            for (int k = 0; k < 8; k++) row[k] = uint8_t(PixelBase + ((glyph[r] >> (7 - k)) & 1));
        }
    }
    if (p == start) return;  // nothing drawn
    x11_output_forget_rows(y, 8);
    RedrawAll = 1;
}

void x11_close_display()
{
    Display* display = X11.display;
    if (!display) return;
    XUnmapWindow(display, X11.window);
    XFreeGC(display, X11.gc);
    free_scaled_image();
    if (X11.pixmap) XFreePixmap(display, X11.pixmap);
    if (X11.shm_attached) XShmDetach(display, &X11.shm);
    if (X11.shm.shmaddr) shmdt(X11.shm.shmaddr);
    XDestroyWindow(display, X11.window);
    if (X11.colormap) XFreeColormap(display, X11.colormap);
    XCloseDisplay(display);
    X11 = {};
    FrameImage = nullptr;
}
