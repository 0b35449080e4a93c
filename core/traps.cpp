#include "core/traps.h"

#include <cstdio>

#include "core/cpu.h"
#include "core/hooks.h"
#include "core/memory.h"

namespace {

struct TrapPatch {
    uint16_t address;
    uint8_t number;
};

// The eight serial-bus entry points of the Kernel ROM, by trap number.
constexpr TrapPatch Patches[] = {
    {KERNEL_TALK, 1},     {KERNEL_TKSA, 2},   {KERNEL_UNTALK, 3},   {KERNEL_ACPTR, 4},
    {KERNEL_LISTEN, 5},   {KERNEL_SECOND, 6}, {KERNEL_UNLISTEN, 7}, {KERNEL_CIOUT, 8},
};

}  // namespace

void kernel_patch_traps()
{
    for (const TrapPatch& p : Patches) {
        RomSpace[p.address] = TRAP_OPCODE;
        RomSpace[p.address + 1] = p.number;
    }
}

int kernel_trap_number(uint16_t address)
{
    for (const TrapPatch& p : Patches)
        if (p.address == address) return p.number;
    return -1;
}

void kernel_status_or(uint8_t bits) { Ram[ZP_STATUS] |= bits; }

void trap_dispatch(uint8_t number)
{
    if (Hooks.bus_trap(number)) return;
    // PC stays on the trap: continuing from the monitor executes it again.
    printf("Illegal emulator trap %d at $%04X\n", number, Cpu.pc);
    fflush(stdout);
    Hooks.monitor_request();
}
