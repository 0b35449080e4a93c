// The CIA programs of the hardware-exact mode (tests/roms/cia_exact_*.s), run on the real
// interpreter in this process in the exact mode and in the standard one: each checks
// the values of the mode it is told, measured with the processor's cycles and the other
// timer, so the exact chips must behave as the real ones and choosing them must not leak
// into the standard mode.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "chips/cia/cia.h"
#include "core/memory.h"
#include "mode_programs.h"
#include "test_support.h"

namespace {

constexpr uint16_t TEST_VARIANT = 0x03EF;  // which inputs the harness gives

// The key E (port A line 1, port B line 6), which joins PB6 to port A.
void key_e() { matrix_key_down(1, 0x40); }

// A (1, 2), S (1, 5), D (2, 2) and B (3, 4).
void matrix_keys()
{
    matrix_key_down(1, 0x04);
    matrix_key_down(1, 0x20);
    matrix_key_down(2, 0x04);
    matrix_key_down(3, 0x10);
}

// The same keys with joystick 2 left (port A line 2) and joystick 1's fire (port B
// line 4).
void matrix_keys_and_joysticks()
{
    matrix_keys();
    Joystick2 = 0xFB;
    Joystick1 = 0xEF;
    Ram[TEST_VARIANT] = 1;
}

struct CiaProgram {
    const char* name;
    const char* stem;
    long periods;
    void (*inputs)();
};

void PrintTo(const CiaProgram& program, std::ostream* os) { *os << program.name; }

// What a failed check leaves in the info bytes: the address of its operation in the
// program's list (two bytes), the byte read and the byte expected.
class CiaExactProgram : public ::testing::TestWithParam<std::tuple<CiaProgram, bool>> {
protected:
    void TearDown() override
    {
        Joystick1 = Joystick2 = 0xFF;
        test_machine_init();  // the standard mode for the next test
    }
};

TEST_P(CiaExactProgram, GivesTheValuesOfTheMode)
{
    auto [program, exact] = GetParam();
    ModeOutcome o = run_mode_program({program.stem, exact, program.periods, false, program.inputs});
    EXPECT_EQ(o.result, 'P') << describe(o);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CiaExactProgram,
    ::testing::Combine(::testing::Values(CiaProgram{"timers", "cia_exact_timers", 200, nullptr},
                                         CiaProgram{"icr", "cia_exact_icr", 200, nullptr},
                                         CiaProgram{"pb", "cia_exact_pb", 200, key_e},
                                         CiaProgram{"serial", "cia_exact_serial", 200, nullptr},
                                         CiaProgram{"tod", "cia_exact_tod", 4000, nullptr},
                                         CiaProgram{"matrix", "cia_exact_matrix", 100, matrix_keys},
                                         CiaProgram{"matrix_joysticks", "cia_exact_matrix", 100,
                                                    matrix_keys_and_joysticks}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + mode_name(std::get<1>(info.param));
    });

}  // namespace
