// The interpreter's particular rules: flag layout, decimal mode, addressing wraps,
// base cycle counts, the interrupt check after CLI/PLP/RTI, interrupts raised by a
// chip register in the middle of an instruction, halt opcodes.
#include <cstdio>
#include <string>

#include "core/frontend.h"
#include "monitor/monitor.h"
#include "cpu_fixture.h"

namespace {

// ---------------------------------------------------------------------------------

struct DecimalCase {
    const char* name;
    uint8_t opcode;  // $69 ADC # or $E9 SBC #
    uint8_t a, operand;
    bool carry_in;
    uint8_t result;
    bool carry, zero, negative;
};

class Decimal : public CpuTest, public ::testing::WithParamInterface<DecimalCase> {};

TEST_P(Decimal, GivesTheBcdResultAndDecimalCarry)
{
    const DecimalCase& c = GetParam();
    cpu_set_status(uint8_t(FLAG_D | FLAG_I | (c.carry_in ? FLAG_C : 0)));
    Cpu.a = c.a;
    run(0x1000, with_stop({c.opcode, c.operand}));
    EXPECT_EQ(Cpu.a, c.result);
    EXPECT_EQ(flag_c(), c.carry);
    EXPECT_EQ(flag_z(), c.zero);
    EXPECT_EQ(flag_n(), c.negative);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Decimal,
    ::testing::Values(
        DecimalCase{"adc_09_09", 0x69, 0x09, 0x09, false, 0x18, false, false, false},
        DecimalCase{"adc_99_01_wraps", 0x69, 0x99, 0x01, false, 0x00, true, true, false},
        DecimalCase{"adc_58_46_carry_in", 0x69, 0x58, 0x46, true, 0x05, true, false, false},
        DecimalCase{"adc_79_00_carry_in", 0x69, 0x79, 0x00, true, 0x80, false, false, true},
        DecimalCase{"adc_12_34", 0x69, 0x12, 0x34, false, 0x46, false, false, false},
        DecimalCase{"sbc_10_09", 0xE9, 0x10, 0x09, true, 0x01, true, false, false},
        DecimalCase{"sbc_00_01_borrows", 0xE9, 0x00, 0x01, true, 0x99, false, false, true},
        DecimalCase{"sbc_46_12", 0xE9, 0x46, 0x12, true, 0x34, true, false, false},
        DecimalCase{"sbc_40_13", 0xE9, 0x40, 0x13, true, 0x27, true, false, false},
        DecimalCase{"sbc_32_02_borrow_in", 0xE9, 0x32, 0x02, false, 0x29, true, false, false},
        DecimalCase{"sbc_21_21_zero", 0xE9, 0x21, 0x21, true, 0x00, true, true, false},
        DecimalCase{"sub_eb_like_sbc", 0xEB, 0x00, 0x01, true, 0x99, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// V in decimal mode comes from the binary sum.
TEST_F(CpuTest, DecimalOverflowComesFromTheBinarySum)
{
    cpu_set_status(FLAG_D | FLAG_I);
    Cpu.a = 0x50;
    run(0x1000, with_stop({0x69, 0x50}));  // binary $50 + $50 = $A0 overflows
    EXPECT_EQ(Cpu.a, 0x00);
    EXPECT_TRUE(flag_c());
    EXPECT_TRUE(flag_v());
}

// ---------------------------------------------------------------------------------

TEST_F(CpuTest, JmpIndirectTakesTheHighByteFromThePointersPage)
{
    Ram[0x10FF] = 0x34;
    Ram[0x1100] = 0x56;  // a 6502 does not look here
    poke_bytes(0x1234, {TRAP0[0], TRAP0[1]});
    poke_bytes(0x2000, {0x6C, 0xFF, 0x10});
    Ram[0x1000] = 0x12;
    Cpu.pc = 0x2000;
    cpu_run();
    EXPECT_EQ(Cpu.pc, 0x1234);
}

TEST_F(CpuTest, IndirectYTakesThePointerFromFFAndZero)
{
    Ram[0xFF] = 0x40;
    Ram[0x00] = 0x20;  // the data direction register is the pointer's high byte
    Ram[0x2045] = 0x77;
    Cpu.y = 5;
    run(0x1000, with_stop({0xB1, 0xFF}));
    EXPECT_EQ(Cpu.a, 0x77);
}

TEST_F(CpuTest, IndexedXWrapsInTheZeroPage)
{
    Ram[0x7F] = 0x11;
    Ram[0x0180] = 0x22;
    Cpu.x = 0x80;
    run(0x1000, with_stop({0xB5, 0xFF}));  // LDA $FF,X reaches $7F
    EXPECT_EQ(Cpu.a, 0x11);
}

TEST_F(CpuTest, IndexedAbsoluteBeyondFFFFReachesThePageAfterZero)
{
    Ram[0x0002] = 0x5C;
    Cpu.x = 3;
    run(0x1000, with_stop({0xBD, 0xFF, 0xFF}));  // LDA $FFFF,X
    EXPECT_EQ(Cpu.a, 0x5C);
    run(0x1000, with_stop({0xA9, 0xC5, 0x9D, 0xFF, 0xFF}));  // STA $FFFF,X
    EXPECT_EQ(Ram[0x0002], 0xC5);
}

// An instruction at the top of memory takes its operand bytes from $0000 on, the
// processor port's registers included.
TEST_F(CpuTest, InstructionAtFFFFTakesItsOperandFromZero)
{
    // Configuration 5: RAM at $E000-$FFFF. The operand of LDA abs at $FFFF is the
    // data direction register ($2F) and the port register ($35).
    Ram[0xFFFF] = 0xAD;
    Ram[0x352F] = 0x5A;
    poke_bytes(0x0002, {TRAP0[0], TRAP0[1]});
    run(0x1000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x35, 0x85, 0x01, 0x4C, 0xFF, 0xFF});
    EXPECT_EQ(memory_config(), 5);
    EXPECT_EQ(Cpu.a, 0x5A);
    EXPECT_EQ(Cpu.pc, 0x0002);
}

TEST_F(CpuTest, InstructionAtFFFETakesItsLastByteFromZero)
{
    // JMP $2F40: the data direction register ($2F) is the target's high byte.
    Ram[0xFFFE] = 0x4C;
    Ram[0xFFFF] = 0x40;
    poke_bytes(0x2F40, {TRAP0[0], TRAP0[1]});
    run(0x1000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x35, 0x85, 0x01, 0x4C, 0xFE, 0xFF});
    EXPECT_EQ(Cpu.pc, 0x2F40);
}

// ---------------------------------------------------------------------------------

struct CycleCase {
    const char* name;
    uint16_t address;
    std::vector<uint8_t> program;  // one instruction; trap 0 follows where it lands
    uint16_t lands;                // where the trap is placed
    uint8_t x, y;
    uint32_t cycles;
};

class Cycles : public CpuTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(Cycles, AreTheBaseCountsWithoutPageCrossingExtras)
{
    const CycleCase& c = GetParam();
    set_vector(0xFFFE, 0x3000);
    poke_bytes(c.lands, {TRAP0[0], TRAP0[1]});
    Ram[0x01F0] = 0x00;  // RTI/RTS/PLP stack contents
    Ram[0x01F1] = 0x20;
    Ram[0x01F2] = 0x30;
    Ram[0x4000] = 0x00;  // JMP indirect pointer
    Ram[0x4001] = 0x20;
    Cpu.sp = 0xEF;
    Cpu.x = c.x;
    Cpu.y = c.y;
    EXPECT_EQ(run(c.address, c.program), c.cycles);
    EXPECT_EQ(Cpu.pc, c.lands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cycles,
    ::testing::Values(
        // Z is clear after SetUp's status, so BNE is taken.
        CycleCase{"bne_taken_across_page", 0x10F0, {0xD0, 0x0E}, 0x1100, 0, 0, 3},
        CycleCase{"beq_not_taken", 0x1000, {0xF0, 0x10}, 0x1002, 0, 0, 2},
        CycleCase{"lda_abs_x_across_page", 0x1000, {0xBD, 0xFF, 0x10}, 0x1003, 1, 0, 4},
        CycleCase{"lda_abs_y_across_page", 0x1000, {0xB9, 0xFF, 0x10}, 0x1003, 0, 1, 4},
        CycleCase{"lda_ind_y_across_page", 0x1000, {0xB1, 0x80}, 0x1002, 0, 0xFF, 5},
        CycleCase{"lda_ind_x", 0x1000, {0xA1, 0x80}, 0x1002, 0, 0, 6},
        CycleCase{"sta_abs_x", 0x1000, {0x9D, 0x00, 0x40}, 0x1003, 1, 0, 5},
        CycleCase{"sta_ind_y", 0x1000, {0x91, 0x80}, 0x1002, 0, 0, 6},
        CycleCase{"inc_abs_x", 0x1000, {0xFE, 0x00, 0x40}, 0x1003, 1, 0, 7},
        CycleCase{"asl_zp_x", 0x1000, {0x16, 0x80}, 0x1002, 1, 0, 6},
        CycleCase{"jsr", 0x1000, {0x20, 0x00, 0x20}, 0x2000, 0, 0, 6},
        CycleCase{"rts", 0x1000, {0x60}, 0x2001, 0, 0, 6},
        CycleCase{"rti", 0x1000, {0x40}, 0x3020, 0, 0, 6},
        CycleCase{"brk", 0x1000, {0x00}, 0x3000, 0, 0, 7},
        CycleCase{"jmp_abs", 0x1000, {0x4C, 0x00, 0x20}, 0x2000, 0, 0, 3},
        CycleCase{"jmp_ind", 0x1000, {0x6C, 0x00, 0x40}, 0x2000, 0, 0, 5},
        CycleCase{"pha", 0x1000, {0x48}, 0x1001, 0, 0, 3},
        CycleCase{"php", 0x1000, {0x08}, 0x1001, 0, 0, 3},
        CycleCase{"pla", 0x1000, {0x68}, 0x1001, 0, 0, 4},
        CycleCase{"plp", 0x1000, {0x28}, 0x1001, 0, 0, 4},
        CycleCase{"aslora_ind_x", 0x1000, {0x03, 0x80}, 0x1002, 0, 0, 8},
        CycleCase{"deccmp_zp", 0x1000, {0xC7, 0x80}, 0x1002, 0, 0, 5},
        CycleCase{"incsbc_abs_y", 0x1000, {0xFB, 0x00, 0x40}, 0x1003, 0, 1, 7},
        CycleCase{"standx_zp_2", 0x1000, {0x87, 0x80}, 0x1002, 0, 0, 2},
        CycleCase{"standx_abs_3", 0x1000, {0x8F, 0x00, 0x40}, 0x1003, 0, 0, 3},
        CycleCase{"ldax_abs_y_5", 0x1000, {0xBF, 0x00, 0x40}, 0x1003, 0, 1, 5},
        CycleCase{"ldax_zp_3", 0x1000, {0xA7, 0x80}, 0x1002, 0, 0, 3},
        CycleCase{"andyhi_5", 0x1000, {0x9C, 0x00, 0x40}, 0x1003, 0, 0, 5},
        CycleCase{"lsp_abs_y_4", 0x1000, {0xBB, 0x00, 0x40}, 0x1003, 0, 0, 4},
        CycleCase{"noop_1a", 0x1000, {0x1A}, 0x1001, 0, 0, 2},
        CycleCase{"noop_80", 0x1000, {0x80, 0x00}, 0x1002, 0, 0, 2},
        CycleCase{"noop_04", 0x1000, {0x04, 0x00}, 0x1002, 0, 0, 3},
        CycleCase{"noop_14", 0x1000, {0x14, 0x00}, 0x1002, 0, 0, 4},
        CycleCase{"noop_0c", 0x1000, {0x0C, 0x00, 0x40}, 0x1003, 0, 0, 4},
        CycleCase{"noop_1c", 0x1000, {0x1C, 0x00, 0x40}, 0x1003, 0, 0, 5},
        CycleCase{"trap_0_adds_nothing", 0x1000, {}, 0x1000, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------

struct StatusCase {
    uint8_t pulled;  // the value PLP takes
    uint8_t pushed;  // what PHP then pushes
};

class PushedStatus : public CpuTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PushedStatus, HasBitsFourAndFiveSet)
{
    run(0x1000, with_stop({0xA9, GetParam().pulled, 0x48, 0x28, 0x08, 0x68}));
    EXPECT_EQ(Cpu.a, GetParam().pushed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PushedStatus,
                         ::testing::Values(StatusCase{0x04, 0x34}, StatusCase{0xFF, 0xFF},
                                           StatusCase{0xC7, 0xF7}, StatusCase{0x0A, 0x3A},
                                           StatusCase{0x00 | FLAG_I | FLAG_C, 0x35}));

TEST_F(CpuTest, FlagsFromResultSignAndStatus)
{
    // LDA #$00 sets Z; CMP #$01 with A=0 borrows (C clear, N set); SEC then CLC.
    run(0x1000, with_stop({0xA9, 0x00}));
    EXPECT_TRUE(flag_z());
    EXPECT_FALSE(flag_n());
    run(0x1000, with_stop({0xC9, 0x01}));
    EXPECT_FALSE(flag_c());
    EXPECT_TRUE(flag_n());
    EXPECT_FALSE(flag_z());
    run(0x1000, with_stop({0x38, 0xA9, 0x80}));  // SEC; LDA #$80 keeps C
    EXPECT_TRUE(flag_c());
    EXPECT_TRUE(flag_n());
    run(0x1000, with_stop({0x18}));
    EXPECT_FALSE(flag_c());
    EXPECT_TRUE(flag_n());
    // BIT: N and V from the operand, Z from A AND operand.
    Ram[0x80] = 0xC0;
    Cpu.a = 0x3F;
    run(0x1000, with_stop({0x24, 0x80}));
    EXPECT_TRUE(flag_n());
    EXPECT_TRUE(flag_v());
    EXPECT_TRUE(flag_z());
}

// ---------------------------------------------------------------------------------
// The interrupt check after CLI, PLP and RTI, with the IRQ line already asserted.

struct UnmaskCase {
    const char* name;
    std::vector<uint8_t> program;  // at $1000; unmasks the IRQ in its last instruction
    uint16_t pushed_pc;            // the next instruction's address
    uint32_t cycles;               // including the 7 of the entry
};

class Unmask : public CpuTest, public ::testing::WithParamInterface<UnmaskCase> {};

TEST_P(Unmask, EntersTheWaitingIrqBeforeTheNextInstruction)
{
    const UnmaskCase& c = GetParam();
    set_vector(0xFFFE, 0x3000);
    poke_bytes(0x3000, {TRAP0[0], TRAP0[1]});
    // For RTI: P with I clear, return address $2000 (a NOP that must not run).
    poke_bytes(0x2000, {0xEA, TRAP0[0], TRAP0[1]});
    Ram[0x1FD] = 0x00;
    Ram[0x1FE] = 0x00;
    Ram[0x1FF] = 0x20;
    Cpu.sp = 0xFC;
    Scheduler.irq_line = true;
    EXPECT_EQ(run(0x1000, c.program), c.cycles);
    EXPECT_EQ(Cpu.pc, 0x3000);
    EXPECT_TRUE(cpu_status_byte() & FLAG_I);
    EXPECT_EQ(stack(1) & (FLAG_B | FLAG_I), 0) << "pushed P has bit 4 and I clear";
    EXPECT_EQ(stack(2) | stack(3) << 8, c.pushed_pc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unmask,
    ::testing::Values(UnmaskCase{"cli", {0x58}, 0x1001, 2 + 7},
                      UnmaskCase{"plp", {0xA9, 0x00, 0x48, 0x28}, 0x1004, 2 + 3 + 4 + 7},
                      UnmaskCase{"rti", {0x40}, 0x2000, 6 + 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CpuTest, CliWithoutIrqLineGoesOn)
{
    Scheduler.irq_line = false;
    EXPECT_EQ(run(0x1000, with_stop({0x58, 0xEA})), 4u);
    EXPECT_EQ(Cpu.pc, 0x1002);
}

TEST_F(CpuTest, SeiKeepsTheIrqWaiting)
{
    Scheduler.irq_line = true;
    EXPECT_EQ(run(0x1000, with_stop({0x78, 0xEA})), 4u);
    EXPECT_EQ(Cpu.pc, 0x1002);
}

TEST_F(CpuTest, BrkPushesTheAddressTwoOnAndBitFour)
{
    set_vector(0xFFFE, 0x3000);
    poke_bytes(0x3000, {TRAP0[0], TRAP0[1]});
    cpu_set_status(FLAG_D);  // I clear; BRK sets it
    run(0x1000, {0x00, 0xEA});
    EXPECT_EQ(Cpu.pc, 0x3000);
    EXPECT_EQ(stack(2) | stack(3) << 8, 0x1002);
    EXPECT_EQ(stack(1) & (FLAG_B | FLAG_5 | FLAG_D | FLAG_I), FLAG_B | FLAG_5 | FLAG_D);
    EXPECT_TRUE(cpu_status_byte() & FLAG_I);
}

// The vector comes from RAM when RAM is seen at $FFFE.
TEST_F(CpuTest, BrkVectorFromRamWhenKernelIsSwitchedOut)
{
    Ram[0xFFFE] = 0x00;
    Ram[0xFFFF] = 0x24;
    poke_bytes(0x2400, {TRAP0[0], TRAP0[1]});
    run(0x1000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x35, 0x85, 0x01, 0x00});
    EXPECT_EQ(Cpu.pc, 0x2400);
}

// ---------------------------------------------------------------------------------
// A chip register write that raises an interrupt in the middle of an instruction: the
// store completes, and the handler returns to the instruction after the store.

int RaisedInterrupts;
uint8_t LastWritten;
void write_raising_irq(uint32_t, uint8_t value)
{
    LastWritten = value;
    RaisedInterrupts++;
    irq_request();
}
// As a chip does that raises its interrupt and then reschedules its timers.
void write_raising_irq_then_rescheduling(uint32_t, uint8_t value)
{
    write_raising_irq(0, value);
    scheduler_recompute();
}
void write_raising_nmi(uint32_t, uint8_t value)
{
    LastWritten = value;
    RaisedInterrupts++;
    nmi_request();
}

class InterruptInsideAccess : public CpuTest {
protected:
    void SetUp() override
    {
        CpuTest::SetUp();
        saved_ = WriteHandlers[KIND_UNCONNECTED];
        RaisedInterrupts = 0;
        set_vector(0xFFFE, 0x3000);
        set_vector(0xFFFA, 0x3100);
        // The handlers stop (so the test can look) and then return.
        poke_bytes(0x3000, {TRAP0[0], TRAP0[1], 0x40});
        poke_bytes(0x3100, {TRAP0[0], TRAP0[1], 0x40});
    }
    void TearDown() override { WriteHandlers[KIND_UNCONNECTED] = saved_; }
    WriteHandler saved_;
};

TEST_F(InterruptInsideAccess, IrqFromAStoreReturnsAfterTheStore)
{
    WriteHandlers[KIND_UNCONNECTED] = write_raising_irq;
    cpu_set_status(0);
    // LDA #$00 (Z set); STA $DE00 raises the IRQ; INX; trap.
    EXPECT_EQ(run(0x1000, with_stop({0xA9, 0x00, 0x8D, 0x00, 0xDE, 0xE8})), 2u + 4 + 7);
    EXPECT_EQ(RaisedInterrupts, 1);
    EXPECT_EQ(Cpu.pc, 0x3000);
    EXPECT_EQ(Cpu.x, 0);
    // The pushed P shows the flags the store left (Z set), with I and bit 4 clear.
    EXPECT_EQ(Ram[0x1FD] & (FLAG_Z | FLAG_I | FLAG_B), FLAG_Z);
    EXPECT_EQ(Ram[0x1FE] | Ram[0x1FF] << 8, 0x1005);
    // The program acknowledges the source and returns: the store is not repeated.
    Scheduler.irq_line = false;
    Cpu.pc = 0x3002;
    cpu_run();
    EXPECT_EQ(RaisedInterrupts, 1);
    EXPECT_EQ(Cpu.x, 1);
    EXPECT_EQ(Cpu.pc, 0x1006);
}

TEST_F(InterruptInsideAccess, HandlerThatReschedulesAfterwardsDoesNotDelayTheEntry)
{
    WriteHandlers[KIND_UNCONNECTED] = write_raising_irq_then_rescheduling;
    cpu_set_status(0);
    EXPECT_EQ(run(0x1000, with_stop({0x8D, 0x00, 0xDE, 0xE8})), 4u + 7);
    EXPECT_EQ(Cpu.pc, 0x3000);
    EXPECT_EQ(Cpu.x, 0);
    EXPECT_EQ(Ram[0x1FE] | Ram[0x1FF] << 8, 0x1003);
}

TEST_F(InterruptInsideAccess, NmiFromAReadModifyWriteSeesItsFlags)
{
    WriteHandlers[KIND_UNCONNECTED] = write_raising_nmi;
    // INC $DE00 reads $FF and writes $00: Z set afterwards.
    run(0x1000, with_stop({0xEE, 0x00, 0xDE, 0xE8}));
    EXPECT_EQ(RaisedInterrupts, 1);
    EXPECT_EQ(LastWritten, 0x00);
    EXPECT_EQ(Cpu.pc, 0x3100);
    EXPECT_EQ(Ram[0x1FD] & (FLAG_Z | FLAG_I), FLAG_Z | FLAG_I);
    EXPECT_EQ(Ram[0x1FE] | Ram[0x1FF] << 8, 0x1003);
    Cpu.pc = 0x3102;
    cpu_run();
    EXPECT_EQ(Cpu.x, 1);
    EXPECT_EQ(Cpu.pc, 0x1004);
}

TEST_F(InterruptInsideAccess, MaskedIrqOnlyAssertsTheLine)
{
    WriteHandlers[KIND_UNCONNECTED] = write_raising_irq;
    run(0x1000, with_stop({0x8D, 0x00, 0xDE, 0xE8}));
    EXPECT_TRUE(Scheduler.irq_line);
    EXPECT_EQ(Cpu.sp, 0xFF);
    EXPECT_EQ(Cpu.pc, 0x1004);
}

// ---------------------------------------------------------------------------------
// cpu_stop from a timed action ends the run after the current instruction, also when
// the action reschedules after asking.

void stopping_action()
{
    cpu_stop();
    MonitorActionCycle = CYCLE_IDLE;
    scheduler_recompute();
}

TEST_F(CpuTest, StopFromAnActionEndsTheRunAfterTheInstruction)
{
    ActionFn saved = Scheduler.action[SLOT_MONITOR];
    Scheduler.action[SLOT_MONITOR] = stopping_action;
    MonitorActionCycle = Cpu.cycles + 1;
    scheduler_recompute();
    poke_bytes(0x1000, {0x4C, 0x00, 0x10});  // JMP $1000, forever
    Cpu.pc = 0x1000;
    uint32_t start = Cpu.cycles;
    cpu_run();
    EXPECT_EQ(Cpu.cycles - start, 3u);
    EXPECT_EQ(Cpu.pc, 0x1000);
    Scheduler.action[SLOT_MONITOR] = saved;
}

// ---------------------------------------------------------------------------------

class Halt : public CpuTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(Halt, ResetsTheMachineAndReportsWhereTheFrontEndSaysSo)
{
    uint8_t opcode = GetParam();
    FrontEnd reporting = NullFrontEnd;
    reporting.reports_halt_opcodes = true;
    set_vector(0xFFFC, 0x2000);
    poke_bytes(0x2000, {TRAP0[0], TRAP0[1]});
    for (bool reports : {false, true}) {
        Front = reports ? &reporting : &NullFrontEnd;
        Ram[0x1234] = 0x99;
        cpu_set_status(FLAG_D | FLAG_V);
        Cpu.a = 0x42;
        Cpu.cycles = 100000;
        port_write(0, 0x2F);
        port_write(1, 0x30);  // configuration 0: all RAM
        poke_bytes(0x1000, {0xEA, opcode});
        Cpu.pc = 0x1000;
        testing::internal::CaptureStdout();
        cpu_run();
        std::string out = testing::internal::GetCapturedStdout();
        Front = &NullFrontEnd;
        char expected[64];
        snprintf(expected, sizeof expected, "Illegal instruction at $1001: $%02X\n", opcode);
        EXPECT_EQ(out, reports ? std::string(expected) : std::string());
        EXPECT_EQ(Cpu.pc, 0x2000);
        EXPECT_EQ(memory_config(), 7);
        EXPECT_LT(Cpu.cycles, 100u) << "the cycle counter restarted";
        EXPECT_EQ(cpu_status_byte() & (FLAG_D | FLAG_I | FLAG_V), FLAG_D | FLAG_I);
        EXPECT_EQ(Cpu.a, 0x42);
        EXPECT_EQ(Ram[0x1234], 0x99);
        park_actions();
    }
}

INSTANTIATE_TEST_SUITE_P(Opcodes, Halt,
                         ::testing::Values(0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2,
                                           0xD2, 0xF2));

}  // namespace
