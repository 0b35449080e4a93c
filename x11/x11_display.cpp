#include "x11/x11_display.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "chips/vic/frame_output.h"
#include "x11/x11_output.h"

X11State X11 = {};
uint8_t* FrameImage = nullptr;
uint8_t PixelBase = 0;
uint32_t PixelBase4 = 0;
uint8_t RedrawAll = 1;
ViewOffsetXY ViewOffset = {0, 0};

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

// The window's geometry: the default size, or what option -g asks for.
XSizeHints window_hints(Display* display, int screen, const char* geometry)
{
    XSizeHints hints = {};
    hints.flags = PSize | PMaxSize;
    hints.x = hints.y = 0;
    hints.width = hints.max_width = hints.base_width = FRAME_WIDTH;
    hints.height = hints.max_height = hints.base_height = FRAME_HEIGHT;
    if (!geometry) return hints;

    unsigned width = unsigned(hints.width), height = unsigned(hints.height);
    int parsed = XParseGeometry(geometry, &hints.x, &hints.y, &width, &height);
    // The window shows at most the whole image and at least one pixel of it; any other
    // size (an empty window is a protocol error of the server) gives the default size.
    if ((parsed & (WidthValue | HeightValue)) &&
        (width < 1 || width > unsigned(FRAME_WIDTH) || height < 1 || height > unsigned(FRAME_HEIGHT))) {
        printf("Geometry '%s': size %ux%u out of range, using %dx%d\n", geometry, width, height, FRAME_WIDTH,
               FRAME_HEIGHT);
        fflush(stdout);
        width = unsigned(FRAME_WIDTH);
        height = unsigned(FRAME_HEIGHT);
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
void attach_shared_image(Display* display)
{
    // Only the owner (and the server, which checks the client's rights) may map it:
    // the picture is nobody else's business.
    int id = shmget(IPC_PRIVATE, FRAME_BYTES, IPC_CREAT | 0600);
    if (id == -1) x11_fatal("shmget failed.\n");
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) x11_fatal("shmget failed.\n");
    X11.shm.shmid = id;
    X11.shm.shmaddr = static_cast<char*>(address);
    X11.shm.readOnly = False;
    if (!XShmAttach(display, &X11.shm)) x11_fatal("XShmAttach failed.\n");
    X11.shm_attached = true;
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
    if (!XQueryExtension(display, "MIT-SHM", &opcode, &event, &error)) x11_fatal("SHM-Extensions required.\n");
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps)) x11_fatal("SHM-Extensions required.\n");
    if (!pixmaps) x11_fatal("SHM-Extensions with pixmap supported required.\n");

    int screen = DefaultScreen(display);
    if (DefaultDepth(display, screen) != 8) x11_fatal("Color depth of 8 needed.\n");
    X11.display = display;

    XSetWindowAttributes attributes = {};
    attributes.bit_gravity = CenterGravity;
    attributes.event_mask =
        KeyPressMask | KeyReleaseMask | KeymapStateMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    attributes.cursor = XCreateFontCursor(display, TREK_CURSOR);

    XSizeHints hints = window_hints(display, screen, geometry);
    X11.window = XCreateWindow(display, RootWindow(display, screen), hints.x, hints.y, unsigned(hints.width),
                               unsigned(hints.height), WINDOW_BORDER, CopyFromParent, InputOutput,
                               CopyFromParent, CWBitGravity | CWEventMask | CWCursor, &attributes);

    x11_alloc_colours();

    attach_shared_image(display);
    X11.pixmap = XShmCreatePixmap(display, X11.window, X11.shm.shmaddr, &X11.shm, FRAME_WIDTH, FRAME_HEIGHT, 8);
    X11.gc = XCreateGC(display, X11.window, 0, nullptr);
    XSetGraphicsExposures(display, X11.gc, False);

    char title[] = "ZUV-Emu";
    XSetStandardProperties(display, X11.window, title, title, None, argv, argc, &hints);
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

    FrameImage = reinterpret_cast<uint8_t*>(X11.shm.shmaddr);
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
    ViewOffset.x = (FRAME_WIDTH - width) / 2;
    ViewOffset.y = (FRAME_HEIGHT - height) / 2;
    RedrawAll = 1;
}

void x11_update_window()
{
    if (!X11.display) return;
    int width = FRAME_WIDTH - 2 * ViewOffset.x;
    if (RedrawAll) {
        RedrawAll = 0;
        XCopyArea(X11.display, X11.pixmap, X11.window, X11.gc, ViewOffset.x, ViewOffset.y, unsigned(width),
                  unsigned(FRAME_HEIGHT - 2 * ViewOffset.y), 0, 0);
    } else {
        // Between full redraws only the display window's rows change.
        XCopyArea(X11.display, X11.pixmap, X11.window, X11.gc, ViewOffset.x, FRAME_BAND_TOP, unsigned(width),
                  FRAME_BAND_ROWS, 0, FRAME_BAND_TOP - ViewOffset.y);
    }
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
    XFreePixmap(display, X11.pixmap);
    if (X11.shm_attached) XShmDetach(display, &X11.shm);
    shmdt(X11.shm.shmaddr);
    XDestroyWindow(display, X11.window);
    XCloseDisplay(display);
    X11 = {};
    FrameImage = nullptr;
}
