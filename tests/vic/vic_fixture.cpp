/*
 * Makes the VIC testable without the interpreter: a front end that stores every row and call in
 * the global `Rec`, and runners that call the scheduler's actions directly while the processor
 * idles. `vic_machine_init` must run first; it clears the chip, resets the machine, empties `Rec`
 * and installs `RecordingFront`. `run_line` is the basic step. `run_until_line`,
 * `run_to_drawn_frame` and `run_frame` repeat it, reading `Vic.raster_line` and `Vic.line_phase`
 * between calls.
 */
#include "vic_fixture.h"

#include <cstring>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"
#include "test_support.h"

Recording Rec;

// Clears only the rows; counters and the recorded lists are kept.
void Recording::clear_rows()
{
    for (RecordedRow& r : rows) r = RecordedRow();
}

namespace {

// Leaves `pixels` as the last picture call on this line set them; `picture` false marks them as
// not current.
void record_border(int line, uint8_t border, RowZone zone)
{
    RecordedRow& r = Rec.rows[line];
    r.emitted = true;
    r.picture = false;
    r.border = border;
    r.zone = zone;
}

// Copies exactly 320 bytes, so `pixels` must hold at least that many.
void record_picture(int line, const uint8_t* pixels, uint8_t border, RowZone zone)
{
    RecordedRow& r = Rec.rows[line];
    r.emitted = true;
    r.picture = true;
    r.border = border;
    r.zone = zone;
    memcpy(r.pixels, pixels, 320);
}

void count_rewind() { Rec.rewinds++; }
void count_input() { Rec.frame_inputs++; }
void count_update() { Rec.updates++; }
void record_border_colour(int c) { Rec.border_colours.push_back(c); }
void record_text(int, int, const char* text) { Rec.texts.push_back(text); }
// `led_frames` runs parallel to `leds`: the `frame_input` count at each `draw_led` call.
void record_led(bool lit)
{
    Rec.leds.push_back(lit);
    Rec.led_frames.push_back(Rec.frame_inputs);
}

}  // namespace

// Starts from `NullFrontEnd`, so callbacks not set here keep its behaviour. It is built once, at
// static initialisation.
const FrontEnd RecordingFront = [] {
    FrontEnd front = NullFrontEnd;
    front.emit_border_line = record_border;
    front.emit_picture_line = record_picture;
    front.rewind_output = count_rewind;
    front.frame_input = count_input;
    front.update_window = count_update;
    front.set_border_colour = record_border_colour;
    front.draw_text = record_text;
    front.draw_led = record_led;
    return front;
}();

void vic_machine_init()
{
    // The VIC's registers survive a reset; every test starts from a cleared chip.
    memset(&Vic, 0, sizeof Vic);
    memset(Sprites, 0, sizeof Sprites);
    memset(ColourRam, 0, sizeof ColourRam);
    VicFetch = 13;
    VicFetchAdd = 2;
    EmulateRatio = 1;
    UpdateRatio = 1;
    SyncSpeed = 0;
    StatusFrames = 0;
    StatusMessage[0] = 0;
    DriveLed = {};
    test_machine_init();
    // `Rec` is emptied after the machine reset, and `Front` is switched last, so recording begins
    // with a clean slate.
    Rec = Recording();
    Front = &RecordingFront;
}

// An idle processor is jumped forward to the next due action. The signed difference keeps the
// comparison right across wraparound of the 32-bit cycle counter. `is_line` is decided before the
// call, because the action reschedules itself. The return value is the cycles the line action
// added, such as 43 on a bad line.
uint32_t run_line()
{
    for (;;) {
        uint32_t next = Scheduler.next_action_cycle;
        if (int32_t(Cpu.cycles - next) < 0) Cpu.cycles = next;
        bool is_line = Scheduler.next_action == vic_line_action && next == Vic.line_action_cycle;
        uint32_t before = Cpu.cycles;
        Scheduler.next_action();
        if (is_line) return Cpu.cycles - before;
    }
}

// Loops without end if `line` is never reached.
void run_until_line(int line)
{
    while (Vic.raster_line != line) run_line();
}

void run_to_drawn_frame()
{
    // Allows 20 frames of 312 lines, because frames can be skipped (the first after reset, or by
    // `EmulateRatio`) before one is drawn.
    for (int guard = 0; guard < 20 * 312; guard++) {
        if (Vic.raster_line == 0 && Vic.line_phase == phase_vblank) {
            Rec.clear_rows();
            return;
        }
        run_line();
    }
    FAIL() << "no drawn frame";
}

uint32_t run_frame()
{
    uint32_t stolen = 0;
    for (int i = 0; i < 312; i++) stolen += run_line();
    return stolen;
}
