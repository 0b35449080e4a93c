// A machine for the CIA tests: reset, the VIC's slots idle so that only the CIA timers
// are scheduled, and a loop that runs due actions the way the interpreter does.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "test_support.h"

constexpr uint16_t CIA1_BASE = 0xDC00, CIA2_BASE = 0xDD00;
constexpr uint16_t IRQ_VECTOR_TARGET = 0x4000, NMI_VECTOR_TARGET = 0x5000;

// The chip whose registers start at `base`, and where its interrupt enters: CIA1 raises
// IRQ, CIA2 NMI.
inline CiaState& cia_at(uint16_t base) { return base == CIA1_BASE ? Cia1 : Cia2; }
inline uint16_t interrupt_target(uint16_t base) { return base == CIA1_BASE ? IRQ_VECTOR_TARGET : NMI_VECTOR_TARGET; }

inline void cia_test_machine_init()
{
    test_machine_init(0x1000);
    // The reset keeps these; start every test from the power-on state.
    for (CiaState* cia : {&Cia1, &Cia2}) {
        cia->tod_divider = 0;
        cia->sdr_count = 0;
        cia->sdr_pending = false;
    }
    KernelRom[0x1FFE] = uint8_t(IRQ_VECTOR_TARGET);
    KernelRom[0x1FFF] = uint8_t(IRQ_VECTOR_TARGET >> 8);
    KernelRom[0x1FFA] = uint8_t(NMI_VECTOR_TARGET);
    KernelRom[0x1FFB] = uint8_t(NMI_VECTOR_TARGET >> 8);
    Vic.line_action_cycle = CYCLE_IDLE;
    Vic.irq_action_cycle = CYCLE_IDLE;
    Vic.regs[0x19] = 0;
    scheduler_recompute();
    Cpu.sp = 0xFF;
    Cpu.pc = 0x1000;
    Cpu.status |= FLAG_I;
}

// The interpreter's check after an instruction: every action due by `cycle` runs.
inline void run_to(uint32_t cycle)
{
    Cpu.cycles = cycle;
    while (Cpu.cycles >= Scheduler.next_action_cycle) Scheduler.next_action();
}

// Byte `depth` above the stack pointer (1 = the last one pushed).
inline uint8_t stacked(int depth) { return Ram[0x100 + uint8_t(Cpu.sp + depth)]; }
inline uint16_t stacked_pc() { return uint16_t(stacked(2) | stacked(3) << 8); }
