// Interrupt control of both CIAs (CIA1 on IRQ, CIA2 on NMI with its re-arm rule), the
// serial shift register, the reset and the monitor's report.
#include <gtest/gtest.h>

#include "cia_test_machine.h"

namespace {

class CiaInterrupts : public ::testing::Test {
protected:
    void SetUp() override { cia_test_machine_init(); }

    // Timer A of a chip: latch 99, continuous, started at cycle 0: underflows at 100,
    // 200, 300, ...
    static void start_timer_a(uint16_t base)
    {
        mem_write(base + 4, 99);
        mem_write(base + 5, 0);
        Cpu.cycles = 0;
        // 0x11 is START plus force load, and the force load costs one extra cycle, so from cycle 0
        // the count of 99 underflows at 0 + 99 + 1 = 100. Each later underflow comes after the
        // latch plus one reload cycle, again 100 cycles.
        mem_write(base + 14, 0x11);
        ASSERT_EQ(cia_at(base).action_a, 100u);
    }
};

TEST_F(CiaInterrupts, Cia1EnabledUnderflowEntersTheIrqAndTheIcrReadAcknowledges)
{
    // The ICR read leaves the IRQ line to the VIC's own request.
    for (uint8_t vic_request : {0x00, 0x81}) {
        // Re-initialised on each pass because the previous pass leaves the CPU inside the handler
        // with the stack and flags changed.
        cia_test_machine_init();
        SCOPED_TRACE(vic_request);
        start_timer_a(CIA1_BASE);
        // With bit 7 set, the write sets the mask bits given, here bit 0, timer A.
        mem_write(0xDC0D, 0x81);
        Cpu.status &= ~FLAG_I;
        Cpu.pc = 0x1234;
        // One cycle before the underflow nothing is flagged, so the line is still low.
        run_to(99);
        EXPECT_FALSE(Scheduler.irq_line);
        run_to(100);
        EXPECT_TRUE(Scheduler.irq_line);
        EXPECT_EQ(Cpu.pc, IRQ_VECTOR_TARGET);
        // The action at 100 enters the interrupt at once: 100 plus the 7-cycle entry.
        EXPECT_EQ(Cpu.cycles, 107u) << "interrupt entry takes 7 cycles";
        EXPECT_EQ(stacked_pc(), 0x1234);
        // stacked(1) is the pushed status; B clear marks a hardware entry, not a BRK.
        EXPECT_EQ(stacked(1) & FLAG_B, 0);

        // Set only after the entry, so the check below sees the ICR read alone. With 0x81 the VIC
        // still asks, so the line must stay high.
        Vic.regs[0x19] = vic_request;
        EXPECT_EQ(mem_read(0xDC0D), 0x81);
        EXPECT_EQ(mem_read(0xDC0D), 0x00) << "the read clears the flags";
        EXPECT_EQ(Scheduler.irq_line, vic_request != 0);
    }
}

TEST_F(CiaInterrupts, Cia1RequestsAtEveryEnabledFlag)
{
    start_timer_a(CIA1_BASE);
    mem_write(0xDC0D, 0x81);
    Cpu.status &= ~FLAG_I;
    run_to(100);
    ASSERT_EQ(Cpu.pc, IRQ_VECTOR_TARGET);
    // One entry pushes three bytes (PC high, PC low, status), so the second entry must leave SP
    // three lower.
    const uint8_t sp_after_first = Cpu.sp;
    // The handler clears I without reading the ICR: bit 7 is still set, yet the next
    // flag requests again.
    Cpu.status &= ~FLAG_I;
    // A distinct PC, so the stacked address shows the second entry really happened.
    Cpu.pc = 0x2000;
    run_to(200);
    EXPECT_EQ(Cpu.sp, uint8_t(sp_after_first - 3));
    EXPECT_EQ(stacked_pc(), 0x2000);
    EXPECT_EQ(Cpu.pc, IRQ_VECTOR_TARGET);
}

TEST_F(CiaInterrupts, IrqWithIFlagSetOnlyRaisesTheLine)
{
    start_timer_a(CIA1_BASE);
    mem_write(0xDC0D, 0x81);
    Cpu.pc = 0x1234;
    const uint8_t sp = Cpu.sp;
    run_to(100);
    EXPECT_TRUE(Scheduler.irq_line);
    EXPECT_EQ(Cpu.pc, 0x1234);
    EXPECT_EQ(Cpu.sp, sp);
    // The CLI of the program takes it.
    Cpu.status &= ~FLAG_I;
    // This is the check the interpreter makes after CLI; the line is still high, so the entry
    // happens now.
    cpu_check_irq();
    EXPECT_EQ(Cpu.pc, IRQ_VECTOR_TARGET);
}

TEST_F(CiaInterrupts, Cia2GivesOneNmiPerRisingFlagUntilTheIcrIsRead)
{
    start_timer_a(CIA2_BASE);
    mem_write(0xDD0D, 0x81);
    Cpu.pc = 0x1234;  // I is set: an NMI does not care
    const uint8_t sp = Cpu.sp;
    run_to(100);
    EXPECT_EQ(Cpu.pc, NMI_VECTOR_TARGET);
    EXPECT_EQ(Cpu.sp, uint8_t(sp - 3));
    EXPECT_EQ(stacked_pc(), 0x1234);
    EXPECT_EQ(stacked(1) & FLAG_B, 0);
    EXPECT_FALSE(Scheduler.irq_line) << "CIA2 never touches the IRQ line";

    Cpu.pc = 0x2000;
    // The underflows at 200 and 300 flag timer A again, but bit 7 is still set, so there is no new
    // edge for the NMI.
    run_to(200);
    run_to(300);
    EXPECT_EQ(Cpu.pc, 0x2000) << "bit 7 still set: no second NMI";
    EXPECT_EQ(Cpu.sp, uint8_t(sp - 3));

    // Raised by hand to show that reading CIA2's ICR never drops the IRQ line.
    Scheduler.irq_line = true;
    EXPECT_EQ(mem_read(0xDD0D), 0x81);
    EXPECT_TRUE(Scheduler.irq_line) << "a CIA2 ICR read leaves the IRQ line alone";
    Scheduler.irq_line = false;
    // After the read clears bit 7, the underflow at 400 is a fresh rising flag.
    run_to(399);
    EXPECT_EQ(Cpu.pc, 0x2000);
    run_to(400);
    EXPECT_EQ(Cpu.pc, NMI_VECTOR_TARGET) << "re-armed by the read";
    EXPECT_EQ(stacked_pc(), 0x2000);
}

TEST_F(CiaInterrupts, EnablingAFlaggedSourceRaisesNothing)
{
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        cia_test_machine_init();
        SCOPED_TRACE(base);
        start_timer_a(base);
        Cpu.status &= ~FLAG_I;
        Cpu.pc = 0x1234;
        run_to(100);  // flagged while masked
        mem_write(base + 13, 0x81);
        EXPECT_EQ(Cpu.pc, 0x1234);
        EXPECT_FALSE(Scheduler.irq_line);
        EXPECT_EQ(mem_read(base + 13), 0x01) << "bit 7 not set by the enable";
        run_to(200);
        EXPECT_EQ(Cpu.pc, interrupt_target(base)) << "the next underflow does";
    }
}

TEST_F(CiaInterrupts, DisablingTheLastFlaggedSourceDropsBitSeven)
{
    struct Case {
        uint8_t enable, disable;
        uint8_t flags_after;  // as read afterwards
        uint32_t mask_after;
    };
    // Timer A and B both flagged and enabled.
    const Case cases[] = {
        {0x83, 0x01, 0x83, 0x02},  // B still enabled and flagged: bit 7 stays
        {0x83, 0x03, 0x03, 0x00},  // nothing enabled is flagged: bit 7 drops
        {0x81, 0x01, 0x03, 0x00},  // only A was enabled
        {0x81, 0x04, 0x83, 0x01},  // disabling an unflagged source changes nothing
    };
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            SCOPED_TRACE(std::to_string(base) + " disable " + std::to_string(c.disable));
            CiaState& cia = cia_at(base);
            mem_write(base + 13, c.enable);
            mem_write(base + 4, 99);
            mem_write(base + 5, 0);
            mem_write(base + 6, 99);
            mem_write(base + 7, 0);
            Cpu.cycles = 0;
            // 0x19 is START, one-shot and force load on both timers, so both latches of 99
            // underflow together at 100.
            mem_write(base + 14, 0x19);
            mem_write(base + 15, 0x19);
            run_to(100);  // I set: CIA1 only raises the line
            // Both flags are set, plus bit 7, because at least one enabled source is flagged.
            ASSERT_EQ(cia.regs[13], 0x83);
            // Cleared so that CIA1's IRQ line follows only bit 7 of its own ICR.
            Vic.regs[0x19] = 0;
            // Without bit 7 the write clears the mask bits given, and bit 7 is worked out again
            // from the sources still enabled.
            mem_write(base + 13, c.disable);
            EXPECT_EQ(cia.icr_mask, c.mask_after);
            // Only CIA1 drives the IRQ line, so the line is checked for it alone.
            if (base == CIA1_BASE) {
                EXPECT_EQ(Scheduler.irq_line, (c.flags_after & 0x80) != 0);
            }
            EXPECT_EQ(mem_read(base + 13), c.flags_after);
        }
    }
}

TEST_F(CiaInterrupts, SerialRegisterTakesSixteenUnderflowsPerByte)
{
    struct Case {
        int writes;
        int underflows_to_flag;
    };
    // One byte takes 16 underflows, two for each of its eight bits. With a second write the only
    // flag comes at the 32nd underflow, after both bytes.
    const Case cases[] = {{1, 16}, {2, 32}};
    for (uint16_t base : {CIA1_BASE, CIA2_BASE}) {
        for (const Case& c : cases) {
            cia_test_machine_init();
            SCOPED_TRACE(std::to_string(base) + " writes " + std::to_string(c.writes));
            start_timer_a(base);
            for (int i = 0; i < c.writes; i++) mem_write(base + 12, uint8_t(0x55 + i));
            // The serial register reads back the last byte written.
            EXPECT_EQ(mem_read(base + 12), 0x55 + c.writes - 1);
            int flags_seen = 0;
            for (int n = 1; n <= 40; n++) {
                // Each ICR read clears the flags, so bit 0 shows up anew at every underflow and
                // bit 3 only on the underflow that ends the transfer.
                run_to(100u * n);
                uint8_t flags = mem_read(base + 13);
                ASSERT_EQ(flags & 0x01, 0x01);
                if (flags & 0x08) {
                    EXPECT_EQ(n, c.underflows_to_flag);
                    flags_seen++;
                }
            }
            EXPECT_EQ(flags_seen, 1);
        }
    }
}

TEST_F(CiaInterrupts, SerialDoneRaisesTheInterruptWhenEnabled)
{
    start_timer_a(CIA1_BASE);
    // Enables the serial flag only; timer A's flag is set but masked.
    mem_write(0xDC0D, 0x88);
    Cpu.sp = 0xFF;
    mem_write(0xDC0C, 0xAA);
    // 1500 is the 15th underflow, one short of the 16 the byte needs; the 16th comes at 1600.
    run_to(1500);
    EXPECT_FALSE(Scheduler.irq_line);
    run_to(1600);
    EXPECT_TRUE(Scheduler.irq_line);
    // Bit 3 with bit 7 from the enabled serial flag, plus timer A's bit 0, which is set though it
    // is masked.
    EXPECT_EQ(mem_read(0xDC0D), 0x89);
}

TEST_F(CiaInterrupts, ResetClearsTheChipButKeepsDividerAndSerialState)
{
    for (CiaState* cia : {&Cia1, &Cia2}) {
        uint16_t base = cia == &Cia1 ? CIA1_BASE : CIA2_BASE;
        start_timer_a(base);
        mem_write(base + 13, 0x85);
        // With CRB bit 7 set, TOD writes go to the alarm, so this hours write sets the alarm's
        // hours.
        mem_write(base + 15, 0x80);
        mem_write(base + 11, 0x01);  // alarm hours
        mem_write(base + 15, 0x00);
        mem_write(base + 11, 0x05);  // halts the clock
        (void)mem_read(base + 11);    // latches it
        // Two writes leave the serial register with its shift count and a pending byte.
        mem_write(base + 12, 1);
        mem_write(base + 12, 2);
        cia->tod_divider = 3;
    }
    cia_reset();
    for (CiaState* cia : {&Cia1, &Cia2}) {
        for (int r = 0; r < 16; r++) EXPECT_EQ(cia->regs[r], 0) << r;
        EXPECT_EQ(cia->timer_a, 0);
        EXPECT_EQ(cia->timer_b, 0);
        EXPECT_EQ(cia->action_a, CYCLE_IDLE);
        EXPECT_EQ(cia->action_b, CYCLE_IDLE);
        EXPECT_EQ(cia->icr_mask, 0u);
        EXPECT_EQ(cia->tod_alarm[3], 0);
        EXPECT_FALSE(cia->tod_latched);
        EXPECT_FALSE(cia->tod_halted);
        // The divider and the serial state survive the reset, and so do the shift count of 16 and
        // the pending byte.
        EXPECT_EQ(cia->tod_divider, 3);
        EXPECT_EQ(cia->sdr_count, 16);
        EXPECT_TRUE(cia->sdr_pending);
    }
}

TEST_F(CiaInterrupts, MonitorReportShowsMaskFlagsAlarmAndTimers)
{
    mem_write(0xDD0D, 0x85);
    // With CRB bit 7 set, the four writes set the alarm's tenths, seconds, minutes and hours, and
    // the report lists them in that order.
    mem_write(0xDD0F, 0x80);
    mem_write(0xDD08, 0x07);
    mem_write(0xDD09, 0x59);
    mem_write(0xDD0A, 0x30);
    mem_write(0xDD0B, 0x91);
    mem_write(0xDD0F, 0x00);
    mem_write(0xDD0B, 0x02);  // halted
    (void)mem_read(0xDD0B);   // latched
    mem_write(0xDD04, 0x10);
    mem_write(0xDD05, 0x27);  // latch and count 10000
    // Started without force load at cycle 5000 from a count of 10000, so the action is due at
    // 15000.
    Cpu.cycles = 5000;
    mem_write(0xDD0E, 0x01);
    testing::internal::CaptureStdout();
    // Cia1 was never touched; its idle actions print as -1.
    cia_report(Cia2, 2);
    cia_report(Cia1, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Cia2: Mask $05 Alarm: BS 07 59 30 91\n"
              "  TimerA=   10000 Latch=   10000 Action=   15000\n"
              "  TimerB=       0 Latch=       0 Action=      -1\n"
              "Cia1: Mask $00 Alarm: -- 00 00 00 00\n"
              "  TimerA=       0 Latch=       0 Action=      -1\n"
              "  TimerB=       0 Latch=       0 Action=      -1\n");
}

}  // namespace
