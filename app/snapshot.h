// Snapshots: the whole machine in a file. Format, little-endian throughout:
//   "ZUVSNAP\x1A", u32 format version, u32 CRC-32 of the Basic, Kernel and Character
//   ROMs as running (the traps patched in), u32 number of parts, then each part:
//   u8 length and the bytes of its name, u32 size, the part's bytes.
// The parts are the Machine's, in its order, less the ROMs themselves, then "typing":
// the library text still to be typed with its closing 0 (no bytes: nothing is typed).
// The file holds no pointers: the monitor's pending action and the VIC's line phases
// are numbers, what derives from other state (the scheduler's next action, the memory
// map, the character set's address) is derived anew, and the drive's channels are
// written closed. A reader takes only what a machine of this program can hold: every
// number that indexes a table, counts towards a limit or times an action lies in its
// range, every flag is 0 or 1, every text ends within its part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Machine;

constexpr const char* SNAPSHOT_FILE = "snapshot.zuv";
constexpr uint32_t SNAPSHOT_VERSION = 4;

// Ctrl+F12: the next instruction boundary writes SNAPSHOT_FILE in the working
// directory and shows "Snapshot saved" or the reason it failed.
void snapshot_request();

// The running machine as a snapshot file's bytes.
std::vector<uint8_t> snapshot_encode();
// The machine a snapshot's bytes describe, built in `into` from the running machine
// (whose ROMs and scheduler bindings it keeps), and the text it still types (the
// "typing" part); the reason when they describe none.
std::string snapshot_decode(const uint8_t* data, size_t size, Machine& into, std::string& typing);
// `machine` made the running machine: the files the running one has open on the drive
// are finished, the derived state found anew, the sound output goes on from the SID's
// state, and the actions due at the instruction boundary it was saved at run, as they
// would have before the next instruction.
void snapshot_install(const Machine& machine, const std::string& typing);

// Writes the running machine to `path` through a temporary file in the same directory
// renamed over it; the reason when it failed (the old file then stays as it was).
std::string snapshot_save(const std::string& path);
// Reads, checks and installs `path`; the reason when it cannot (the running machine is
// left untouched then).
std::string snapshot_load(const std::string& path);

// CRC-32 of the running ROMs.
uint32_t snapshot_rom_checksum();
