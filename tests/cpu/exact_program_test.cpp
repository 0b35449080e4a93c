// The self-checking programs of the hardware-exact processor (tests/roms/exact_*.s),
// run on the real interpreter in this process, in the exact mode and in the standard
// one, each program checking the results of the mode it is told: the exact mode must
// give the chip's behaviour, and choosing it must not leak into the standard mode.
// The programs report through RAM (exact.inc): in the exact mode trap 0 halts.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

constexpr uint16_t TEST_MODE = 0x03F0, TEST_RESULT = 0x03F1, TEST_AT = 0x03F2, TEST_INFO = 0x03F4;
constexpr uint32_t WATCH_PERIOD = 1000;       // cycles between two looks at the program
constexpr uint32_t HALT_WAIT = 2 * 19656;     // a halted machine is reset after two frames

struct Watch {
    long periods_left;
    bool reset_halts;      // reset the machine when the processor has halted (the user's reset key)
    uint32_t halted_since;
    uint16_t halted_pc;
    int resets;
    bool halt_moved;       // a halted processor went on fetching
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

struct Outcome {
    uint8_t result;
    uint16_t at;
    std::array<uint8_t, 8> info;
};

// The program's ROM image as the machine's ROMs, the Kernel traps patched into it; the
// mode selected; RAM $0200-$03FF cleared and the mode put into it; reset and run until
// the program reports or `periods` looks have passed.
Outcome run_program(const std::string& stem, bool exact, long periods, bool reset_halts = false)
{
    test_machine_init();
    std::string image = read_file(test_rom(stem));
    EXPECT_EQ(image.size(), 20480u) << stem;
    if (image.size() < 20480) return {};
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    kernel_patch_traps();
    if (exact) cpu_select_exact();
    memset(Ram + 0x200, 0, 0x200);
    Ram[TEST_MODE] = exact;
    machine_reset();
    W = {periods, reset_halts, CYCLE_IDLE, 0, 0, false};
    watch_again();
    cpu_run();
    // The standard mode's trap 0 ends the run with the monitor's slot still set.
    MonitorActionCycle = CYCLE_IDLE;
    MonitorAction = nullptr;
    Outcome out{Ram[TEST_RESULT], uint16_t(Ram[TEST_AT] | Ram[TEST_AT + 1] << 8), {}};
    memcpy(out.info.data(), Ram + TEST_INFO, out.info.size());
    return out;
}

std::string describe(const Outcome& o)
{
    char text[128];
    snprintf(text, sizeof text, "result $%02X, failed at $%04X, info %02X %02X %02X %02X %02X %02X %02X %02X",
             o.result, o.at, o.info[0], o.info[1], o.info[2], o.info[3], o.info[4], o.info[5], o.info[6],
             o.info[7]);
    return text;
}

std::string mode_name(bool exact) { return exact ? "Exact" : "Standard"; }

class ExactHalt : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { test_machine_init(); }  // the standard mode for the next test
};

TEST_P(ExactHalt, HaltsFreezeUntilAResetAndTrapsWorkAtTheirPatchAddresses)
{
    bool exact = GetParam();
    Outcome o = run_program("exact_halt", exact, 20000, true);
    EXPECT_EQ(o.result, 'P') << describe(o);
    EXPECT_FALSE(W.halt_moved);
    // The exact mode: the harness reset each of the twelve halts; the standard mode
    // resets by itself.
    EXPECT_EQ(W.resets, exact ? 12 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExactHalt, ::testing::Bool(),
                         [](const auto& info) { return mode_name(info.param); });

struct ProgramCase {
    const char* stem;
    long periods;  // how long it may run, in WATCH_PERIOD cycles
};

// What a failed check leaves in the info bytes:
// exact_cycles: the opcode, the variant (0; 1 across a page or a branch taken; 2 a
//   branch taken across a page), the cycles measured and those expected;
// exact_dummy_reads: the address behind the failed case's JSR, the acknowledge found
//   and expected;
// exact_decimal: 0 ADC or 1 SBC, the carry, A, the operand, A found and expected, N V Z C
//   found and expected;
// exact_undocumented: nothing (the address says which case);
// exact_interrupts: the case (0 NOPs, 1 mixed lengths, 2 branch, 3 LDA zp, 4 branch
//   across a page, 5 CLI, 6 SEI, 7 PLP clearing I, 8 PLP setting I, 9 NMI and BRK, 10
//   NMI and IRQ), the count's place in the sweep (d + 2), the record found and expected
//   ($E0 in the fifth byte: the entry's cycles found and expected instead).
class ExactProgram : public ::testing::TestWithParam<std::tuple<ProgramCase, bool>> {
protected:
    void TearDown() override { test_machine_init(); }
};

TEST_P(ExactProgram, GivesTheResultsOfTheMode)
{
    auto [program, exact] = GetParam();
    Outcome o = run_program(program.stem, exact, program.periods);
    EXPECT_EQ(o.result, 'P') << describe(o);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ExactProgram,
    ::testing::Combine(::testing::Values(ProgramCase{"exact_cycles", 5000}, ProgramCase{"exact_dummy_reads", 100},
                                         ProgramCase{"exact_decimal", 200000},
                                         ProgramCase{"exact_undocumented", 1000},
                                         ProgramCase{"exact_interrupts", 2000}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).stem) + "_" + mode_name(std::get<1>(info.param));
    });

}  // namespace
