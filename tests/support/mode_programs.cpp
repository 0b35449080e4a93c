#include "mode_programs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "app/machine.h"
#include "app/machine_wiring.h"
#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

constexpr uint16_t TEST_MODE = 0x03F0, TEST_RESULT = 0x03F1, TEST_AT = 0x03F2, TEST_INFO = 0x03F4;
constexpr uint32_t HALT_WAIT = 2 * 19656;  // a halted machine is reset after two frames

struct Watch {
    long periods_left;
    bool reset_halts;
    uint32_t halted_since;
    uint16_t halted_pc;
    int resets;
    bool halt_moved;
};
Watch W;

void watch_action();

void watch_again()
{
    MonitorAction = watch_action;
    MonitorActionCycle = Cpu.cycles + MODE_PROGRAM_PERIOD;
    scheduler_recompute();
}

// Every period: stops the run when the program has reported or its time is up; resets a
// processor that has stayed halted for two frames.
void watch_action()
{
    if (Ram[TEST_RESULT] != 0 || --W.periods_left <= 0) return cpu_stop();
    if (W.reset_halts && cpu_exact_selected() && CpuExact.halted) {
        if (W.halted_since == CYCLE_IDLE) {
            W.halted_since = Cpu.cycles;
            W.halted_pc = Cpu.pc;
        } else if (Cpu.pc != W.halted_pc) {
            W.halt_moved = true;
        } else if (Cpu.cycles - W.halted_since >= HALT_WAIT) {
            W.halted_since = CYCLE_IDLE;
            W.resets++;
            machine_reset();  // the monitor's slot with it
        }
    }
    watch_again();
}

}  // namespace

ModeOutcome run_mode_program(const ModeProgram& program)
{
    // Nothing of an earlier test's machine is kept (the reset leaves some of it).
    machine_install(machine_clean());
    test_machine_init();
    std::string image = read_file(test_rom(program.stem));
    EXPECT_EQ(image.size(), 20480u) << program.stem;
    if (image.size() < 20480) return {};
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    kernel_patch_traps();
    if (program.exact) machine_select_exact();
    memset(Ram + 0x200, 0, 0x200);
    Ram[TEST_MODE] = program.exact;
    machine_reset();
    if (program.inputs) program.inputs();
    W = {program.periods, program.reset_halts, CYCLE_IDLE, 0, 0, false};
    watch_again();
    cpu_run();
    // The standard mode's trap 0 ends the run with the monitor's slot still set.
    MonitorActionCycle = CYCLE_IDLE;
    MonitorAction = nullptr;
    ModeOutcome out{Ram[TEST_RESULT], uint16_t(Ram[TEST_AT] | Ram[TEST_AT + 1] << 8), {}, W.resets, W.halt_moved};
    memcpy(out.info.data(), Ram + TEST_INFO, out.info.size());
    return out;
}

std::string describe(const ModeOutcome& o)
{
    char text[128];
    snprintf(text, sizeof text, "result $%02X, failed at $%04X, info %02X %02X %02X %02X %02X %02X %02X %02X",
             o.result, o.at, o.info[0], o.info[1], o.info[2], o.info[3], o.info[4], o.info[5], o.info[6],
             o.info[7]);
    return text;
}

std::string mode_name(bool exact) { return exact ? "Exact" : "Standard"; }
