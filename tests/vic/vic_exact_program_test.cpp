// The hardware-exact VIC's self-checking programs (tests/roms/vic_exact_*.s), run on the
// exact processor in this process: the cycles bad lines and sprites take, the light
// pen's latched position, and the moment of a collision and its interrupt. They report
// through RAM (exact.inc); the info bytes name the failed case and what it measured.
#include <gtest/gtest.h>

#include <string>

#include "mode_programs.h"
#include "test_support.h"

namespace {

class VicExactProgram : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { test_machine_init(); }  // the standard mode for the next test
};

TEST_P(VicExactProgram, Passes)
{
    ModeOutcome outcome = run_mode_program({GetParam(), true, 5000});
    EXPECT_EQ(outcome.result, 'P') << describe(outcome);
}

INSTANTIATE_TEST_SUITE_P(Programs, VicExactProgram,
                         ::testing::Values("vic_exact_stolen", "vic_exact_light_pen", "vic_exact_collision"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
