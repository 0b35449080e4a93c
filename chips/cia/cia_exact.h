// The hardware-exact CIAs (ZUVEXACT=1): timers, interrupt control, serial register,
// time of day and ports as the real chips of the older revision behave, at every cycle.
// Chosen once at start-up by cia_select_exact, with the exact processor; they keep the
// register image and the fields of CiaState and add the record below.
//
// Time. Cycle numbers are the exact processor's bus cycles (core/cpu_exact.h). The
// chip's clock edge of cycle t comes before the processor's access in t, as a timed
// action at t does; a register written in cycle t acts from the edge of t + 1 on.
//
// Timers. Counting cycles, a timer shows its count, then one less at each edge; at the
// edge where it would go from 1 to 0 (or stands at 0) it underflows: it shows the latch
// again at once, and the next edge loads the latch once more instead of counting, so
// a latch of N gives N + 1 cycles per period (2 for latches 0 and 1). A control write
// with START starts the count two edges later (the edge after the write waits); with
// LOAD the edge after the write loads the latch, the next waits, the one after counts.
// A write that clears START lets a running timer count once more. A START written to a
// running timer changes nothing. One-shot: the underflow clears START and the timer
// stands with the latch. The latch's high byte written while the timer stands loads it;
// a latch byte written in an underflow's cycle reaches the counter with the second load.
// Timer B counting timer A's underflows ($41) counts in the edge of each underflow, with
// $61 only while CNT is high; counting CNT ($21, CRA $21) it counts CNT's rising edges.
// On this machine nothing drives CNT but the chip's own serial output.
//
// Interrupts. A source's flag can be read in the edge of its event (an underflow, the
// eighth bit of the serial register, the alarm); ICR bit 7 and the output (IRQ for CIA1,
// NMI for CIA2) follow CIA_LINE_DELAY edges later if the source is enabled then. Reading
// the ICR returns and clears the flags and bit 7 and releases the output: a flag read
// in its own edge comes without bit 7 and never reaches the output. A mask written with
// bit 7 enabling a source already flagged raises bit 7 and the output in the same
// delay; only the read clears them.
//
// PB6/PB7. CRA (CRB) bit 1 puts timer A's (B's) output on PB6 (PB7) in place of the
// port's latch and direction: with bit 2 clear a pulse, high in the underflow's cycle
// only; with bit 2 set a toggle, inverted at each underflow and set high when the timer
// starts. The lines reach the keyboard matrix like the others.
//
// Serial register. Output (CRA bit 6 set): a byte written to SDR is taken by the shift
// register at the next timer A underflow; every underflow moves CNT, falling with the
// next bit on SP (bit 7 first), rising to hand it over; after the eighth rising edge the
// SP flag comes, and a byte written meanwhile follows at once. Input: each rising edge of
// CNT from the user port takes SP in; after eight bits the byte is in SDR and the flag
// comes.
//
// Time of day. The 50 Hz of the mains reaches the TOD pin every 985248 / 50 cycles; the
// chip divides it by 5 (CRA bit 7 set) or 6 into tenths. Hours run 12, 1, ..., 11 with
// PM flipping from 11 to 12, as the chip counts; writing an hour of 12 flips PM, as the
// chip does. Writing the hours stops the clock and its divider, writing the tenths starts
// it. The alarm is compared at every tenth and at every write of the time or the alarm.
//
// Ports. The keyboard matrix connects port A's and port B's lines both ways: a line held
// low (by its port's output, by a joystick, or by a timer output) pulls low every line a
// pressed key joins it to, and through those every further one (ghost keys).
//
// Scheduler slots. A chip's timer A slot (CiaState.action_a) holds its next event: an
// underflow of a timer counting cycles, or the edge at which bit 7 follows the flags;
// the timer B slot (action_b) holds the next 50 Hz pulse. CiaState.timer_a and timer_b
// hold each timer's count: that of a standing timer, the count a timer counting cycles
// shows up to its `from`, or the current count of a timer counting events.
#pragma once

#include <cstdint>

#include "chips/cia/cia.h"

// The older revision raises ICR bit 7 and its output one cycle after the flag; the
// newer one in the flag's own cycle (0).
constexpr uint32_t CIA_LINE_DELAY = 1;

struct CiaTimerExact {
    uint32_t from;       // the first edge that counts; the edges before it wait or load
    uint32_t underflow;  // the next underflow while counting cycles, else CYCLE_IDLE
    uint32_t reloaded;   // the edge of the last underflow, CYCLE_IDLE before the first
    bool counting;       // started, in any input mode
    bool toggle;         // the toggle output for PB6/PB7
};

struct CiaExactState {
    CiaTimerExact timer[2];
    uint32_t line_check;  // the edge at which bit 7 and the output follow the flags (CYCLE_IDLE: none)
    uint8_t shift;        // the serial shift register
    uint8_t shift_edges;  // output: CNT edges left for its byte (0: idle); input: bits taken
    bool sdr_full;        // output: SDR holds a byte for the shift register
    bool cnt_out, sp_out; // CNT and SP as the output mode drives them
    bool cnt_in, sp_in;   // CNT and SP as the user port gives them
    uint8_t tod_pulses;   // 50 Hz pulses since the last tenth
    uint8_t tod_phase;    // which of the 25 pulse intervals comes next (TOD_PULSE_INTERVALS)
};

extern CiaExactState Cia1Exact, Cia2Exact;

// The exact CIAs in place of the standard ones: their register tables, their actions in
// the four CIA slots, their reset and per-frame task. After machine_wire.
void cia_select_exact();

// Every cycle value of the records above is lowered with the cycle counter.
void cia_exact_rebase(uint32_t amount);

// The user port's CNT and SP lines of CIA `number` (1 or 2) as a device there drives them, at
// the current cycle. Nothing of the machine does; 1 (pulled up) after a reset.
void cia_user_port_serial(int number, bool cnt, bool sp);
