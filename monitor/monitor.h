// The machine-code monitor on the terminal, and its vertical-retrace hooks (RetraceHook
// of the frame output).
#pragma once

#include <cstdint>

extern uint32_t MonitorActionCycle;  // scheduler slot 7
extern void (*MonitorAction)();

extern uint16_t Breakpoint;           // 0: none
extern uint16_t TemporaryBreakpoint;  // the step-over target

// The scheduler's slot-7 action: runs MonitorAction.
void monitor_slot_action();
// The pending action as a number (0: none) and back, for a snapshot; false for a
// number that names no action.
int monitor_action_number(void (*action)());
bool monitor_action_of(int number, void (**action)());

// Machine reset: no monitor action is pending.
void monitor_reset();
// The monitor comes up after the current instruction.
void monitor_request();
// The same after a fatal stop: the end of the monitor's input then ends the program
// with EXIT_FATAL_STOP.
void monitor_fatal_request();
// Stops the machine and reads commands; returns when a command runs the machine. The
// end of the input ends the program: with EXIT_FATAL_STOP after a fatal stop, else 0.
void monitor_enter(const char* message, bool fatal_stop = false);
void monitor_show_registers();

// One command line (without the prompt); returns true when the command runs the
// machine, so the command loop ends.
bool monitor_command(const char* line);
