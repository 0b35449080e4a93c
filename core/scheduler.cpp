#include "core/scheduler.h"

#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "core/memory.h"

ActionScheduler Scheduler;

void scheduler_bind(SchedulerSlot slot, uint32_t* cycle, ActionFn action)
{
    Scheduler.cycle[slot] = cycle;
    Scheduler.action[slot] = action;
}

namespace {

// Due at once: makes the requests raised during the last instruction, after the
// scheduler has found its real next action again.
void deferred_interrupts_action()
{
    uint8_t which = Scheduler.deferred_interrupts;
    Scheduler.deferred_interrupts = 0;
    scheduler_recompute();
    if (which & DEFER_IRQ) irq_request();
    if (which & DEFER_NMI) nmi_request();
}

}  // namespace

void interrupt_after_instruction(uint8_t which)
{
    Scheduler.deferred_interrupts |= which;
    scheduler_recompute();
}

void scheduler_recompute()
{
    // Strictly smaller wins, so ties go to the lower slot and an idle slot (all ones)
    // is never chosen while another is active.
    int best = SLOT_VIC_LINE + 1;
    uint32_t best_cycle = *Scheduler.cycle[best];
    for (int slot = best + 1; slot < SLOT_COUNT; slot++) {
        uint32_t c = *Scheduler.cycle[slot];
        if (c < best_cycle) {
            best_cycle = c;
            best = slot;
        }
    }
    Scheduler.other_cycle = best_cycle;
    Scheduler.other_action = Scheduler.action[best];
    scheduler_line_moved();
}

void scheduler_line_moved()
{
    // The line slot comes first among equals.
    uint32_t line = *Scheduler.cycle[SLOT_VIC_LINE];
    if (line <= Scheduler.other_cycle) {
        Scheduler.next_action_cycle = line;
        Scheduler.next_action = Scheduler.action[SLOT_VIC_LINE];
    } else {
        Scheduler.next_action_cycle = Scheduler.other_cycle;
        Scheduler.next_action = Scheduler.other_action;
    }
    if (Scheduler.deferred_interrupts) [[unlikely]] {
        Scheduler.next_action_cycle = 0;
        Scheduler.next_action = deferred_interrupts_action;
    }
    // A quit signal keeps the check forced (the run loop then ends), also when it came
    // while this overwrote the forcing its handler made.
    if (quit_signal_pending()) [[unlikely]] Scheduler.next_action_cycle = 0;
}

namespace {

// Push PC and P (bit 4 clear) and continue at the vector; both interrupts take 7 cycles.
void interrupt_entry(uint16_t vector)
{
    cpu_push(uint8_t(Cpu.pc >> 8));
    cpu_push(uint8_t(Cpu.pc));
    cpu_push(cpu_status_byte() & ~FLAG_B);
    Cpu.status |= FLAG_I;
    Cpu.pc = memory_vector(vector);
    Cpu.cycles += 7;
}

}  // namespace

void irq_enter() { interrupt_entry(0xFFFE); }

void irq_request_standard()
{
    Scheduler.irq_line = true;
    if (Cpu.status & FLAG_I) return;  // waits for CLI, PLP or RTI
    if (CpuInAccess) return interrupt_after_instruction(DEFER_IRQ);
    irq_enter();
}

void nmi_request_standard()
{
    if (CpuInAccess) return interrupt_after_instruction(DEFER_NMI);
    interrupt_entry(0xFFFA);
}

void machine_reset()
{
    Scheduler.irq_line = false;
    Scheduler.deferred_interrupts = 0;
    memory_reset();
    Hooks.reset_devices();
    Front->set_leds(0x49);
    Front->reset_output();
    Cpu.cycles = 0;
    // Every slot has changed: the earliest of them is found anew, then the first line
    // action is due at once.
    scheduler_recompute();
    Scheduler.next_action_cycle = 0;
    Scheduler.next_action = Scheduler.action[SLOT_VIC_LINE];
    CpuMode.reset();
}

void cpu_reset_standard()
{
    // D kept, I set; V, B and bit 5 cleared.
    Cpu.status = uint8_t((Cpu.status & FLAG_D) | FLAG_I);
    Cpu.pc = memory_vector(0xFFFC);
}

void scheduler_rebase()
{
    if (Cpu.cycles <= REBASE_LIMIT) return;
    Cpu.cycles -= REBASE_AMOUNT;
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        uint32_t& c = *Scheduler.cycle[slot];
        if (slot == SLOT_VIC_LINE || c != CYCLE_IDLE) c -= REBASE_AMOUNT;
    }
    cpu_exact_rebase(REBASE_AMOUNT);
    Hooks.rebase_devices(REBASE_AMOUNT);
    scheduler_recompute();
}
