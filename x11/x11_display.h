// The X11 window of xzuv: display connection, its colours (16 colour cells on an 8-bit
// screen, 16 pixel values of a true-colour visual on a deeper one), the image the frame
// output writes, window updates, text drawing and shut-down.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

constexpr int FRAME_WIDTH = 328;
constexpr int FRAME_HEIGHT = 264;
constexpr int FRAME_BYTES = FRAME_WIDTH * FRAME_HEIGHT;  // 86592
// Image row 0 shows raster line 19; the display window (lines 51-250) is rows 32-231.
constexpr int FRAME_FIRST_LINE = 19;
constexpr int FRAME_BAND_TOP = 32;
constexpr int FRAME_BAND_ROWS = 200;

struct X11State {
    Display* display;  // null while closed
    Window window;
    Pixmap pixmap;
    GC gc;
    XShmSegmentInfo shm;
    Atom wm_delete_window;
    bool shm_attached;
    // The enlarged picture shown in a window at least twice the image's size: its
    // own shared-memory pixmap, made for the factor in use (none at factor 1).
    Pixmap scaled_pixmap;
    XShmSegmentInfo scaled_shm;
    bool scaled_attached;
    int scaled_factor;  // the factor scaled_pixmap or colour_image was made for, 0: none
    // A true-colour visual: the image holds colour numbers, and the rows sent become the
    // visual's pixel values in colour_image, at the factor in use; it lies in scaled_shm
    // when the server shares memory (XShmPutImage), else in the process (XPutImage).
    Visual* visual;  // null on an 8-bit screen
    int depth;
    Colormap colormap;  // made for a visual other than the screen's own, else 0
    bool share_memory;
    XImage* colour_image;
};

struct X11Colour {
    uint16_t red, green, blue;
};

extern X11State X11;
extern const X11Colour ColourTable[16];
extern uint8_t* FrameImage;   // FRAME_BYTES of X pixel values (colour numbers on a true-colour visual)
extern uint8_t PixelBase;     // pixel value of colour 0; colour i is PixelBase + i (0 on a true-colour visual)
extern uint32_t PixelBase4;   // PixelBase in each of the four bytes
extern uint8_t RedrawAll;     // the next update copies the whole visible image
struct ViewOffsetXY {
    int x, y;
};
// Column and row at the window's top-left corner of the picture shown (the image, or
// the enlarged image at ViewScale > 1); negative where the window is larger and the
// picture sits centred in a black margin.
extern ViewOffsetXY ViewOffset;
extern int ViewScale;          // 1, or the whole factor 2 to SCALE_MAX the picture is shown at
struct ViewSizeWH {
    int width, height;
};
extern ViewSizeWH ViewSize;  // the window's size

void x11_open_display(int argc, char** argv, const char* geometry);
void x11_alloc_colours();
void x11_set_view(int width, int height);
void x11_update_window();
void x11_draw_text(int x, int y, const char* text);
void x11_close_display();
[[noreturn]] void x11_fatal(const char* message);

