// 6502 programs that check the VIC's interrupts from inside the machine, run by the
// real interpreter; they end with PASS or FAIL (the fatal opcode, reported).
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(VicPrograms, RasterAndCollisionInterrupts)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 30;
    ProcessResult r = run_process({build_path("zuv-headless"), "-q", "-i", test_rom("vic_irq")}, options);
    EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
}

}  // namespace
