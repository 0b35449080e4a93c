// The self-checking programs of the hardware-exact processor (tests/roms/exact_*.s),
// run on the real interpreter in this process, in the exact mode and in the standard
// one, each program checking the results of the mode it is told: the exact mode must
// give the chip's behaviour, and choosing it must not leak into the standard mode.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "mode_programs.h"
#include "test_support.h"

namespace {

class ExactHalt : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { test_machine_init(); }  // the standard mode for the next test
};

TEST_P(ExactHalt, HaltsFreezeUntilAResetAndTrapsWorkAtTheirPatchAddresses)
{
    bool exact = GetParam();
    ModeOutcome o = run_mode_program({"exact_halt", exact, 20000, true});
    EXPECT_EQ(o.result, 'P') << describe(o);
    EXPECT_FALSE(o.halt_moved);
    // The exact mode: the harness reset each of the twelve halts; the standard mode
    // resets by itself.
    EXPECT_EQ(o.resets, exact ? 12 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExactHalt, ::testing::Bool(),
                         [](const auto& info) { return mode_name(info.param); });

struct ProgramCase {
    const char* stem;
    long periods;  // how long it may run, in MODE_PROGRAM_PERIOD cycles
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
    ModeOutcome o = run_mode_program({program.stem, exact, program.periods});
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
