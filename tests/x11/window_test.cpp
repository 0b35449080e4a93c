// The window of the real xzuv on a real (virtual) X server: its properties, colours,
// geometry, close request and the fatal start-up errors.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

#include "x11_harness.h"

namespace {

// Sends the message a window manager sends when the user closes a window: a ClientMessage of type
// WM_PROTOCOLS carrying WM_DELETE_WINDOW in its first data word. With an empty event mask,
// XSendEvent delivers it to the client that created the window, here xzuv. XFlush sends it at
// once, because the test makes no further request on this connection before it waits for the
// process to end.
void send_close_request(XClient& client, Window window)
{
    Display* display = client.display();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

// Checks the name and class the window announces, its default size and border, the size hints that
// let a window manager resize it only in whole steps of the image, the one protocol it takes part
// in, and that the 16 colours can be found in the colour map. Finally a close request must end
// xzuv with status 0.
TEST(X11Window, PropertiesColoursAndCloseRequest)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"));
    ASSERT_NE(x.window, 0u) << x.xzuv->err();
    Display* display = x.client.display();
    Window window = x.window;

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &name));
    EXPECT_STREQ(name, "ZUV-Emu");
    XFree(name);
    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(display, window, &hint));
    EXPECT_STREQ(hint.res_name, "ZUV");
    EXPECT_STREQ(hint.res_class, "ruzidu");
    XFree(hint.res_name);
    XFree(hint.res_class);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 328);
    EXPECT_EQ(attributes.height, 264);
    EXPECT_EQ(attributes.border_width, 3);
    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    // Resizable in steps of the image's size, up to eight times it.
    const long flags = PSize | PMaxSize | PBaseSize | PResizeInc;
    // Only these four flags are required; others, such as USPosition, may be set as well.
    EXPECT_EQ(hints.flags & flags, flags);
    EXPECT_EQ(hints.max_width, 8 * 328);
    EXPECT_EQ(hints.max_height, 8 * 264);
    EXPECT_EQ(hints.base_width, 328);
    EXPECT_EQ(hints.base_height, 264);
    EXPECT_EQ(hints.width_inc, 328);
    EXPECT_EQ(hints.height_inc, 264);

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(display, window, &protocols, &count));
    // WM_DELETE_WINDOW must be the only protocol announced, not just one of several.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(display, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    // The 16 colours sit in consecutive cells.
    EXPECT_GE(x.client.find_colour_cells(), 0);

    // Status 0 means the program exited by itself after the request; Child::running reports -1 for
    // a process ended by a signal.
    send_close_request(x.client, window);
    ASSERT_TRUE(x.xzuv->wait(10));
    EXPECT_EQ(x.xzuv->status(), 0) << x.xzuv->err();
}

// The expected positions assume a 640 x 480 screen. For example, -0-0 puts the 328 x 264 window's
// right and bottom edges on the screen's, at x 640 - 328 = 312 and y 480 - 264 = 216.
TEST(X11Window, GeometryPlacesTheWindow)
{
    struct Case {
        const char* geometry;
        int x, y, width, height;
        bool replaced;  // a size out of range gives way to the default
    };
    // Any width and height from 1 up to eight times the image's size (2624 x 2112) is kept, even
    // one that is not a multiple of it, such as 329. One pixel more in either dimension, or a zero
    // in either, falls back to 328 x 264, and the given position still applies.
    const Case cases[] = {
        {"+10+20", 10, 20, 328, 264, false},
        {"-0-0", 640 - 328, 480 - 264, 328, 264, false},
        {"300x250-5+7", 640 - 300 - 5, 7, 300, 250, false},
        {"329x264+10+20", 10, 20, 329, 264, false},
        {"656x528+10+20", 10, 20, 656, 528, false},
        {"2624x2112+0+0", 0, 0, 2624, 2112, false},
        // An empty window or one larger than eight times the image: the default size.
        {"0x0+10+20", 10, 20, 328, 264, true},
        {"0x100+10+20", 10, 20, 328, 264, true},
        {"2625x264+10+20", 10, 20, 328, 264, true},
        {"328x2113+10+20", 10, 20, 328, 264, true},
        {"99999999x99999999-0-0", 640 - 328, 480 - 264, 328, 264, true},
    };
    Xvfb server;
    for (const Case& c : cases) {
        XzuvWindow x(server.display_name(), test_rom("x11_screen"), {"-g", c.geometry});
        ASSERT_NE(x.window, 0u) << c.geometry << ": " << x.xzuv->err();
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(x.client.display(), x.window, &attributes));
        EXPECT_EQ(attributes.x, c.x) << c.geometry;
        EXPECT_EQ(attributes.y, c.y) << c.geometry;
        EXPECT_EQ(attributes.width, c.width) << c.geometry;
        EXPECT_EQ(attributes.height, c.height) << c.geometry;
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(x.client.display(), x.window, &hints, &supplied));
        // Every geometry here gives a position, so every case must mark it as user-chosen.
        EXPECT_TRUE(hints.flags & USPosition) << c.geometry;
        // A geometry containing 'x' gives a size. USSize must be set only when that size was kept,
        // not when it was replaced by the default.
        bool sized = std::string(c.geometry).find('x') != std::string::npos;
        EXPECT_EQ(bool(hints.flags & USSize), sized && !c.replaced) << c.geometry;
        // The out-of-range notice on stdout must appear exactly in the replaced cases and in no
        // others.
        EXPECT_EQ(x.xzuv->out().find("out of range, using 328x264") != std::string::npos, c.replaced)
            << c.geometry << ": " << x.xzuv->out();
    }
}

// Each case must end xzuv with status 1, exactly the given line on stderr and nothing on stdout.
TEST(X11Window, FatalStartErrors)
{
    struct Case {
        const char* what;
        int depth;
        std::vector<std::string> server_arguments;
        bool no_server;
        const char* message;
    };
    const Case cases[] = {
        {"no server", 8, {}, true, "Cannot connect to X-Server.\n"},
        // The 8-bit screen shows the picture from shared memory alone; a deeper one
        // goes without (X11PictureOnServer).
        {"no MIT-SHM", 8, {"-extension", "MIT-SHM"}, false, "SHM-Extensions required.\n"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Xvfb> server;
        // With no server, DISPLAY is set to an empty value, so xzuv cannot connect.
        std::string display = "";
        if (!c.no_server) {
            // Xvfb's "-extension MIT-SHM" argument disables that extension on an 8-bit server.
            server = std::make_unique<Xvfb>(c.depth, c.server_arguments);
            display = server->display_name();
        }
        TempDir dir;
        auto xzuv = start_xzuv(dir, display, test_rom("x11_screen"), {});
        ASSERT_TRUE(xzuv->wait(20)) << c.what;
        EXPECT_EQ(xzuv->status(), 1) << c.what;
        EXPECT_EQ(xzuv->err(), std::string("xzuv: fatal error: ") + c.message) << c.what;
        EXPECT_EQ(xzuv->out(), "") << c.what;
    }
}
