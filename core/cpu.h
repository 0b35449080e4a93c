// The 6510 interpreter: one whole instruction at a time, exact base cycle counts.
#pragma once

#include <cstdint>

// N, Z and C are not kept in `status`: Z is "low byte of result is 0", C is bit 8 of
// result (its second byte), N is bit 7 of sign. cpu_status_byte assembles P on demand.
struct Cpu6510 {
    uint16_t pc;
    uint8_t a, x, y, sp;
    uint8_t status;   // I ($04), D ($08), B ($10), bit 5 ($20), V ($40)
    uint32_t result;  // bits 0-7 decide Z, bits 8-15 hold C (0 or 1)
    uint8_t sign;     // bit 7 is N
    uint32_t cycles;  // absolute cycle counter; an instruction adds its cycles after its accesses
    uint32_t opword;  // opcode in bits 0-7, operand bytes in bits 8-23
};

extern Cpu6510 Cpu;

// The stops the run loop makes between instructions besides the scheduler's actions.
// Raising one forces the action check (next_action_cycle := 0), so the loop pays
// nothing for them.
struct CpuEventState {
    bool pending;
    bool stop;
    void (*boundary_task)();  // runs once at the next instruction boundary (null: none)
};
extern CpuEventState CpuEvents;

constexpr int WAIT_LOOP_LENGTH = 8;  // instructions, the closing branch included

// The wait loop the processor was last left in by a skip. Timed actions that touch
// nothing the loop reads (a raster line drawn, a timer counted) leave it repeating, so
// after them the interpreter goes on to the next action at once. What could change
// what it reads (the frame's input, a key set, the monitor) forgets it; an action that
// moves the processor (an interrupt taken, a reset) leaves the registers other than
// the loop had them, which the resumption checks.
struct WaitLoopState {
    bool active;
    int at;          // the instruction the processor was left at the end of
    uint32_t round;  // cycles
    // The processor after each instruction; cycles counted from the round's start.
    Cpu6510 after[WAIT_LOOP_LENGTH];
    const uint8_t* map;
    // The one read that records something besides its value (a keyboard scan): its
    // instruction (-1: none), address and what it records.
    int noted;
    uint32_t noted_address;
    void (*note)(uint32_t address, uint32_t first, uint32_t period, uint32_t count);
};
extern WaitLoopState CpuWaitLoop;
// Set while a wait loop's round is run, so that its own closing branch does not start
// another.
extern bool CpuInWaitLoopRound;

// Set while the interpreter runs a chip's register handler, in the middle of an
// instruction: interrupt requests made then wait until the instruction has finished.
extern bool CpuInAccess;

constexpr uint8_t FLAG_C = 0x01, FLAG_Z = 0x02, FLAG_I = 0x04, FLAG_D = 0x08, FLAG_B = 0x10,
                  FLAG_5 = 0x20, FLAG_V = 0x40, FLAG_N = 0x80;

// Runs until the emulated program executes the trap $02 $00 (in the standard mode), or
// a stop is asked for.
void cpu_run();
// Makes cpu_run return after the current instruction (trap 0).
void cpu_stop();
// Runs `task` once after the current instruction, at an instruction boundary outside
// every action (a snapshot).
void cpu_at_next_boundary(void (*task)());
// From a signal handler: the run loop looks at the quit signal after the current
// instruction (see quit_signal_pending).
void cpu_stop_from_signal();

// Something outside the processor may have changed what a wait loop reads (the keys,
// the joysticks, memory): the next action does not resume the loop the interpreter is
// skipping through. Called at every frame end (the front end's input), by the key
// matrix operations and by the monitor; whatever else changes the joysticks or memory
// during a run calls it too.
void cpu_forget_wait_loop();

uint8_t cpu_status_byte();
void cpu_set_status(uint8_t value);

// Push and pull on the stack page, straight in RAM.
void cpu_push(uint8_t value);
uint8_t cpu_pull();

// Interrupt check after CLI, PLP and RTI: enter a pending IRQ now.
void cpu_check_irq();

// The processor's behaviour, chosen once at start-up: the standard interpreter above, or
// the hardware-exact processor (core/cpu_exact.h). Nothing in either loop asks which.
struct CpuBehaviour {
    void (*run)();          // the loop of cpu_run
    void (*irq_request)();  // what an enabled IRQ source firing does (irq_request)
    void (*nmi_request)();  // what an NMI does (nmi_request)
    void (*reset)();        // the processor's part of the machine reset
};
extern CpuBehaviour CpuMode;

// The standard processor (the start-up default); memory_build installs its port.
void cpu_select_standard();
