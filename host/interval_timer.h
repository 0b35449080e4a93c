// Pacing on the host's monotonic clock. Every paced point has its due time: the
// schedule's start plus the frame periods run since, a frame period being the real
// machine's 19656 cycles at 985248 cycles per second, scaled by 100 / the speed in percent (-v). A late
// emulation runs on without waiting until it is back on schedule; one late by more
// than PACING_RESET_LIMIT (the monitor, a pause, a stopped process, a console switch)
// starts the schedule over instead of racing to catch up.
#pragma once

#include <cstdint>

constexpr int64_t PACING_RESET_LIMIT = 250'000'000;  // nanoseconds

struct PacingSchedule {
    int64_t due;        // due time of the last paced point, nanoseconds of CLOCK_MONOTONIC
    int64_t remainder;  // the due time's fraction of a nanosecond, in 1 / (985248 × speed)
    int speed;          // the speed in percent the schedule runs at
};
extern PacingSchedule Pacing;

// Starts the schedule at `speed` percent when that is above 0; prints "Can't set
// itimer\n" when the host has no monotonic clock and leaves the emulation unpaced.
void interval_timer_start(int speed);
bool interval_timer_running();
// Starts the schedule over at the present time (after the monitor has had the terminal).
void interval_timer_restart();
// A paced point `frames` frame periods (at `speed` percent) after the previous one:
// sleeps until it is due. Returns early when a signal arrives; the next paced point
// makes up for it.
void interval_timer_wait(int frames, int speed);

// The schedule's step at a paced point reached at `now`: the due time to sleep until
// (at or before `now` when the emulation is late).
int64_t interval_timer_schedule(int64_t now, int frames, int speed);
// Nanoseconds of CLOCK_MONOTONIC.
int64_t interval_timer_now();
