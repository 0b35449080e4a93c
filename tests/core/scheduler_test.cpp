/*
 * Exercises the scheduler and the CPU entry points around it by setting the machine's globals
 * (Vic, Cia1, Cia2, MonitorActionCycle, Cpu, Ram, KernelRom) by hand, calling one routine and
 * reading back what it changed. scheduler_recompute picks the earliest of the VIC, CIA and monitor
 * slots into Scheduler.next_action_cycle and next_action, so each test recomputes after changing a
 * slot and only then reads the choice. The remaining tests cover interrupt entry, machine_reset,
 * scheduler_rebase, the kernel trap patches with trap_dispatch, and kernel_status_or.
 */
#include <gtest/gtest.h>

#include <string>

#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

class Scheduling : public ::testing::Test {
protected:
    // Every test starts from a freshly initialised machine, so slots, registers and RAM written by
    // one test do not carry into the next.
    void SetUp() override { test_machine_init(0x1000); }
};

TEST_F(Scheduling, EarliestSlotWinsAndTiesGoToTheLowerSlot)
{
    Vic.line_action_cycle = 500;
    Vic.irq_action_cycle = CYCLE_IDLE;
    // Idling every CIA slot and the monitor leaves the line slot at 500 as the only active one.
    Cia1.action_a = Cia1.action_b = Cia2.action_a = Cia2.action_b = CYCLE_IDLE;
    MonitorActionCycle = CYCLE_IDLE;
    scheduler_recompute();
    EXPECT_EQ(Scheduler.next_action_cycle, 500u);
    EXPECT_EQ(Scheduler.next_action, &vic_line_action);

    Cia2.action_a = 300;
    Cia1.action_a = 300;  // same cycle: CIA1 timer A (slot 3) before CIA2 timer A (slot 5)
    scheduler_recompute();
    EXPECT_EQ(Scheduler.next_action_cycle, 300u);
    EXPECT_EQ(Scheduler.next_action, &cia1_timer_a_action);

    // Cycle 10 is earlier than both CIA slots at 300, so the monitor slot wins.
    MonitorActionCycle = 10;
    scheduler_recompute();
    EXPECT_EQ(Scheduler.next_action, &monitor_slot_action);

    // With everything idle but the line slot, the line slot is next; an idle slot
    // (all ones) is never chosen while another is active, even one at $FFFFFFFE.
    Cia1.action_a = Cia2.action_a = MonitorActionCycle = CYCLE_IDLE;
    Vic.line_action_cycle = 0xFFFFFFFE;
    scheduler_recompute();
    EXPECT_EQ(Scheduler.next_action_cycle, 0xFFFFFFFEu);
    EXPECT_EQ(Scheduler.next_action, &vic_line_action);
}

// Reads the stack byte depth places above the stack pointer in page 1; the uint8_t cast wraps
// within $0100-$01FF. After an interrupt taken with SP at $FF, three pushes leave SP at $FC, so
// pulled(3) is $01FF (PC high), pulled(2) is $01FE (PC low) and pulled(1) is $01FD (P).
uint8_t pulled(int depth) { return Ram[0x100 + uint8_t(Cpu.sp + depth)]; }

TEST_F(Scheduling, IrqWaitsForIClearAndNmiDoesNot)
{
    // The vectors are stored low byte first.
    KernelRom[0x1FFE] = 0x00;  // IRQ vector $4000
    KernelRom[0x1FFF] = 0x40;
    KernelRom[0x1FFA] = 0x00;  // NMI vector $5000
    KernelRom[0x1FFB] = 0x50;
    Cpu.pc = 0x1234;
    Cpu.sp = 0xFF;
    Cpu.status |= FLAG_I;
    uint32_t before = Cpu.cycles;
    irq_request();
    EXPECT_TRUE(Scheduler.irq_line);
    EXPECT_EQ(Cpu.pc, 0x1234);
    EXPECT_EQ(Cpu.cycles, before);

    Cpu.status &= ~FLAG_I;
    irq_request();
    EXPECT_EQ(Cpu.pc, 0x4000);
    EXPECT_EQ(Cpu.cycles, before + 7);
    EXPECT_TRUE(Cpu.status & FLAG_I);
    EXPECT_EQ(pulled(3), 0x12);
    EXPECT_EQ(pulled(2), 0x34);
    EXPECT_EQ(pulled(1) & (FLAG_B | FLAG_5), FLAG_5);  // bit 4 clear in an interrupt's P

    // NMI is taken with I set.
    Cpu.pc = 0x2000;
    nmi_request();
    EXPECT_EQ(Cpu.pc, 0x5000);
    EXPECT_EQ(Cpu.cycles, before + 14);
    EXPECT_EQ(pulled(3), 0x20);
    EXPECT_EQ(pulled(1) & FLAG_B, 0);
}

TEST_F(Scheduling, ResetKeepsRamRegistersAndDecimalFlag)
{
    Ram[0x0800] = 0xAB;
    Cpu.a = 1;
    Cpu.x = 2;
    Cpu.y = 3;
    Cpu.sp = 0x80;
    Cpu.status = FLAG_D | FLAG_V | FLAG_B | FLAG_5;
    Cpu.cycles = 12345;
    Scheduler.irq_line = true;
    MonitorActionCycle = 50;
    // These port writes select configuration 0, where $FFFC would come from RAM; after the reset
    // the configuration reads 7 and the vector comes from KernelRom.
    port_write(0, 0x07);
    port_write(1, 0x00);
    KernelRom[0x1FFC] = 0x00;
    KernelRom[0x1FFD] = 0xE0;
    Ram[0xFFFC] = 0x00;
    Ram[0xFFFD] = 0x90;  // the configuration 0 RAM vector must not be used
    machine_reset();
    EXPECT_EQ(Ram[0x0800], 0xAB);
    EXPECT_EQ(Cpu.a, 1);
    EXPECT_EQ(Cpu.x, 2);
    EXPECT_EQ(Cpu.y, 3);
    EXPECT_EQ(Cpu.sp, 0x80);
    EXPECT_EQ(Cpu.status, FLAG_D | FLAG_I);
    EXPECT_EQ(Cpu.cycles, 0u);
    EXPECT_EQ(Cpu.pc, 0xE000);
    EXPECT_FALSE(Scheduler.irq_line);
    EXPECT_EQ(MonitorActionCycle, CYCLE_IDLE);
    EXPECT_EQ(memory_config(), 7);
    // The reset reschedules the line slot at cycle 0 as the first action.
    EXPECT_EQ(Scheduler.next_action_cycle, 0u);
    EXPECT_EQ(Scheduler.next_action, &vic_line_action);
}

TEST_F(Scheduling, RebaseKeepsEveryDistanceAndIdleSlots)
{
    // Above REBASE_LIMIT every active slot and the cycle counter move down by the same amount:
    // 0x10000005 becomes 0x0FF00006, a shift of 0xFFFFF. The line slot stays 0xB ahead, CIA1 timer
    // A stays 100 ahead and CIA2 timer B stays 0x3FB ahead.
    Cpu.cycles = 0x10000005;
    Vic.line_action_cycle = 0x10000010;
    Vic.irq_action_cycle = CYCLE_IDLE;
    Cia1.action_a = 0x10000005 + 100;
    Cia1.action_b = CYCLE_IDLE;
    Cia2.action_a = CYCLE_IDLE;
    Cia2.action_b = 0x10000400;
    MonitorActionCycle = CYCLE_IDLE;
    scheduler_rebase();
    EXPECT_EQ(Cpu.cycles, 0x0FF00006u);
    EXPECT_EQ(Vic.line_action_cycle - Cpu.cycles, 0xBu);
    EXPECT_EQ(Cia1.action_a - Cpu.cycles, 100u);
    EXPECT_EQ(Cia2.action_b - Cpu.cycles, 0x3FBu);
    EXPECT_EQ(Vic.irq_action_cycle, CYCLE_IDLE);
    EXPECT_EQ(Cia1.action_b, CYCLE_IDLE);
    // The rebase also recomputes the choice, and the line slot, 0xB ahead, is the earliest.
    EXPECT_EQ(Scheduler.next_action_cycle, Vic.line_action_cycle);

    // At or below the limit nothing moves.
    Cpu.cycles = REBASE_LIMIT;
    uint32_t line = Vic.line_action_cycle;
    scheduler_rebase();
    EXPECT_EQ(Cpu.cycles, REBASE_LIMIT);
    EXPECT_EQ(Vic.line_action_cycle, line);
}

TEST_F(Scheduling, KernelPatchesAndTrapDispatch)
{
    // Each of the eight kernel addresses gets opcode $02 followed by the trap number 1 to 8.
    kernel_patch_traps();
    const uint16_t patched[8] = {0xED09, 0xEDC7, 0xEDEF, 0xEE13, 0xED0C, 0xEDB9, 0xEDFE, 0xEDDD};
    for (int n = 1; n <= 8; n++) {
        EXPECT_EQ(RomSpace[patched[n - 1]], 0x02);
        EXPECT_EQ(RomSpace[patched[n - 1] + 1], n);
    }

    struct Case {
        uint8_t trap;
        uint16_t resume;
        bool stores_secondary;
    };
    const Case cases[] = {{1, 0xEE82, false}, {2, 0xEE82, true}, {3, 0xEE82, false}, {4, 0xEE80, false},
                          {5, 0xEE82, false}, {6, 0xEE82, true}, {7, 0xEE82, false}, {8, 0xEDEB, false}};
    for (const Case& c : cases) {
        Cpu.pc = patched[c.trap - 1];
        Cpu.a = 0x6F;
        Cpu.x = 0x11;
        Cpu.y = 0x22;
        Cpu.status = FLAG_I | FLAG_D;
        // Both cells are cleared so that any write by the trap shows; only traps 2 and 6 store A
        // in ZP_SECONDARY.
        Ram[ZP_SECONDARY] = 0;
        Ram[ZP_RECEIVED] = 0;
        trap_dispatch(c.trap);
        // Every trap keeps A, X, Y and P; traps resume at $EE82 except trap 4 at $EE80 and trap 8
        // at $EDEB.
        EXPECT_EQ(Cpu.pc, c.resume) << int(c.trap);
        EXPECT_EQ(Cpu.a, 0x6F);
        EXPECT_EQ(Cpu.x, 0x11);
        EXPECT_EQ(Cpu.y, 0x22);
        EXPECT_EQ(Cpu.status, FLAG_I | FLAG_D);
        EXPECT_EQ(Ram[ZP_SECONDARY], c.stores_secondary ? 0x6F : 0);
    }
    // Trap 4 with nobody talking receives a carriage return into $A4.
    trap_dispatch(4);
    EXPECT_EQ(Ram[ZP_RECEIVED], 13);
}

TEST_F(Scheduling, UnknownTrapReportsAndRequestsTheMonitor)
{
    Cpu.pc = 0x1000;
    Cpu.cycles = 400;
    Vic.line_action_cycle = 420;
    testing::internal::CaptureStdout();
    // An unknown trap number prints its number with the PC and leaves PC on the trap.
    trap_dispatch(9);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Illegal emulator trap 9 at $1000\n");
    EXPECT_EQ(Cpu.pc, 0x1000);  // stays on the trap
    // The monitor is requested one cycle after the current cycle (400 + 1), which is earlier than
    // the line slot at 420 and so becomes the next action.
    EXPECT_EQ(MonitorActionCycle, 401u);
    EXPECT_EQ(Scheduler.next_action_cycle, 401u);
    // Puts the monitor slot back to idle.
    MonitorActionCycle = CYCLE_IDLE;
}

TEST_F(Scheduling, StatusBitsAreOnlyOred)
{
    Ram[ZP_STATUS] = 0x40;
    // Bits are only set, never cleared: 0x40 | 0x02 | 0x80 gives 0xC2.
    kernel_status_or(0x02);
    kernel_status_or(0x80);
    EXPECT_EQ(Ram[ZP_STATUS], 0xC2);
}

}  // namespace
