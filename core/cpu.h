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

// A stop asked for by cpu_stop or a quit signal, for a loop that takes it itself: true
// while one waits. Taking it clears it and finds the scheduler's real next action again.
bool cpu_stop_pending();
void cpu_stop_taken();
