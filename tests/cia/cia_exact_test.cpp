// The hardware-exact CIAs where a program cannot reach: the user port's CNT and SP lines
// driven from outside (the serial register's input mode, timer B counting CNT), and the
// cycle rebase of a running timer. What programs measure is in cia_exact_program_test.
#include <gtest/gtest.h>

#include "app/machine_wiring.h"
#include "chips/cia/cia_exact.h"
#include "cia_test_machine.h"

namespace {

class CiaExact : public ::testing::Test {
protected:
    void SetUp() override
    {
        cia_test_machine_init();
        machine_select_exact();
        machine_reset();
        Vic.line_action_cycle = CYCLE_IDLE;
        scheduler_recompute();
    }
    void TearDown() override { test_machine_init(); }

    // One bit on SP, clocked in by CNT falling and rising, `gap` cycles apart.
    static void clock_in(int number, bool bit, uint32_t gap = 10)
    {
        run_to(Cpu.cycles + gap);
        cia_user_port_serial(number, false, bit);
        run_to(Cpu.cycles + gap);
        cia_user_port_serial(number, true, bit);
    }
};

TEST_F(CiaExact, InputModeTakesEightBitsFromTheUserPort)
{
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        SCOPED_TRACE(base == CIA1_BASE ? "CIA1" : "CIA2");
        int number = base == CIA1_BASE ? 1 : 2;
        mem_write(base + 13, 0x7F);
        mem_read(base + 13);
        // Timer B counts CNT's rising edges, from 100.
        mem_write(base + 6, 100);
        mem_write(base + 7, 0);
        mem_write(base + 15, 0x21);
        run_to(Cpu.cycles + 5);
        const uint8_t byte = 0xA5;
        for (int bit = 7; bit >= 0; bit--) {
            if (bit == 0) {
                EXPECT_EQ(mem_read(base + 13) & 0x08, 0) << "flag before the eighth bit";
            }
            clock_in(number, byte >> bit & 1);
        }
        EXPECT_EQ(mem_read(base + 12), byte);
        EXPECT_EQ(mem_read(base + 13), 0x08);
        EXPECT_EQ(mem_read(base + 6), 100 - 8);
        // CNT held or falling moves nothing.
        cia_user_port_serial(number, true, false);
        cia_user_port_serial(number, false, false);
        EXPECT_EQ(mem_read(base + 6), 100 - 8);
    }
}

TEST_F(CiaExact, OutputModeIgnoresTheUserPortsClock)
{
    mem_write(CIA1_BASE + 6, 50);
    mem_write(CIA1_BASE + 7, 0);
    mem_write(CIA1_BASE + 15, 0x21);  // timer B counts CNT
    mem_write(CIA1_BASE + 14, 0x40);  // serial output, timer A standing: CNT stays high
    for (int i = 0; i < 8; i++) clock_in(1, true);
    EXPECT_EQ(mem_read(CIA1_BASE + 6), 50);
    EXPECT_EQ(mem_read(CIA1_BASE + 13) & 0x08, 0);
}

// The cycle counter and every cycle the chips keep are lowered together: a running
// timer reads the same a cycle after the rebase as it would have without it, and its
// underflow comes at the same distance.
TEST_F(CiaExact, RebaseKeepsRunningTimers)
{
    Cpu.cycles = REBASE_LIMIT - 100;
    Vic.line_action_cycle = CYCLE_IDLE;
    scheduler_recompute();
    mem_write(CIA1_BASE + 4, 0x00);
    mem_write(CIA1_BASE + 5, 0x10);  // $1000, loaded while standing
    mem_write(CIA1_BASE + 14, 0x01);
    run_to(REBASE_LIMIT + 500);
    uint16_t before = uint16_t(mem_read(CIA1_BASE + 4) | mem_read(CIA1_BASE + 5) << 8);
    scheduler_rebase();
    ASSERT_EQ(Cpu.cycles, REBASE_LIMIT + 500 - REBASE_AMOUNT);
    EXPECT_EQ(uint16_t(mem_read(CIA1_BASE + 4) | mem_read(CIA1_BASE + 5) << 8), before);
    // Started with 4096 two cycles after the write: the underflow 4097 cycles after it.
    uint32_t underflow = REBASE_LIMIT - 100 + 4097 - REBASE_AMOUNT;
    run_to(underflow - 1);
    EXPECT_EQ(mem_read(CIA1_BASE + 13), 0x00);
    run_to(underflow);
    EXPECT_EQ(mem_read(CIA1_BASE + 13), 0x01);
}

// A timer's flag at edge t and an alarm matched by a TOD write in the same cycle t: the
// output still follows the timer's flag at t + 1, not the alarm's a cycle later.
TEST_F(CiaExact, ALaterFlagDoesNotPutOffTheOutput)
{
    mem_write(CIA1_BASE + 13, 0x81);
    mem_write(CIA1_BASE + 4, 10);
    mem_write(CIA1_BASE + 5, 0);  // loads the standing timer
    uint32_t start = Cpu.cycles;
    mem_write(CIA1_BASE + 14, 0x09);  // one-shot from 10: counts from start + 2
    uint32_t flag = start + 2 + 10 - 1;
    run_to(flag);
    ASSERT_EQ(Cia1.regs[13], 0x01) << "the timer's flag";
    mem_write(CIA1_BASE + 8, 0);  // time 00:00:00.0 = the alarm at reset
    run_to(flag + 1);
    EXPECT_EQ(Cia1.regs[13], 0x85);
    EXPECT_TRUE(Scheduler.irq_line);
}

}  // namespace
