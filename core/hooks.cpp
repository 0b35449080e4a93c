#include "core/hooks.h"

#include <csignal>
#include <cstdlib>

#include "core/cpu.h"

namespace {

void nothing() {}
void nothing_rebase(uint32_t) {}
bool no_bus(uint8_t) { return false; }
void no_disassembly(uint16_t) {}
[[noreturn]] void plain_exit(int status) { exit(status); }
FILE* no_rom(RomFile) { return nullptr; }

// The quit signal that arrived first; the run loop ends the program with it.
volatile sig_atomic_t QuitSignal = 0;

}  // namespace

MachineHooks Hooks = {
    .reset_devices = nothing,
    .rebase_devices = nothing_rebase,
    .frame_tasks = nothing,
    .bus_trap = no_bus,
    .monitor_request = nothing,
    .disassemble = no_disassembly,
    .quit = plain_exit,
    .restore_host = nothing,
    .open_rom = no_rom,
    .load_autoload = nothing,
};

void machine_quit(int status)
{
    Hooks.quit(status);
    exit(status);  // not reached: every quit exits
}

bool quit_signal_pending() { return QuitSignal != 0; }
int quit_signal_status() { return QuitSignal; }

void quit_signal_note(int signal_number)
{
    if (!QuitSignal) QuitSignal = signal_number;
    cpu_stop_from_signal();
}
