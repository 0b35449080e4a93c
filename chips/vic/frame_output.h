// Frame output and pacing: the end-of-frame work common to all front ends, status
// messages, the drive indicator, frame skipping and the wait for the paced point.
#pragma once

#include <cstdint>

extern int SyncSpeed;     // -v: percent of real speed, 0 = unpaced
extern int EmulateRatio;  // -r: one frame in EmulateRatio is drawn
extern int UpdateRatio;   // -u: every UpdateRatio drawn frames the picture is shown and paced

// Frame counters: the next frame is drawn when EmulateCountdown runs out, the picture
// shown and paced when UpdateCountdown runs out.
extern int EmulateCountdown;
extern int UpdateCountdown;

// The $D020 colour last passed to a front end's set_border_colour; -1 passes it again
// at the next frame end.
extern int LastBorderSent;

// The status message on the top rows, and the frames it is still shown: a second for a
// hotkey's answer, three for a failure.
constexpr int STATUS_MESSAGE_MAX = 40;
constexpr int STATUS_FRAMES = 50;
constexpr int STATUS_FAILURE_FRAMES = 150;
extern char StatusMessage[STATUS_MESSAGE_MAX + 1];
extern int StatusFrames;

// The drive indicator.
struct DriveLedState {
    int led_countdown;  // frames to the next toggle, 0 = not blinking
    int led_period;     // frames per phase
    bool led_lit;
    bool redraw;  // led_on and led_off show their state once at the next frame end
};
extern DriveLedState DriveLed;

// Called at each frame end before the chips' per-frame tasks; the monitor's figures
// over the picture are drawn there (frame_retrace_nothing: none).
extern void (*RetraceHook)();
void frame_retrace_nothing();

// Called by the line sequencing at the end of line 311; returns whether the next frame is drawn.
bool end_of_frame();
void frame_output_reset();

void show_status_message(const char* text, int frames);
void led_blink();
void led_off();
void led_on();

// What the front ends draw: the Character ROM glyph (8 bytes, bit 7 leftmost) of a
// character of a status message or monitor figure, and the drive indicator's 8 x 8
// shape (' ' untouched, 'k' black, 'f' the fill colour).
const uint8_t* frame_text_glyph(unsigned char ch);
extern const char* const DriveIndicatorShape[8];

// The monitor's line "  Updates: %d\tRefreshes: %d\tSyncSpeed: %d\n".
void frame_output_report();
