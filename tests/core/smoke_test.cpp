#include <gtest/gtest.h>

#include "test_support.h"

// The console program starts a test ROM and ends through trap 0.
TEST(Smoke, ConsoleProgramEndsThroughTrapZero)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("smoke")}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}
