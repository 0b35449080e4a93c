// Placeholder until the frame output lands: per-frame tasks without drawing or pacing.
#include "chips/vic/frame_output.h"

#include "app/frontend.h"
#include "chips/cia/cia.h"
#include "chips/sid/sid_backend.h"
#include "core/scheduler.h"

int SyncSpeed = 0;
int EmulateRatio = 1;
int UpdateRatio = 1;
volatile sig_atomic_t TickCount = 0;

bool end_of_frame()
{
    scheduler_rebase();
    cia_tod_tick(Cia1);
    cia_tod_tick(Cia2);
    Sound->end_of_frame();
    Front->frame_input();
    return false;
}

void frame_output_reset() {}
void show_status_message(const char*, int) {}
void led_blink() {}
void led_off() {}
void led_on() {}
void frame_output_report() {}
