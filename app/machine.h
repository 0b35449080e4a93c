// One machine: every piece of emulated-machine state, as one record. The running
// machine lives in the state records of the modules under their own names (Cpu, Ram,
// Vic, Cia1, ...), which is what the hot paths address directly; a Machine holds a
// copy of all of them, to keep a second machine, to swap two, or to save and restore.
//
// A module adds a state record by adding one line to MACHINE_PARTS below: the part's
// name (also its name in a snapshot file), the member and the running record. What is
// the same for every machine (access maps, handler tables, opcode tables, pixel tables)
// and what belongs to the process (front end, sound output, settings, host devices,
// open host files, caches of the picture) stays outside.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/autotype.h"
#include "app/library.h"
#include "chips/cia/cia.h"
#include "chips/cia/cia_exact.h"
#include "chips/sid/sid.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "chips/vic/vic_exact.h"
#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "drive/bus.h"
#include "drive/drive.h"
#include "drive/listing.h"
#include "drive/printer.h"
#include "monitor/monitor.h"

// X(member, running record), in the order of a snapshot file, where the member's name
// names the part.
#define MACHINE_PARTS(X)                                     \
    X(cpu, Cpu)                                              \
    X(cpu_exact, CpuExact)                                   \
    X(cpu_exact_watch, CpuExactWatch)                        \
    X(cpu_in_access, CpuInAccess)                            \
    X(cpu_events, CpuEvents)                                 \
    X(cpu_wait_loop, CpuWaitLoop)                            \
    X(cpu_in_wait_loop_round, CpuInWaitLoopRound)            \
    X(scheduler, Scheduler)                                  \
    X(ram, Ram)                                              \
    X(rom_space, RomSpace)                                   \
    X(external_rom, ExternalRom)                             \
    X(area_d200, AreaD200)                                   \
    X(area_d600, AreaD600)                                   \
    X(current_map, CurrentMap)                               \
    X(vic, Vic)                                              \
    X(vic_exact, VicExact)                                   \
    X(sprites, Sprites)                                      \
    X(last_sprite_drawn, LastSpriteDrawn)                    \
    X(sprite_start_mask, SpriteStartMask)                    \
    X(sprite_active_mask, SpriteActiveMask)                  \
    X(colour_ram, ColourRam)                                 \
    X(line_buffer, LineBuffer)                               \
    X(cia1, Cia1)                                            \
    X(cia2, Cia2)                                            \
    X(cia1_exact, Cia1Exact)                                 \
    X(cia2_exact, Cia2Exact)                                 \
    X(key_matrix, KeyMatrix)                                 \
    X(matrix_keys_down, MatrixKeysDown)                      \
    X(matrix_scans, MatrixScans)                             \
    X(joystick1, Joystick1)                                  \
    X(joystick2, Joystick2)                                  \
    X(autofire, Autofire)                                    \
    X(sid_registers, SidRegisters)                           \
    X(sid_voices, SidVoices)                                 \
    X(osc3_noise, Osc3Noise)                                 \
    X(status_message, StatusMessage)                         \
    X(status_frames, StatusFrames)                           \
    X(drive_led, DriveLed)                                   \
    X(emulate_countdown, EmulateCountdown)                   \
    X(update_countdown, UpdateCountdown)                     \
    X(drive_channels, DriveChannels)                         \
    X(drive_status, Status)                                  \
    X(drive_device, DriveDevice)                             \
    X(printer_device, PrinterDevice)                         \
    X(printer_secondary, PrinterSecondary)                   \
    X(bus, Bus)                                              \
    X(listing, Listing)                                      \
    X(breakpoint, Breakpoint)                                \
    X(temporary_breakpoint, TemporaryBreakpoint)             \
    X(monitor_action_cycle, MonitorActionCycle)              \
    X(monitor_action, MonitorAction)                         \
    X(autotype_text, AutotypeText)                           \
    X(autotype_progress, AutotypeProgress)

struct Machine {
#define MACHINE_MEMBER(member, record) std::remove_cvref_t<decltype(record)> member;
    MACHINE_PARTS(MACHINE_MEMBER)
#undef MACHINE_MEMBER
};
static_assert(std::is_trivially_copyable_v<Machine>);

// The running machine copied into `into`, and `from` made the running machine. After an
// install the picture the front end shows is drawn anew and the sound output takes the
// SID registers as they are.
void machine_capture(Machine& into);
void machine_install(const Machine& from);
// The running machine and `other` change places.
void machine_swap(Machine& other);
// A machine as the program has it before its start-up: a machine_install of it
// followed by the start-up's reset gives a machine as fresh as the first.
const Machine& machine_clean();
