// Interval timers of both CIAs: underflow times, reload periods, one-shot, force load,
// stop and restart, reads of a running timer, timer B's input modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "cia_test_machine.h"

namespace {

// Timer T (0 = A, 1 = B) of the chip at `base`.
struct TimerAt {
    uint16_t base;
    int timer;
    uint16_t lo() const { return uint16_t(base + 4 + 2 * timer); }
    uint16_t hi() const { return uint16_t(base + 5 + 2 * timer); }
    uint16_t control() const { return uint16_t(base + 14 + timer); }
    uint16_t icr() const { return uint16_t(base + 13); }
    uint8_t flag() const { return uint8_t(1 << timer); }
    uint32_t action() const { return timer ? cia_at(base).action_b : cia_at(base).action_a; }
    void set_latch(uint16_t latch) const
    {
        mem_write(lo(), uint8_t(latch));
        mem_write(hi(), uint8_t(latch >> 8));
    }
    uint16_t read_count() const { return uint16_t(mem_read(lo()) | mem_read(hi()) << 8); }
    std::string name() const
    {
        char text[32];
        snprintf(text, sizeof text, "CIA%d timer %c", base == CIA1_BASE ? 1 : 2, timer ? 'B' : 'A');
        return text;
    }
};

constexpr TimerAt AllTimers[] = {{CIA1_BASE, 0}, {CIA1_BASE, 1}, {CIA2_BASE, 0}, {CIA2_BASE, 1}};

class CiaTimer : public ::testing::Test {
protected:
    void SetUp() override { cia_test_machine_init(); }
};

struct UnderflowCase {
    uint16_t latch;
    uint8_t control;  // written at cycle 1000 after the latch
    uint32_t first;   // cycles from the control write to the first underflow
    uint32_t period;  // between the following ones; 0 for one-shot
};

// The count starts from the latch written while stopped (or from 0 after a reset when
// no latch was written); a count or latch of 0 stands for 65536; reload costs a cycle;
// force load costs one more at the start.
constexpr UnderflowCase UnderflowCases[] = {
    {1000, 0x11, 1001, 1001},  {1000, 0x01, 1000, 1001},   {1, 0x11, 2, 2},   {1, 0x01, 1, 2},
    {0, 0x11, 65537, 65537},   {0, 0x01, 65536, 65537},    {1000, 0x19, 1001, 0}, {1000, 0x09, 1000, 0},
    {1, 0x19, 2, 0},           {0, 0x09, 65536, 0},
};

TEST_F(CiaTimer, UnderflowsAtTheDueCyclesWithoutDrift)
{
    for (const TimerAt& t : AllTimers) {
        for (const UnderflowCase& c : UnderflowCases) {
            cia_test_machine_init();
            SCOPED_TRACE(t.name() + " latch " + std::to_string(c.latch) + " control " + std::to_string(c.control));
            if (c.latch) t.set_latch(c.latch);
            const uint32_t start = 1000;
            Cpu.cycles = start;
            mem_write(t.control(), c.control);
            EXPECT_EQ(mem_read(t.control()), c.control & 0xEF) << "force load reads back as 0";

            uint32_t due = start + c.first;
            for (int n = 0; n < 3; n++) {
                run_to(due - 1);
                ASSERT_EQ(mem_read(t.icr()), 0) << "underflow " << n << " came early";
                // Each action runs a few cycles late (less than a period), as after a long
                // instruction; the next one must still come a whole period after the due cycle.
                uint32_t late = c.period ? std::min<uint32_t>(uint32_t(n) * 3, c.period - 1) : 0;
                run_to(due + late);
                ASSERT_EQ(mem_read(t.icr()), t.flag()) << "underflow " << n << " missing";
                if (c.period == 0) break;
                due += c.period;
                EXPECT_EQ(t.action(), due);
            }
            if (c.period == 0) {
                EXPECT_EQ(t.action(), CYCLE_IDLE);
                EXPECT_EQ(mem_read(t.control()) & 0x01, 0) << "one-shot clears START";
                EXPECT_EQ(t.read_count(), c.latch) << "stopped one-shot holds the latch";
                run_to(due + 200000);
                EXPECT_EQ(mem_read(t.icr()), 0) << "one-shot underflowed twice";
            }
        }
    }
}

TEST_F(CiaTimer, RunningTimerReadsTheCyclesLeft)
{
    struct Case {
        uint32_t before_due;
        uint8_t lo, hi;
    };
    const Case cases[] = {{300, 0x2C, 0x01}, {1, 0x01, 0x00}, {1000, 0xE8, 0x03}, {65536, 0x00, 0x00}};
    for (const TimerAt& t : AllTimers) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            SCOPED_TRACE(t.name() + " " + std::to_string(c.before_due));
            t.set_latch(0xFFFF);
            Cpu.cycles = 50;
            mem_write(t.control(), 0x11);
            Cpu.cycles = t.action() - c.before_due;
            EXPECT_EQ(mem_read(t.lo()), c.lo);
            EXPECT_EQ(mem_read(t.hi()), c.hi);
        }
    }
}

TEST_F(CiaTimer, StopKeepsTheCountLeftUnlessForceLoaded)
{
    struct Case {
        uint8_t stop;         // written 300 cycles after the start
        uint16_t count_left;  // what a stopped timer reads and restarts from
    };
    const Case cases[] = {{0x00, 700}, {0x10, 1000}, {0x08, 700}};
    for (const TimerAt& t : AllTimers) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            SCOPED_TRACE(t.name() + " stop " + std::to_string(c.stop));
            t.set_latch(1000);
            Cpu.cycles = 2000;
            mem_write(t.control(), 0x01);
            run_to(2300);
            mem_write(t.control(), c.stop);
            EXPECT_EQ(t.action(), CYCLE_IDLE);
            EXPECT_EQ(t.read_count(), c.count_left);
            run_to(100000);
            EXPECT_EQ(mem_read(t.icr()), 0) << "a stopped timer underflowed";
            EXPECT_EQ(t.read_count(), c.count_left) << "a stopped timer counted";

            mem_write(t.control(), 0x01);
            EXPECT_EQ(t.action(), 100000u + c.count_left);
            run_to(100000 + c.count_left);
            EXPECT_EQ(mem_read(t.icr()), t.flag());
        }
    }
}

TEST_F(CiaTimer, RestartWhileRunningStartsFromTheStoredCount)
{
    const TimerAt t = {CIA1_BASE, 0};
    t.set_latch(1000);
    Cpu.cycles = 0;
    mem_write(t.control(), 0x11);
    EXPECT_EQ(t.action(), 1001u);
    run_to(500);
    mem_write(t.control(), 0x01);  // not from the 501 left, from the 1000 it started with
    EXPECT_EQ(t.action(), 1500u);
    run_to(600);
    mem_write(t.control(), 0x11);  // force load while running: latch plus one
    EXPECT_EQ(t.action(), 1601u);
}

TEST_F(CiaTimer, LatchHighWriteLoadsOnlyAStoppedTimer)
{
    for (const TimerAt& t : AllTimers) {
        cia_test_machine_init();
        SCOPED_TRACE(t.name());
        t.set_latch(1000);
        EXPECT_EQ(t.read_count(), 1000) << "stopped: the high byte write loads the count";
        mem_write(t.lo(), 0x34);
        EXPECT_EQ(t.read_count(), 1000) << "the low byte write only sets the latch";

        Cpu.cycles = 0;
        mem_write(t.control(), 0x11);  // force load: the latch with its new low byte
        const uint32_t due = t.action();
        EXPECT_EQ(due, 0x0334u + 1);
        run_to(100);
        t.set_latch(2000);
        EXPECT_EQ(t.action(), due) << "running: the latch write leaves the current period";
        run_to(due);
        EXPECT_EQ(mem_read(t.icr()), t.flag());
        EXPECT_EQ(t.action(), due + 2001) << "the next period uses the new latch";
    }
}

TEST_F(CiaTimer, TimerBInputModes)
{
    struct Case {
        uint8_t crb;
        bool counts;
    };
    // 10 in bits 6-5 (timer A underflows) is the only mode that stands still; CNT and
    // CNT-gated modes count cycles.
    const Case cases[] = {{0x41, false}, {0x51, false}, {0x61, true}, {0x21, true}, {0x01, true}};
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            const TimerAt b = {base, 1};
            SCOPED_TRACE(b.name() + " CRB " + std::to_string(c.crb));
            const TimerAt a = {base, 0};
            a.set_latch(10);
            mem_write(a.control(), 0x11);  // timer A underflowing all the time
            b.set_latch(500);
            Cpu.cycles = 0;
            mem_write(b.control(), c.crb);
            EXPECT_EQ(mem_read(b.control()), c.crb & 0xEF);
            run_to(499);
            EXPECT_EQ(mem_read(b.icr()) & 0x02, 0);
            run_to(500);
            EXPECT_EQ(mem_read(b.icr()) & 0x02, c.counts ? 0x02 : 0x00);
            if (!c.counts) {
                EXPECT_EQ(b.action(), CYCLE_IDLE);
                run_to(100000);
                EXPECT_EQ(mem_read(b.icr()) & 0x02, 0);
                EXPECT_EQ(b.read_count(), 500);
            }
        }
    }
}

TEST_F(CiaTimer, ResetAfterPowerOnCountsTheFullRange)
{
    // After a reset both count and latch are 0: the first underflow is 65536 cycles
    // after the start, then one every 65537.
    Cpu.cycles = 10;
    mem_write(CIA1_BASE + 14, 0x01);
    EXPECT_EQ(Cia1.action_a, 10u + 65536);
    run_to(10 + 65536);
    EXPECT_EQ(Cia1.action_a, 10u + 65536 + 65537);
}

}  // namespace
