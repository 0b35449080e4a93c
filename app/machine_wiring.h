// The machine put together: what the core starts in the layers above it.
#pragma once

// Builds the memory map with every chip's register handlers, binds the scheduler's
// slots to their owners and fills the machine hooks. Called once at start-up, before
// the ROMs are loaded (tests and fuzz targets call it too).
void machine_wire();

// The hardware-exact mode (ZUVEXACT=1): the exact processor, CIAs and VIC in place of
// the standard ones, the VIC with its handlers and scheduler actions. After
// machine_wire, which installs the standard mode.
void machine_select_exact();
