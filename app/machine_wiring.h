// The machine put together: what the core starts in the layers above it.
#pragma once

#include "chips/sid/exact/sid_exact_model.h"

struct SidBackend;

// Builds the memory map with every chip's register handlers, binds the scheduler's
// slots to their owners and fills the machine hooks. Called once at start-up, before
// the ROMs are loaded (tests and fuzz targets call it too).
void machine_wire();

// The mode the machine runs in, chosen once at start-up (ZUVEXACT, ZUVSID) and the same
// for every machine of the process: the standard mode, or the hardware-exact mode with
// the revision of its SID. A snapshot records it.
struct MachineMode {
    bool exact;
    SidRevision sid;  // the exact SID's; SID_OLDER in the standard mode
};
extern MachineMode RunningMode;

// The processor, the CIAs, the VIC and the SID of `mode` in the handler tables and the
// scheduler, after machine_wire (which installs the standard mode): the standard ones
// (the exact SID's record left empty), or the hardware-exact ones, the VIC with its
// handlers and scheduler actions, the SID's revision model built, the chip reset and
// `exact_sound` its sound output (null: the chip without one).
void machine_select_mode(MachineMode mode, const SidBackend* exact_sound);
