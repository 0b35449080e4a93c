// Edge cases of the undocumented opcodes: the read-back through ROM, registers that
// must not be read, the cycle counter in ANDTAX, and the odd flag rules.
#include <string>

#include "cpu_fixture.h"

namespace {

// The combined opcodes on a ROM address: the write lands in the RAM underneath, the
// combination uses the ROM byte read back.
struct RomCase {
    const char* name;
    uint8_t opcode;  // absolute mode, on $A000
    uint8_t a;
    bool carry_in;
    uint8_t ram_after;  // under the ROM byte $41
    uint8_t a_after;
    bool carry, zero;
};

class CombinedOnRom : public CpuTest, public ::testing::WithParamInterface<RomCase> {};

TEST_P(CombinedOnRom, WritesUnderTheRomAndCombinesWithTheRomByte)
{
    const RomCase& c = GetParam();
    BasicRom[0] = 0x41;
    Ram[0xA000] = 0x00;
    ASSERT_EQ(memory_config(), 7);
    Cpu.a = c.a;
    cpu_set_status(uint8_t(FLAG_I | (c.carry_in ? FLAG_C : 0)));
    EXPECT_EQ(run(0x1000, with_stop({c.opcode, 0x00, 0xA0})), 6u);
    EXPECT_EQ(Ram[0xA000], c.ram_after);
    EXPECT_EQ(BasicRom[0], 0x41);
    EXPECT_EQ(Cpu.a, c.a_after);
    EXPECT_EQ(flag_c(), c.carry);
    EXPECT_EQ(flag_z(), c.zero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombinedOnRom,
    ::testing::Values(
        RomCase{"aslora", 0x0F, 0x02, false, 0x82, 0x43, false, false},
        RomCase{"roland", 0x2F, 0xBE, true, 0x83, 0x00, false, true},
        RomCase{"lsreor", 0x4F, 0x41, false, 0x20, 0x00, true, true},
        RomCase{"roradc", 0x6F, 0x01, false, 0x20, 0x43, false, false},  // C from bit 0 into ADC
        RomCase{"deccmp", 0xCF, 0x41, false, 0x40, 0x41, true, true},
        RomCase{"incsbc", 0xEF, 0x41, true, 0x42, 0x00, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CpuTest, DeccmpOnZeroPageOneToZero)
{
    Ram[0x80] = 0x01;
    Cpu.a = 0x00;
    EXPECT_EQ(run(0x1000, with_stop({0xC7, 0x80})), 5u);
    EXPECT_EQ(Ram[0x80], 0x00);
    EXPECT_TRUE(flag_z());
    EXPECT_TRUE(flag_c());
}

TEST_F(CpuTest, StandxStoresAAndXSetsZAndTakesTwoCycles)
{
    Ram[0x80] = 0x55;
    Cpu.a = 0xF0;
    Cpu.x = 0x0F;
    EXPECT_EQ(run(0x1000, with_stop({0x87, 0x80})), 2u);
    EXPECT_EQ(Ram[0x80], 0x00);
    EXPECT_TRUE(flag_z());
}

TEST_F(CpuTest, AndyHiPlusOneStoresYAndTheHighBytePlusOne)
{
    Cpu.x = 0;
    Cpu.y = 0xFF;
    cpu_set_status(FLAG_I | FLAG_Z);
    EXPECT_EQ(run(0x2000, with_stop({0x9C, 0x00, 0x10})), 5u);
    EXPECT_EQ(Ram[0x1000], 0x11);
    EXPECT_TRUE(flag_z()) << "no flags";
}

TEST_F(CpuTest, HighBytePlusOneWrapsInEightBits)
{
    // $FF00 + Y: the high byte $FF plus one is $00 in 8 bits, so the store writes 0
    // (into the RAM under the Kernel ROM).
    Ram[0xFF10] = 0x77;
    Cpu.a = 0xFF;
    Cpu.x = 0xFF;
    Cpu.y = 0x10;
    run(0x1000, with_stop({0x9F, 0x00, 0xFF}));
    EXPECT_EQ(Ram[0xFF10], 0x00);
}

TEST_F(CpuTest, CbSetsFlagsFromXPlusOne)
{
    Cpu.a = 0xFF;
    Cpu.x = 0x00;
    EXPECT_EQ(run(0x1000, with_stop({0xCB, 0x01})), 2u);
    EXPECT_EQ(Cpu.x, 0xFF);
    EXPECT_EQ(Cpu.a, 0xFF);
    EXPECT_TRUE(flag_z());
    EXPECT_TRUE(flag_c());
}

TEST_F(CpuTest, AndtaxUsesTheCycleCountBeforeTheInstruction)
{
    Cpu.cycles = 0x1234;
    Cpu.a = 0xFF;
    run(0x1000, with_stop({0xAB, 0xF0}));
    EXPECT_EQ(Cpu.a, 0x30);
    EXPECT_EQ(Cpu.x, 0x30);
}

TEST_F(CpuTest, BbLoadsAXAndTheStackPointer)
{
    Ram[0x2005] = 0xF3;
    Cpu.a = 0xCE;
    Cpu.y = 5;
    EXPECT_EQ(run(0x1000, with_stop({0xBB, 0x00, 0x20})), 4u);
    EXPECT_EQ(Cpu.a, 0xC2);
    EXPECT_EQ(Cpu.x, 0xC2);
    EXPECT_EQ(Cpu.sp, 0xC2);
    EXPECT_TRUE(flag_n());
}

// The two opcodes whose behaviour this interpreter chooses: $0B ANDs and copies bit 7 of
// the result into C (and N); $4B ANDs with its immediate byte and shifts A right.
struct ImmediateCase {
    const char* name;
    uint8_t opcode, a, operand;
    bool carry_in;
    uint8_t a_after;
    bool carry, zero, negative;
};

class ChosenImmediate : public CpuTest, public ::testing::WithParamInterface<ImmediateCase> {};

TEST_P(ChosenImmediate, GivesTheResultAndFlags)
{
    const ImmediateCase& c = GetParam();
    Cpu.a = c.a;
    cpu_set_status(uint8_t(FLAG_I | (c.carry_in ? FLAG_C : 0)));
    EXPECT_EQ(run(0x1000, with_stop({c.opcode, c.operand})), 2u);
    EXPECT_EQ(Cpu.a, c.a_after);
    EXPECT_EQ(flag_c(), c.carry);
    EXPECT_EQ(flag_z(), c.zero);
    EXPECT_EQ(flag_n(), c.negative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChosenImmediate,
    ::testing::Values(ImmediateCase{"andnc_negative", 0x0B, 0xF0, 0x8F, false, 0x80, true, false, true},
                      ImmediateCase{"andnc_clears_carry", 0x0B, 0xF0, 0x0F, true, 0x00, false, true, false},
                      ImmediateCase{"andlsr_carry_out", 0x4B, 0xF1, 0x8F, false, 0x40, true, false, false},
                      ImmediateCase{"andlsr_zero", 0x4B, 0x01, 0xFE, true, 0x00, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No NOOP reads memory: a register whose read has side effects stays untouched.
int IcrReads;
uint8_t counting_icr(uint32_t) { return uint8_t(++IcrReads); }

class NoopReads : public CpuTest, public ::testing::WithParamInterface<std::vector<uint8_t>> {
protected:
    void SetUp() override
    {
        CpuTest::SetUp();
        saved_ = ReadHandlers[KIND_CIA1_FIRST + 13];
        ReadHandlers[KIND_CIA1_FIRST + 13] = counting_icr;
        IcrReads = 0;
    }
    void TearDown() override { ReadHandlers[KIND_CIA1_FIRST + 13] = saved_; }
    ReadHandler saved_;
};

TEST_P(NoopReads, Nothing)
{
    Cpu.x = 0x10;  // abs,X forms: $DBFD + $10 = $DC0D
    run(0x1000, with_stop(GetParam()));
    EXPECT_EQ(IcrReads, 0);
    // The same register through LDA is read: the handler does count.
    run(0x1000, with_stop({0xAD, 0x0D, 0xDC}));
    EXPECT_EQ(IcrReads, 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, NoopReads,
                         ::testing::Values(std::vector<uint8_t>{0x0C, 0x0D, 0xDC},
                                           std::vector<uint8_t>{0x1C, 0xFD, 0xDB},
                                           std::vector<uint8_t>{0x7C, 0xFD, 0xDB},
                                           std::vector<uint8_t>{0xFC, 0xFD, 0xDB}));

}  // namespace
