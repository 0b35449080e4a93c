// Idle loops: the rounds of a wait loop that end before the next timed action are
// counted at once instead of run. A program that waits in such loops for CIA
// interrupts, and records when each interrupt came, must give the same record, the
// same machine and the same cycle count as when it is run one instruction at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

constexpr uint32_t RUN_CYCLES = 250000;  // about 13 frames, 202 interrupts

uint32_t StopAt;

// Actions of the monitor's slot, which fires once per setting.
void stop_action() { cpu_stop(); }

// Due after every instruction: the interpreter never sees a stretch without an action,
// so it runs every round of every loop.
void every_instruction_action()
{
    if (int32_t(Cpu.cycles - StopAt) >= 0) return stop_action();
    MonitorAction = every_instruction_action;
    MonitorActionCycle = Cpu.cycles + 1;
    scheduler_recompute();
}

// The program: CIA1 timer A interrupts every 1234 cycles, timer B runs free. The main
// program waits for the interrupt in "LDA $FB / BEQ" and then in "BIT $FC / BPL" loops
// (the handler sets $FB and $FC in turn), 20 times, then jumps to itself. The handler
// records timer B's low byte (the cycle of its entry) at $2000 + n and the low byte of
// the interrupted address at $2100 + n.
std::vector<uint8_t> main_program()
{
    return {
        0xA9, 0xD2, 0x8D, 0x04, 0xDC,  // $1000 LDA #$D2, STA $DC04
        0xA9, 0x04, 0x8D, 0x05, 0xDC,  // $1005 LDA #$04, STA $DC05
        0xA9, 0xFF, 0x8D, 0x06, 0xDC,  // $100A LDA #$FF, STA $DC06
        0x8D, 0x07, 0xDC,              // $100F STA $DC07
        0xA9, 0x81, 0x8D, 0x0D, 0xDC,  // $1012 LDA #$81, STA $DC0D
        0xA9, 0x11, 0x8D, 0x0E, 0xDC,  // $1017 LDA #$11, STA $DC0E
        0x8D, 0x0F, 0xDC,              // $101C STA $DC0F
        0xA2, 0x14,                    // $101F LDX #20
        0x58,                          // $1021 CLI
        0xA5, 0xFB, 0xF0, 0xFC,        // $1022 LDA $FB, BEQ $1022
        0xA9, 0x00, 0x85, 0xFB,        // $1026 LDA #0, STA $FB
        0x24, 0xFC, 0x10, 0xFC,        // $102A BIT $FC, BPL $102A
        0xA9, 0x00, 0x85, 0xFC,        // $102E LDA #0, STA $FC
        0xCA, 0xD0, 0xED,              // $1032 DEX, BNE $1022
        0x4C, 0x35, 0x10,              // $1035 JMP $1035
    };
}

std::vector<uint8_t> interrupt_handler()
{
    return {
        0x48, 0x8A, 0x48,              // $1100 PHA, TXA, PHA
        0xAD, 0x06, 0xDC,              // $1103 LDA $DC06
        0xA6, 0xFD,                    // $1106 LDX $FD
        0x9D, 0x00, 0x20,              // $1108 STA $2000,X
        0xBA,                          // $110B TSX
        0xBD, 0x04, 0x01,              // $110C LDA $0104,X: the interrupted address, low
        0xA6, 0xFD,                    // $110F LDX $FD
        0x9D, 0x00, 0x21,              // $1111 STA $2100,X
        0xE6, 0xFD,                    // $1114 INC $FD
        0xAD, 0x0D, 0xDC,              // $1116 LDA $DC0D
        0xA5, 0xFE, 0x49, 0x01,        // $1119 LDA $FE, EOR #1
        0x85, 0xFE, 0xF0, 0x06,        // $111D STA $FE, BEQ $1127
        0xA9, 0x01, 0x85, 0xFB,        // $1121 LDA #1, STA $FB
        0xD0, 0x04,                    // $1125 BNE $112B
        0xA9, 0x80, 0x85, 0xFC,        // $1127 LDA #$80, STA $FC
        0x68, 0xAA, 0x68, 0x40,        // $112B PLA, TAX, PLA, RTI
    };
}

struct Outcome {
    std::vector<uint8_t> ram;
    uint32_t cycles;
    uint16_t pc;
    uint8_t a, x, y, sp, p;
};

Outcome run(bool one_instruction_at_a_time)
{
    test_machine_init(0x1000);
    KernelRom[0x1FFE] = 0x00;  // IRQ vector $1100
    KernelRom[0x1FFF] = 0x11;
    memset(Ram + 0xF0, 0, 0x10);
    poke_bytes(0x1000, main_program());
    poke_bytes(0x1100, interrupt_handler());
    StopAt = Cpu.cycles + RUN_CYCLES;
    MonitorAction = one_instruction_at_a_time ? every_instruction_action : stop_action;
    MonitorActionCycle = one_instruction_at_a_time ? Cpu.cycles + 1 : StopAt;
    scheduler_recompute();
    cpu_run();
    MonitorAction = nullptr;
    MonitorActionCycle = CYCLE_IDLE;
    return {std::vector<uint8_t>(Ram, Ram + 0x10000), Cpu.cycles, Cpu.pc, Cpu.a, Cpu.x, Cpu.y, Cpu.sp,
            cpu_status_byte()};
}

TEST(IdleLoops, CountedRoundsLeaveEveryCycleAsRunRounds)
{
    Outcome counted = run(false);
    Outcome stepped = run(true);
    // The program did wait: 20 rounds of both loops, then interrupts over the JMP.
    EXPECT_GT(counted.ram[0xFD], 100);
    EXPECT_EQ(counted.ram[0x2100 + 60], 0x35) << "an interrupt taken at the JMP to itself";
    EXPECT_EQ(counted.cycles, stepped.cycles);
    EXPECT_EQ(counted.pc, stepped.pc);
    EXPECT_EQ(counted.a, stepped.a);
    EXPECT_EQ(counted.x, stepped.x);
    EXPECT_EQ(counted.y, stepped.y);
    EXPECT_EQ(counted.sp, stepped.sp);
    EXPECT_EQ(counted.p, stepped.p);
    for (size_t i = 0; i < 0x10000; i++)
        if (counted.ram[i] != stepped.ram[i]) {
            ADD_FAILURE() << "RAM at $" << std::hex << i << ": " << int(counted.ram[i]) << ", stepped "
                          << int(stepped.ram[i]);
            break;
        }
}

}  // namespace
