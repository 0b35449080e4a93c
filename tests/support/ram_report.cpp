#include "ram_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

constexpr uint16_t TEST_MODE = 0x03F0, TEST_RESULT = 0x03F1, TEST_AT = 0x03F2, TEST_INFO = 0x03F4;
constexpr uint32_t WATCH_PERIOD = 1000;    // cycles between two looks at the program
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
    MonitorActionCycle = Cpu.cycles + WATCH_PERIOD;
    scheduler_recompute();
}

// Every WATCH_PERIOD cycles: stops the run when the program has reported or its time is
// up; resets a processor that has stayed halted for two frames.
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

RamReport run_ram_report(const std::string& stem, MachineMode mode, long periods, bool reset_halts)
{
    test_machine_init();
    std::string image = read_file(test_rom(stem));
    EXPECT_EQ(image.size(), 20480u) << stem;
    if (image.size() < 20480) return {};
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    kernel_patch_traps();
    machine_select_mode(mode, nullptr);
    memset(Ram + 0x200, 0, 0x200);
    Ram[TEST_MODE] = mode.exact;
    machine_reset();
    W = {periods, reset_halts, CYCLE_IDLE, 0, 0, false};
    watch_again();
    cpu_run();
    // The standard mode's trap 0 ends the run with the monitor's slot still set.
    MonitorActionCycle = CYCLE_IDLE;
    MonitorAction = nullptr;
    RamReport out{Ram[TEST_RESULT], uint16_t(Ram[TEST_AT] | Ram[TEST_AT + 1] << 8), {}, W.resets, W.halt_moved};
    memcpy(out.info.data(), Ram + TEST_INFO, out.info.size());
    return out;
}

std::string describe(const RamReport& r)
{
    char text[128];
    snprintf(text, sizeof text, "result $%02X, failed at $%04X, info %02X %02X %02X %02X %02X %02X %02X %02X",
             r.result, r.at, r.info[0], r.info[1], r.info[2], r.info[3], r.info[4], r.info[5], r.info[6],
             r.info[7]);
    return text;
}
