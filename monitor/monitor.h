// The machine-code monitor on the terminal, and the vertical-retrace hooks.
#pragma once

#include <cstdint>

extern uint32_t MonitorActionCycle;  // scheduler slot 7
extern void (*MonitorAction)();
extern void (*RetraceHook)();

// The scheduler's slot-7 action: runs MonitorAction.
void monitor_slot_action();
void monitor_request();
void monitor_enter(const char* message);
void monitor_show_registers();
