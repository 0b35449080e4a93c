// The host interval timer that paces the emulation: one tick per 2000000 / SyncSpeed
// microseconds, counted in TickCount by the SIGALRM handler.
#pragma once

// Starts the timer when SyncSpeed is not 0; prints "Can't set itimer\n" or
// "Can't set signal\n" on failure and leaves the emulation unpaced.
void interval_timer_start();
bool interval_timer_running();
// Sleeps until TickCount reaches `ticks`, without losing a tick that arrives meanwhile.
void interval_timer_wait(int ticks);
