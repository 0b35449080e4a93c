// Frame output and pacing: the end-of-frame work common to all front ends, status
// messages, the drive indicator, frame skipping and the wait on the interval timer.
#pragma once

#include <csignal>

extern int SyncSpeed;     // -v: percent of real speed, 0 = unpaced
extern int EmulateRatio;  // -r: one frame in EmulateRatio is drawn
extern int UpdateRatio;   // -u: every UpdateRatio drawn frames the picture is shown and paced
extern volatile sig_atomic_t TickCount;

// Called by the line sequencing at the end of line 311; returns whether the next frame is drawn.
bool end_of_frame();
void frame_output_reset();

void show_status_message(const char* text, int frames);
void led_blink();
void led_off();
void led_on();

// The monitor's line "  Updates: %d\tRefreshes: %d\tSyncSpeed: %d\n".
void frame_output_report();
