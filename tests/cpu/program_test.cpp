// Whole programs through the real executable: the self-checking instruction test ROMs,
// and the fatal opcodes, which report, disassemble and enter the monitor.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "test_support.h"

namespace {

class InstructionTestRom : public ::testing::TestWithParam<const char*> {};

TEST_P(InstructionTestRom, Passes)
{
    ProcessResult r = run_rom(test_rom(GetParam()));
    EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Roms, InstructionTestRom,
                         ::testing::Values("cpu_alu", "cpu_memory", "cpu_flow", "cpu_undocumented"));

// A ROM image made here: Basic ROM, Kernel ROM with the code at $E000 and all vectors
// pointing there, Character ROM.
std::vector<uint8_t> kernel_image(const std::vector<uint8_t>& code)
{
    std::vector<uint8_t> image(20480, 0xFF);
    for (size_t i = 0; i < code.size(); i++) image[8192 + i] = code[i];
    for (size_t v = 0x1FFA; v < 0x2000; v += 2) {
        image[8192 + v] = 0x00;
        image[8192 + v + 1] = 0xE0;
    }
    return image;
}

class FatalOpcode : public ::testing::TestWithParam<uint8_t> {};

TEST_P(FatalOpcode, ReportsDisassemblesAndEntersTheMonitor)
{
    uint8_t opcode = GetParam();
    TempDir dir;
    // LDX #$FF; TXS; the opcode.
    dir.write("fatal.rom", kernel_image({0xA2, 0xFF, 0x9A, opcode, 0xEA}));
    char report[64];
    snprintf(report, sizeof report, "Illegal instruction at $E003: $%02X\nILL\t\n", opcode);
    // The monitor shows the opcode's place; continuing meets it again. At the end of its
    // input the monitor ends the program with the fatal stop's status, which a script
    // tells from a program that finished; its exit command ends it with 0.
    ProcessResult r = run_rom(dir.file("fatal.rom"), {}, "r\nc\n");
    EXPECT_EQ(r.status, EXIT_FATAL_STOP) << r.out << r.err;
    EXPECT_EQ(r.signal, 0);
    std::string stop = std::string(report) + "PC=$E003 ";
    size_t first = r.out.find(stop);
    ASSERT_EQ(first, 0u) << r.out;
    EXPECT_NE(r.out.find("\n.PC=$E003 ", first), std::string::npos) << "r shows the registers: " << r.out;
    EXPECT_NE(r.out.find(stop, first + 1), std::string::npos) << "c meets the opcode again: " << r.out;
    EXPECT_EQ(run_rom(dir.file("fatal.rom"), {}, "X\n").status, 0);
}

INSTANTIATE_TEST_SUITE_P(Opcodes, FatalOpcode, ::testing::Values(0x2B, 0x6B, 0x8B, 0x93, 0x9B));

// The test ROMs' FAIL is itself a fatal opcode: a failing check is reported with its
// address, so a broken instruction cannot pass unnoticed.
TEST(InstructionTestRomHarness, FailingCheckIsReported)
{
    TempDir dir;
    // LDA #$01; CMP #$02; BEQ +1; FAIL ($2B); trap 0.
    dir.write("check.rom", kernel_image({0xA9, 0x01, 0xC9, 0x02, 0xF0, 0x01, 0x2B, 0x02, 0x00}));
    ProcessResult r = run_rom(dir.file("check.rom"));
    EXPECT_TRUE(rom_failed(r)) << r.out << r.err;
    EXPECT_FALSE(rom_passed(r));
    EXPECT_NE(r.out.find("Illegal instruction at $E006: $2B"), std::string::npos) << r.out;
}

// ZUVEXACT reaches the program from the environment. In the exact mode $2B is ANC and
// the trap $02 $00 away from the Kernel's patch addresses halts, so the program runs on
// until a quit signal ends it; in the standard mode $2B is fatal.
TEST(ExactSetting, ChoosesTheProcessorAtStartUp)
{
    TempDir dir;
    // LDX #$FF; TXS; $2B #$00; $02 $00.
    dir.write("exact.rom", kernel_image({0xA2, 0xFF, 0x9A, 0x2B, 0x00, 0x02, 0x00}));
    for (bool exact : {false, true}) {
        ProcessOptions options;
        options.cwd = dir.path();
        options.env = {exact ? "ZUVEXACT=1" : "ZUVEXACT=0"};
        options.signal_after_ms = 1000;
        options.signal_number = SIGTERM;
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", dir.file("exact.rom")}, options);
        if (exact) {
            EXPECT_EQ(r.status, SIGTERM) << r.out << r.err;
            EXPECT_EQ(r.out.find("Illegal instruction"), std::string::npos) << r.out;
        } else {
            // The fatal stop, then the end of the monitor's input.
            EXPECT_EQ(r.status, 4) << r.out << r.err;
            EXPECT_EQ(r.out.find("Illegal instruction at $E003: $2B"), 0u) << r.out;
        }
    }
}

}  // namespace
