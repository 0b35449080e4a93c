// A machine without interpreter for the VIC tests: a front end that records every row
// and call, and helpers that run the scheduler's actions line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/frontend.h"

struct RecordedRow {
    bool emitted = false;
    bool picture = false;  // emit_picture_line rather than emit_border_line
    uint8_t border = 0;
    RowZone zone = RowZone::Band;
    uint8_t pixels[320] = {};
};

struct Recording {
    RecordedRow rows[312];
    int rewinds = 0;
    int frame_inputs = 0;
    int updates = 0;
    std::vector<int> border_colours;     // set_border_colour arguments
    std::vector<std::string> texts;      // draw_text texts
    std::vector<int> leds;               // draw_led arguments, with the frame_input count
    std::vector<int> led_frames;
    void clear_rows();
};

extern Recording Rec;
extern const FrontEnd RecordingFront;

// test_machine_init with the recording front end.
void vic_machine_init();

// Runs every due action up to and including the next VIC line action, the processor
// idling in between; returns the cycles the line action added to the counter.
uint32_t run_line();
// Runs lines until the next line action is that of `line`.
void run_until_line(int line);
// Runs until the start of the next frame that is drawn (its line 0 comes next);
// recorded rows are cleared.
void run_to_drawn_frame();
// Runs one whole frame (312 line actions) from line 0; returns the cycles stolen.
uint32_t run_frame();
