// What the machine starts in the layers above the core: one table of entries that
// app/ fills once at start-up (machine_wire), and the quit signal. None of them is
// reached per instruction.
#pragma once

#include <cstdint>
#include <cstdio>

// The ROM files the memory loads.
enum RomFile : int { ROM_FILE_IMAGE, ROM_FILE_EXTERNAL };

struct MachineHooks {
    // Machine reset, after the memory's own: the chips, the keyboard and the drive, in
    // the order the reset keeps.
    void (*reset_devices)();
    // The cycle rebase: what counts in cycles outside the scheduler's slots is lowered.
    void (*rebase_devices)(uint32_t amount);
    // After the frame's host input: the per-frame tasks of the layers above (typing).
    void (*frame_tasks)();
    // Emulator traps 1 to 8, the serial-bus routines; false for a number nobody serves.
    bool (*bus_trap)(uint8_t number);
    // A fatal stop (an opcode the interpreter does not run, an unknown emulator trap):
    // the monitor takes over after the current instruction, and the end of its input
    // ends the program with EXIT_FATAL_STOP.
    void (*monitor_request)();
    // Prints the disassembly of the instruction at an address (a fatal opcode's report).
    void (*disassemble)(uint16_t address);
    // Ends the program with a status: the drive's files, the host put back, exit.
    void (*quit)(int status);
    // Puts the host back (sound, keyboard, display) before a fatal message.
    void (*restore_host)();
    // Opens a ROM file: in the working directory, else at the path of its setting;
    // null when neither opens.
    FILE* (*open_rom)(RomFile which);
    // Copies the autoload file into RAM (its absence is no error).
    void (*load_autoload)();
};

// Until app/ fills it: resets and frame tasks do nothing, no trap is served, quit
// exits, no ROM file opens.
extern MachineHooks Hooks;

// Exit statuses besides 0 (a normal end), 1 (the start-up's errors) and the number of
// a quit signal: the machine stopped at a fatal opcode or an unknown trap and the
// monitor's input ended; an output the user asked for (a recording, a picture) could
// not be written (EXIT_OUTPUT_FAILED, host/output_failure.h).
constexpr int EXIT_FATAL_STOP = 4;

// Hooks.quit, which never returns.
[[noreturn]] void machine_quit(int status);

// A quit signal has arrived and the program is on its way out: waits outside the
// interpreter (a console switched away, the pause, the monitor's input) return at once,
// and the interpreter returns after the current instruction.
bool quit_signal_pending();
// The number of that signal (the exit status), 0 when none arrived.
int quit_signal_status();
// From the signal handler: notes the first quit signal and stops the interpreter.
void quit_signal_note(int signal_number);
