// Self-checking 6502 programs run on the real interpreter in this process, in the
// hardware-exact mode (processor and CIAs) or the standard one, each program checking
// the results of the mode it is told. The programs report through RAM (tests/roms/
// exact.inc): in the exact mode trap 0 halts, so it cannot end them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct ModeProgram {
    std::string stem;          // tests/roms/<stem>.rom
    bool exact = false;
    long periods = 1000;       // how long it may run, in MODE_PROGRAM_PERIOD cycles
    bool reset_halts = false;  // reset the machine when the processor has halted (the user's reset key)
    void (*inputs)() = nullptr;  // after the reset: keys and joysticks the program reads
};

struct ModeOutcome {
    uint8_t result;  // 'P' passed, 'F' failed, 0 no report in time
    uint16_t at;     // the address of the failed check
    std::array<uint8_t, 8> info;  // what the failed check measured and expected
    int resets;      // halts the harness reset
    bool halt_moved; // a halted processor went on fetching
};

constexpr uint32_t MODE_PROGRAM_PERIOD = 1000;  // cycles between two looks at the program

// The program's ROM image as the machine's ROMs, the Kernel traps patched into it; the
// mode selected; RAM $0200-$03FF cleared and the mode put into it; reset and run until
// the program reports or its periods have passed. The standard mode is selected again
// by the next test_machine_init.
ModeOutcome run_mode_program(const ModeProgram& program);

// "result $50, failed at $E012, info ...".
std::string describe(const ModeOutcome& outcome);
// "Exact" or "Standard", for test names.
std::string mode_name(bool exact);
