#include "host/interval_timer.h"

#include <sys/time.h>

#include <csignal>
#include <cstdio>

#include "chips/vic/frame_output.h"

namespace {

bool TimerRunning = false;
constexpr long SHORTEST_PERIOD = 100;  // microseconds: -v 20000

void tick_handler(int) { TickCount = TickCount + 1; }

}  // namespace

void interval_timer_start()
{
    if (SyncSpeed == 0) return;
    // The handler goes in before the timer starts: an alarm without it ends the process.
    struct sigaction action = {};
    action.sa_handler = tick_handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGALRM, &action, nullptr) != 0) {
        fputs("Can't set signal\n", stdout);
        return;
    }
    // Ticks far shorter than a frame take no part in the pacing, but a flood of them
    // would leave no time for the emulation (and a zero period stops the timer).
    long period = 2000000L / SyncSpeed;
    if (period < SHORTEST_PERIOD) period = SHORTEST_PERIOD;
    struct itimerval timer = {};
    timer.it_interval.tv_sec = period / 1000000;
    timer.it_interval.tv_usec = period % 1000000;
    timer.it_value = timer.it_interval;
    if (setitimer(ITIMER_REAL, &timer, nullptr) != 0) {
        fputs("Can't set itimer\n", stdout);
        return;
    }
    TimerRunning = true;
}

bool interval_timer_running() { return TimerRunning; }

void interval_timer_wait(int ticks)
{
    // Block the tick, test, and sleep with it unblocked in one step, so a tick that
    // arrives between the test and the sleep wakes the sleep instead of being lost.
    sigset_t alarm, previous;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, &previous);
    sigset_t waiting = previous;
    sigdelset(&waiting, SIGALRM);
    while (TickCount < ticks) sigsuspend(&waiting);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
