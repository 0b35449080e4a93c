// Placeholder until the monitor lands.
#include "monitor/monitor.h"

#include "core/cpu.h"
#include "core/scheduler.h"

uint32_t MonitorActionCycle = CYCLE_IDLE;
void (*MonitorAction)() = nullptr;
namespace {
void hook_nothing() {}
}  // namespace
void (*RetraceHook)() = hook_nothing;

void monitor_slot_action()
{
    MonitorActionCycle = CYCLE_IDLE;
    scheduler_recompute();
    if (MonitorAction) MonitorAction();
}

void monitor_request()
{
    MonitorActionCycle = Cpu.cycles + 1;
    MonitorAction = [] { monitor_enter(nullptr); };
    scheduler_recompute();
}

void monitor_enter(const char*) {}
void monitor_show_registers() {}
