// The interval timer that paces xzuv: its period for option -v; a program paced at a
// speed far beyond any use still runs.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <csignal>

#include "chips/vic/frame_output.h"
#include "host/interval_timer.h"
#include "x11_harness.h"

TEST(X11Timer, PeriodFollowsTheSpeed)
{
    struct Case {
        int speed;
        long seconds, microseconds;
    };
    const Case cases[] = {
        {100, 0, 20000}, {50, 0, 40000}, {200, 0, 10000}, {1, 2, 0},
        // Shorter periods than 100 microseconds would only flood the program.
        {20000, 0, 100}, {40000, 0, 100}, {2000000, 0, 100}, {3000000, 0, 100},
    };
    // The ticks wait while the periods are read, so that a microsecond period does not
    // flood the test with signals.
    sigset_t alarm, previous;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, &previous);
    for (const Case& c : cases) {
        SyncSpeed = c.speed;
        interval_timer_start();
        itimerval timer = {};
        getitimer(ITIMER_REAL, &timer);
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        EXPECT_TRUE(interval_timer_running()) << c.speed;
        EXPECT_EQ(timer.it_interval.tv_sec, c.seconds) << c.speed;
        EXPECT_EQ(timer.it_interval.tv_usec, c.microseconds) << c.speed;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    SyncSpeed = 0;
}

TEST(X11Timer, VeryHighSpeedLeavesTheProgramRunning)
{
    Xvfb server;
    XzuvWindow x(server.display_name(), test_rom("x11_screen"), {"-v", "2000000"});
    EXPECT_NE(x.window, 0u) << x.xzuv->err();
    sleep_seconds(0.3);
    EXPECT_TRUE(x.xzuv->running()) << "ended by signal " << x.xzuv->signal();
}
