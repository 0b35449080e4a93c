// Test programs that report through RAM (tests/roms/exact.inc), run on the real
// interpreter in this process in either mode: in the hardware-exact mode trap 0 halts
// and $2B is an opcode like others, so neither can end a test there.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/machine_wiring.h"

struct RamReport {
    uint8_t result;               // 'P' passed, 'F' failed, 0 still running when its time was up
    uint16_t at;                  // the failed check's address
    std::array<uint8_t, 8> info;  // what the failed check measured and expected
    int resets;                   // machine resets the watch made of a halted processor
    bool halt_moved;              // a halted processor went on fetching
};

// The program's ROM image as the machine's ROMs, the Kernel traps patched into it; the
// mode selected (the exact SID without sound output); RAM $0200-$03FF cleared and
// whether the mode is exact put into it; reset and run until the program reports or
// `periods` looks, 1000 cycles apart, have passed. With `reset_halts` a processor that
// stays halted for two frames is reset, as a user's reset key would. After it the
// machine is still in the mode: test_machine_init goes back to the standard one.
RamReport run_ram_report(const std::string& stem, MachineMode mode, long periods, bool reset_halts = false);

std::string describe(const RamReport& r);
