#include <gtest/gtest.h>

#include "test_support.h"

// The console program starts a test ROM and ends through trap 0.
TEST(Smoke, ConsoleProgramEndsThroughTrapZero)
{
    ProcessResult r = run_rom(test_rom("smoke"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
