#include "host/interval_timer.h"

#include <time.h>

#include <cstdio>


PacingSchedule Pacing;

namespace {

bool TimerRunning = false;

// A frame of the real machine: 19656 cycles of 985248 per second. At speed s the
// period is 19656 × 10^11 / (985248 × s) nanoseconds, carried as an exact fraction.
constexpr int64_t FRAME_NANOSECONDS_AT_1_PERCENT = 19656LL * 100 * 1'000'000'000;
constexpr int64_t MACHINE_CLOCK = 985248;

int64_t period_denominator(int speed) { return MACHINE_CLOCK * speed; }

void schedule_from(int64_t now, int speed)
{
    Pacing.due = now;
    Pacing.remainder = 0;
    Pacing.speed = speed;
}

}  // namespace

int64_t interval_timer_now()
{
    struct timespec t;
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return -1;
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void interval_timer_start(int speed)
{
    TimerRunning = false;
    if (speed <= 0) return;
    int64_t now = interval_timer_now();
    if (now < 0) {
        fputs("Can't set itimer\n", stdout);
        return;
    }
    schedule_from(now, speed);
    TimerRunning = true;
}

bool interval_timer_running() { return TimerRunning; }

void interval_timer_restart()
{
    if (TimerRunning) schedule_from(interval_timer_now(), Pacing.speed);
}

int64_t interval_timer_schedule(int64_t now, int frames, int speed)
{
    // A speed changed since the schedule began starts it over at the new period.
    if (Pacing.speed != speed) schedule_from(now, speed);
    int64_t denominator = period_denominator(speed);
    // 128 bits: frames × the numerator outgrows 64 bits for long ratios at low speeds.
    __int128 total = __int128(frames) * FRAME_NANOSECONDS_AT_1_PERCENT + Pacing.remainder;
    Pacing.due += int64_t(total / denominator);
    Pacing.remainder = int64_t(total % denominator);
    // Late: the frames run on without waiting until they are back on schedule. Far
    // behind, the lost time is given up instead of being raced through.
    if (now - Pacing.due > PACING_RESET_LIMIT) schedule_from(now, speed);
    return Pacing.due;
}

void interval_timer_wait(int frames, int speed)
{
    if (!TimerRunning || frames <= 0 || speed <= 0) return;
    int64_t now = interval_timer_now();
    int64_t due = interval_timer_schedule(now, frames, speed);
    if (due <= now) return;
    struct timespec until = {time_t(due / 1'000'000'000), long(due % 1'000'000'000)};
    // An absolute sleep: a wake-up that comes late, or a signal that ends it early (the
    // emulation then looks at what the signal noted), does not move the next due time.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}
