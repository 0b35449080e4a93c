// The hardware-exact 6510 (ZUVEXACT=1): every bus cycle of every opcode in the order the
// NMOS chip makes it, the chip's interrupt logic, its undocumented opcodes and halts,
// and its processor port. Chosen once at start-up by cpu_select_exact; it shares the
// processor record Cpu (registers and the N, Z, C layout) with the standard interpreter.
//
// Time. Cpu.cycles counts bus cycles. Each bus cycle (a read, a write, a dummy read,
// the idle fetch of an implied opcode, a cycle of the interrupt and reset sequences, a
// cycle of a halted processor) is one step: first every timed action of the scheduler
// due at or before that cycle runs (one compare per cycle with
// Scheduler.next_action_cycle), then the access happens, then the count goes up by one.
// A chip's register handler therefore sees Cpu.cycles equal to the cycle of its own
// access, and a chip's action at cycle c comes before the processor's access at c.
// Cpu.pc addresses the executing opcode until the instruction's last cycle is done.
//
// The VIC's BA line: a read cycle waits (cycles pass, actions run, no access) while
// Cpu.cycles is below CpuExact.read_stall_until; write cycles go on. A read that waited
// counts as a cycle stolen by DMA (SHA, SHX, SHY, TAS drop their AND with it).
//
// Interrupts. The chips set the inputs at their cycles: IRQ is a level,
// Scheduler.irq_line, the OR of the sources the chips keep (irq_request sets it, the
// chips' acknowledges recompute it); NMI is an edge, latched by nmi_request until the
// processor takes it. The processor looks at both before the last cycle of each
// instruction, after the actions of the cycle before it: an interrupt that arrives in
// the last cycle waits one more instruction. A taken branch that stays in its page
// looks only before its second cycle; one that crosses a page looks there and again
// before its last cycle. CLI, SEI and PLP change I after their own look (an IRQ pending
// at CLI is taken after the instruction that follows it); RTI changes I before its
// look. IRQ and NMI enter in 7 cycles (two dummy reads at PC, PC high, PC low and P
// pushed, the vector read), BRK in the same 7; an NMI edge that comes up to the third
// cycle of a BRK or IRQ sequence takes it over (the NMI vector, B as the sequence
// pushes it). No sequence looks at the lines at its end: the first instruction of a
// handler always runs.
//
// Halts. The twelve halt opcodes freeze the processor after reading the byte behind
// them: no fetch and no interrupt any more; cycles go on and the actions run, until a
// machine reset. The emulator's traps ($02 followed by the number patched there) are
// honoured only at the Kernel patch addresses; $02 anywhere else halts, so trap 0 does
// not end the emulator in this mode.
//
// Between instructions. A machine reset made by an action (the reset key) takes effect
// when the instruction under way has ended: the 7-cycle reset sequence (two reads at
// PC, three stack reads that lower S by 3, the vector), I set, D kept. The monitor's
// slot and a task for the next boundary (cpu_at_next_boundary: a snapshot) run only
// between instructions, and a stop (cpu_stop, a quit signal) ends cpu_run there; with
// nothing scheduled at all, a halted processor ends it too.
//
// Processor port ($00/$01). A bit programmed as input reads the line outside: P0-P2
// and the cassette sense line P4 are pulled high (no key of a tape unit pressed), the
// cassette write line P3 and, through the motor driver, P5 are held low. P6 and P7 are
// not connected: an input reads the charge the bit held when it was last driven as an
// output, which leaks away after PORT_FADE_CYCLES, then 0.
#pragma once

#include <cstdint>

// About a third of a second: how long the unconnected port bits of a typical chip keep
// their charge at room temperature (it varies with the chip and its temperature).
constexpr uint32_t PORT_FADE_CYCLES = 350000;

struct CpuExactState {
    // BA: read cycles wait while Cpu.cycles is below it (0: no wait). Driven by the VIC.
    uint32_t read_stall_until;
    bool stalled;  // a read has waited since this was last cleared

    bool nmi_edge;       // an NMI edge waits for the processor
    bool interrupt_due;  // the last look at the lines found an interrupt to take next
    bool halted;         // a halt opcode froze the processor until a reset

    // What waits for the end of the instruction under way; `between` is their OR.
    bool between;
    bool reset_due;    // a machine reset
    bool monitor_due;  // the monitor's slot, put off from inside the instruction
    bool stop_due;     // the end of cpu_run

    // P6 and P7 of the processor port as inputs: the charge left on them, and the cycle
    // at which each has leaked away.
    uint8_t port_charge;
    uint32_t port_fade_at[2];
};

extern CpuExactState CpuExact;

// The RAM pages a chip that works behind the processor fetches from (the VIC): a write
// of the processor to such a page first calls CpuExactWatchHook with the address and
// the value, so that the chip catches up to the write's cycle before the byte changes.
struct CpuExactWatchState {
    uint8_t pages[256];  // 1: watched
};
extern CpuExactWatchState CpuExactWatch;
extern void (*CpuExactWatchHook)(uint16_t address, uint8_t value);

// The exact processor in place of the standard one, with its processor port; after
// memory_build (cpu_select_standard and memory_build go back).
void cpu_select_exact();
bool cpu_exact_selected();

// Every cycle value above is lowered with the cycle counter.
void cpu_exact_rebase(uint32_t amount);
