// Time-of-day clocks: tenths every five frames, BCD carries with the PM bit, the read
// latch, the halt on an hours write, and the alarm from ticks and from a tenths write.
#include <gtest/gtest.h>

#include <cstdio>

#include "cia_test_machine.h"

namespace {

struct Time {
    uint8_t hours, minutes, seconds, tenths;
};

std::string show(const Time& t)
{
    char text[32];
    snprintf(text, sizeof text, "%02X:%02X:%02X.%X", t.hours, t.minutes, t.seconds, t.tenths);
    return text;
}

// Sets the clock the way a program does: hours first (halts), tenths last (runs).
void set_time(uint16_t base, const Time& t)
{
    mem_write(base + 11, t.hours);
    mem_write(base + 10, t.minutes);
    mem_write(base + 9, t.seconds);
    mem_write(base + 8, t.tenths);
}

void set_alarm(uint16_t base, const Time& t)
{
    uint8_t crb = mem_read(base + 15);
    mem_write(base + 15, crb | 0x80);
    set_time(base, t);
    mem_write(base + 15, crb);
}

// Hours first: the read latch makes the four reads one consistent time.
Time read_time(uint16_t base)
{
    Time t;
    t.hours = mem_read(base + 11);
    t.minutes = mem_read(base + 10);
    t.seconds = mem_read(base + 9);
    t.tenths = mem_read(base + 8);
    return t;
}

void ticks(uint16_t base, int frames)
{
    for (int i = 0; i < frames; i++) cia_tod_tick(cia_at(base));
}

class CiaTod : public ::testing::Test {
protected:
    void SetUp() override { cia_test_machine_init(); }
};

TEST_F(CiaTod, OneTenthEveryFiveFramesWithBcdCarries)
{
    struct Case {
        Time from, to;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x0}, {0x00, 0x00, 0x00, 0x1}},
        {{0x00, 0x00, 0x09, 0x9}, {0x00, 0x00, 0x10, 0x0}},
        {{0x00, 0x00, 0x59, 0x9}, {0x00, 0x01, 0x00, 0x0}},
        {{0x00, 0x59, 0x59, 0x9}, {0x01, 0x00, 0x00, 0x0}},
        {{0x09, 0x59, 0x59, 0x9}, {0x10, 0x00, 0x00, 0x0}},
        {{0x11, 0x59, 0x59, 0x9}, {0x80, 0x00, 0x00, 0x0}},  // AM to PM
        {{0x91, 0x59, 0x59, 0x9}, {0x00, 0x00, 0x00, 0x0}},  // PM to AM
        {{0x85, 0x29, 0x59, 0x9}, {0x85, 0x30, 0x00, 0x0}},
        {{0x12, 0x59, 0x59, 0x9}, {0x01, 0x00, 0x00, 0x0}},  // a written 12 goes on to 1
        {{0x92, 0x59, 0x59, 0x9}, {0x81, 0x00, 0x00, 0x0}},
    };
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            SCOPED_TRACE(show(c.from));
            set_time(base, c.from);
            ticks(base, 4);
            EXPECT_EQ(show(read_time(base)), show(c.from)) << "changed before the fifth frame";
            ticks(base, 1);
            EXPECT_EQ(show(read_time(base)), show(c.to));
        }
    }
}

TEST_F(CiaTod, ReadsAreLatchedFromHoursToTenths)
{
    const uint16_t base = CIA1_BASE;
    set_time(base, {0x00, 0x59, 0x59, 0x9});
    EXPECT_EQ(mem_read(base + 11), 0x00);
    ticks(base, 5);  // the clock moves on between the hours and the other reads
    EXPECT_EQ(mem_read(base + 10), 0x59);
    EXPECT_EQ(mem_read(base + 9), 0x59);
    EXPECT_EQ(mem_read(base + 8), 0x09);
    // The tenths read freed the latch: the running time shows.
    EXPECT_EQ(mem_read(base + 9), 0x00);
    EXPECT_EQ(mem_read(base + 10), 0x00);

    // Seconds alone never latch.
    EXPECT_EQ(mem_read(base + 9), 0x00);
    ticks(base, 50);
    EXPECT_EQ(mem_read(base + 9), 0x01);
    EXPECT_FALSE(Cia1.tod_latched);
}

TEST_F(CiaTod, HoursWriteHaltsUntilTheTenthsAreWritten)
{
    const uint16_t base = CIA2_BASE;
    mem_write(base + 11, 0x03);
    ticks(base, 50);
    EXPECT_EQ(show(read_time(base)), show({0x03, 0x00, 0x00, 0x0}));
    mem_write(base + 9, 0x20);
    ticks(base, 50);
    EXPECT_EQ(show(read_time(base)), show({0x03, 0x00, 0x20, 0x0})) << "a seconds write does not restart it";
    mem_write(base + 8, 0x05);
    ticks(base, 5);
    EXPECT_EQ(show(read_time(base)), show({0x03, 0x00, 0x20, 0x6}));
}

TEST_F(CiaTod, WritesAreMaskedAndGoToTheAlarmUnderCrbBit7)
{
    const uint16_t base = CIA1_BASE;
    set_alarm(base, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Cia1.tod_alarm[0], 0x0F);
    EXPECT_EQ(Cia1.tod_alarm[1], 0x7F);
    EXPECT_EQ(Cia1.tod_alarm[2], 0x7F);
    EXPECT_EQ(Cia1.tod_alarm[3], 0x9F);
    EXPECT_EQ(show(read_time(base)), show({0x00, 0x00, 0x00, 0x0})) << "the running clock was written";
    EXPECT_FALSE(Cia1.tod_halted) << "an alarm hours write does not halt the clock";
    set_time(base, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(show(read_time(base)), show({0x9F, 0x7F, 0x7F, 0xF}));
}

TEST_F(CiaTod, AlarmAfterATickRaisesTheFlag)
{
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        cia_test_machine_init();
        SCOPED_TRACE(base);
        set_alarm(base, {0x01, 0x00, 0x00, 0x0});
        set_time(base, {0x00, 0x59, 0x59, 0x8});
        mem_write(base + 13, 0x84);
        Cpu.pc = 0x1234;
        Cpu.status &= ~FLAG_I;
        ticks(base, 5);
        EXPECT_EQ(mem_read(base + 13), 0x00) << "alarm too early";
        ticks(base, 4);
        EXPECT_EQ(Cpu.pc, 0x1234);
        ticks(base, 1);
        EXPECT_EQ(Cpu.pc, interrupt_target(base));
        EXPECT_EQ(mem_read(base + 13), 0x84);
        ticks(base, 5);
        EXPECT_EQ(mem_read(base + 13), 0x00) << "the alarm matches only once";
    }
}

// The alarm raised by a tenths write comes while the writing instruction is still under
// way: its interrupt must be entered after that instruction, with the address of the
// next one pushed, and the scheduler must then go on with its real next action.
TEST_F(CiaTod, AlarmFromATenthsWriteEntersAfterTheWritingInstruction)
{
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        cia_test_machine_init();
        SCOPED_TRACE(base);
        set_alarm(base, {0x02, 0x10, 0x30, 0x4});
        mem_write(base + 13, 0x84);
        mem_write(base + 11, 0x02);
        mem_write(base + 10, 0x10);
        mem_write(base + 9, 0x30);
        // A timer running, so that the scheduler has a real next action to return to.
        mem_write(0xDC04, 0x00);
        mem_write(0xDC05, 0x10);
        Cpu.cycles = 1000;
        mem_write(0xDC0E, 0x01);
        ASSERT_EQ(Scheduler.next_action_cycle, 1000u + 0x1000);

        // STA $xx08 at $2000, executing: the handler runs with PC on the opcode.
        poke_bytes(0x2000, {0x8D, 0x08, uint8_t(base >> 8)});
        Cpu.pc = 0x2000;
        Cpu.status &= ~FLAG_I;
        const uint8_t sp = Cpu.sp;
        mem_write(base + 8, 0x04);
        EXPECT_EQ(Cpu.pc, 0x2000) << "entered inside the instruction";
        EXPECT_EQ(Cpu.sp, sp);
        EXPECT_EQ(cia_at(base).regs[13], 0x84) << "the flag itself is there at once";
        EXPECT_FALSE(cia_at(base).tod_halted);

        // The instruction ends: PC past it, its 4 cycles added, then the action check.
        Cpu.pc = 0x2003;
        run_to(Cpu.cycles + 4);
        EXPECT_EQ(Cpu.pc, interrupt_target(base));
        EXPECT_EQ(Cpu.sp, uint8_t(sp - 3));
        EXPECT_EQ(stacked_pc(), 0x2003);
        EXPECT_EQ(stacked(1) & FLAG_B, 0);
        EXPECT_EQ(Cpu.cycles, 1000u + 4 + 7);
        EXPECT_EQ(Scheduler.next_action_cycle, 1000u + 0x1000);
        EXPECT_EQ(Scheduler.next_action, &cia1_timer_a_action);
        if (base == CIA1_BASE) {
            EXPECT_TRUE(Scheduler.irq_line);
        }

        // Exactly one entry: nothing more happens at the next checks.
        Cpu.pc = 0x3000;
        run_to(Cpu.cycles + 2);
        EXPECT_EQ(Cpu.pc, 0x3000);
    }
}

TEST_F(CiaTod, AlarmFromATenthsWriteWithTheIFlagSetWaits)
{
    set_alarm(CIA1_BASE, {0x00, 0x00, 0x00, 0x3});
    mem_write(0xDC0D, 0x84);
    Cpu.pc = 0x2000;
    const uint8_t sp = Cpu.sp;
    mem_write(0xDC08, 0x03);
    Cpu.pc = 0x2003;
    run_to(Cpu.cycles + 4);
    EXPECT_EQ(Cpu.pc, 0x2003);
    EXPECT_EQ(Cpu.sp, sp);
    EXPECT_TRUE(Scheduler.irq_line);
}

}  // namespace
