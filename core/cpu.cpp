// Placeholder until the interpreter lands: returns at once.
#include "core/cpu.h"

#include "core/memory.h"
#include "core/scheduler.h"

Cpu6510 Cpu;

void cpu_run() {}
void cpu_stop() {}

uint8_t cpu_status_byte()
{
    return uint8_t((Cpu.status & 0x7C) | ((Cpu.result >> 8) & 1) | (Cpu.sign & 0x80) |
                   ((Cpu.result & 0xFF) == 0 ? FLAG_Z : 0) | 0x30);
}

void cpu_set_status(uint8_t value)
{
    Cpu.status = value;
    Cpu.result = uint32_t(value & 1) << 8 | ((value & 2) ^ 2);
    Cpu.sign = value;
}

void cpu_push(uint8_t value) { Ram[0x100 + Cpu.sp--] = value; }
uint8_t cpu_pull() { return Ram[0x100 + ++Cpu.sp]; }
void cpu_check_irq()
{
    if (Scheduler.irq_line && !(Cpu.status & FLAG_I)) irq_enter();
}
