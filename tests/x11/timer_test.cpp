// Pacing of xzuv: a paced run takes the real machine's time; a program paced at a
// speed far beyond any use still runs.
#include <gtest/gtest.h>

#include <chrono>

#include "x11_harness.h"

TEST(X11Timer, PacedRunTakesTheRealMachinesTime)
{
    // 50 frames of a ROM that then ends: a second of the real machine at -v 100.
    Xvfb server;
    TempDir dir;
    auto start = std::chrono::steady_clock::now();
    auto xzuv = start_xzuv(dir, server.display_name(), test_rom("sid_frames"), {"-v", "100"});
    ASSERT_TRUE(xzuv->wait(30));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(xzuv->status(), 0) << xzuv->out() << xzuv->err();
    EXPECT_GE(elapsed, 48 * 0.019950);
}

TEST(X11Timer, VeryHighSpeedLeavesTheProgramRunning)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"), {"-v", "2000000"});
    EXPECT_NE(x.window, 0u) << x.xzuv->err();
    sleep_seconds(0.3);
    EXPECT_TRUE(x.xzuv->running()) << "ended by signal " << x.xzuv->signal();
}
