// 6502 programs run by the real interpreter in the console program: periodic CIA1
// timer interrupts, CIA2 NMIs and their re-arm, and the alarm raised by a tenths write.
#include <gtest/gtest.h>

#include <csignal>

#include "test_support.h"

namespace {

TEST(CiaPrograms, EndWithPass)
{
    for (const char* stem : {"cia_irq_count", "cia_nmi_rearm", "cia_tod_alarm"}) {
        ProcessResult r = run_rom(test_rom(stem));
        EXPECT_TRUE(rom_passed(r)) << stem << "\n" << r.out << r.err;
    }
}

// The interrupt count program with a wrong expectation stops at its check: the count is
// really compared, so the passing run above means the count was right.
TEST(CiaPrograms, WrongInterruptCountFails)
{
    ProcessResult r = run_rom(test_rom("cia_irq_count_wrong"));
    EXPECT_TRUE(rom_failed(r)) << r.out << r.err;
}

}  // namespace
