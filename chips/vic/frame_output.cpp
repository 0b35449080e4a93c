// The end-of-frame work shared by the front ends: status message, border colour, the
// per-frame tasks of the other chips, the drive indicator, frame skipping and pacing.
#include "chips/vic/frame_output.h"

#include <cstdio>
#include <cstring>

#include "chips/cia/cia.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "host/gamepad.h"
#include "host/interval_timer.h"

int SyncSpeed = 0;
int EmulateRatio = 1;
int UpdateRatio = 1;
int EmulateCountdown = 1;
int UpdateCountdown = 1;
int LastBorderSent = -1;
char StatusMessage[STATUS_MESSAGE_MAX + 1];
int StatusFrames = 0;
DriveLedState DriveLed;
void (*RetraceHook)() = frame_retrace_nothing;

namespace {

void draw_status_message()
{
    if (StatusFrames == 0) return;
    if (--StatusFrames == 0) {
        // The last drawing erases the text.
        size_t length = strlen(StatusMessage);
        memset(StatusMessage, ' ', length);
    }
    if (StatusMessage[0]) Front->draw_text(0, 0, StatusMessage);
}

void drive_indicator()
{
    if (DriveLed.led_countdown != 0) {
        if (--DriveLed.led_countdown == 0) {
            DriveLed.led_countdown = DriveLed.led_period;
            DriveLed.led_lit = !DriveLed.led_lit;
            if (DriveLed.led_period == 0) return;
        }
    } else if (!DriveLed.redraw) {
        return;
    }
    DriveLed.redraw = false;
    Front->draw_led(DriveLed.led_lit);
}

}  // namespace

bool end_of_frame()
{
    // The frame's input, hooks and typing may change what a program waits for.
    cpu_forget_wait_loop();
    draw_status_message();
    if (Front->set_border_colour && Vic.regs[0x20] != LastBorderSent) {
        LastBorderSent = Vic.regs[0x20];
        Front->set_border_colour(LastBorderSent);
    }

    RetraceHook();
    scheduler_rebase();
    cia_end_of_frame();
    Sound->end_of_frame();
    Front->frame_input();
    gamepad_frame(OtherJoystick);
    Hooks.frame_tasks();
    drive_indicator();

    // One frame in EmulateRatio is drawn; every UpdateRatio drawn frames the picture
    // is shown and the emulation waits until as many frame periods have passed since
    // the previous paced point (so -r n runs n frames a period).
    if (--EmulateCountdown > 0) return false;
    EmulateCountdown = EmulateRatio;
    if (--UpdateCountdown > 0) return true;
    UpdateCountdown = UpdateRatio;
    if (Front->update_window) Front->update_window();
    if (SyncSpeed != 0) interval_timer_wait(UpdateRatio, SyncSpeed);
    return true;
}

void frame_output_reset()
{
    EmulateCountdown = 1;
    UpdateCountdown = 1;
    // A message or a lit indicator still on the screen is erased at the next frame end
    // rather than left standing.
    if (StatusFrames > 0)
        StatusFrames = 1;
    else
        StatusMessage[0] = 0;
    if (DriveLed.led_countdown != 0 || DriveLed.led_lit) led_off();
}

const uint8_t* frame_text_glyph(unsigned char ch)
{
    // Capitals and @[\]^_ are screen codes 0-31; lower case lies in the second set.
    int code = ch >= 'A' && ch <= '_' ? ch - 64 : ch;
    return CharacterRom + code * 8 + (code >= 97 && code <= 127 ? 160 * 8 : 0);
}

const char* const DriveIndicatorShape[8] = {
    "  kkkk  ", " kffffk ", "kffffffk", "kffffffk", "kffffffk", "kffffffk", " kffffk ", "  kkkk  ",
};

void show_status_message(const char* text, int frames)
{
    strncpy(StatusMessage, text, STATUS_MESSAGE_MAX);
    StatusMessage[STATUS_MESSAGE_MAX] = 0;
    StatusFrames = frames;
}

void led_blink()
{
    DriveLed.led_lit = true;
    DriveLed.led_period = 50;
    DriveLed.led_countdown = 50;
}

void led_off()
{
    DriveLed.led_countdown = 0;
    DriveLed.led_lit = false;
    DriveLed.redraw = true;
}

void led_on()
{
    DriveLed.led_countdown = 0;
    DriveLed.led_lit = true;
    DriveLed.redraw = true;
}

void frame_retrace_nothing() {}

void frame_output_report()
{
    printf("  Updates: %d\tRefreshes: %d\tSyncSpeed: %d\n", EmulateRatio, UpdateRatio, SyncSpeed);
}
