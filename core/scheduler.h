// The action scheduler: seven slots of absolute cycle times, the IRQ line, NMI,
// interrupt entry and the machine reset (the devices' part through Hooks.reset_devices).
#pragma once

#include <cstdint>

#include "core/cpu.h"

using ActionFn = void (*)();

// A slot whose cycle value is all ones holds nothing.
constexpr uint32_t CYCLE_IDLE = 0xFFFFFFFFu;

// Slot order decides ties: the lower slot runs first.
enum SchedulerSlot {
    SLOT_VIC_LINE = 0,
    SLOT_RASTER_IRQ = 1,
    SLOT_CIA1_A = 2,
    SLOT_CIA1_B = 3,
    SLOT_CIA2_A = 4,
    SLOT_CIA2_B = 5,
    SLOT_MONITOR = 6,
    SLOT_COUNT = 7,
};

struct ActionScheduler {
    // Each slot's cycle value lives in its owner's record; the scheduler reads it there.
    uint32_t* cycle[SLOT_COUNT];
    ActionFn action[SLOT_COUNT];
    uint32_t next_action_cycle;
    ActionFn next_action;
    // The earliest of the slots after the VIC line slot, as the last full recompute
    // found it: the line slot moves every 63 cycles, the others far less often.
    uint32_t other_cycle;
    ActionFn other_action;
    bool irq_line;  // the processor's IRQ input
    // Interrupt requests raised in the middle of an instruction, made right after it.
    uint8_t deferred_interrupts;
};

extern ActionScheduler Scheduler;

// Slot `slot` runs `action` when the cycle counter reaches the word at `cycle`, which
// lives in the slot owner's record. Every slot is bound once at start-up, from app/.
void scheduler_bind(SchedulerSlot slot, uint32_t* cycle, ActionFn action);
void scheduler_recompute();
// The same result when only the VIC line slot has moved since the last recompute.
void scheduler_line_moved();

// A chip register access runs in the middle of an instruction, while PC still addresses
// it and before its cycles are added: an interrupt entered there would push the wrong
// address. Such requests are made right after the instruction instead: the scheduler's
// check is forced until they are.
constexpr uint8_t DEFER_IRQ = 0x01, DEFER_NMI = 0x02;
void interrupt_after_instruction(uint8_t which);

// An enabled IRQ source fires, an NMI comes: what the processor of the chosen mode does
// with them (CpuMode). The standard processor enters the interrupt at once, unless I
// masks the IRQ or a register access is under way; the exact one only drives the lines.
inline void irq_request() { CpuMode.irq_request(); }
inline void nmi_request() { CpuMode.nmi_request(); }
void irq_request_standard();
void nmi_request_standard();
void irq_enter();
void machine_reset();
// The standard processor's part of the machine reset: I set (D kept; V, B and bit 5
// cleared) and PC from the reset vector.
void cpu_reset_standard();

// Above $0FFFFFFF the cycle counter and every cycle value taking part in
// comparisons with it are lowered by $FFFFF. Called once per frame.
constexpr uint32_t REBASE_LIMIT = 0x0FFFFFFFu;
constexpr uint32_t REBASE_AMOUNT = 0xFFFFFu;
void scheduler_rebase();
