// Snapshots: the whole machine in a file. Format, little-endian throughout:
//   "ZUVSNAP\x1A", u32 format version, u32 CRC-32 of the Basic, Kernel and Character
//   ROMs as running (the traps patched in), u32 number of parts, then each part:
//   u8 length and the bytes of its name, u32 size, the part's bytes.
// The parts are the Machine's, in its order, less the ROMs themselves, then "typing":
// the library text still to be typed. The file holds no pointers: scheduled actions
// and the VIC's line phase are numbers, what derives from other state (the scheduler's
// next action, the memory map, the character set's address) is derived anew, and the
// drive's channels are written closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Machine;

constexpr const char* SNAPSHOT_FILE = "snapshot.zuv";
constexpr uint32_t SNAPSHOT_VERSION = 1;

// Ctrl+F12: the next instruction boundary writes SNAPSHOT_FILE in the working
// directory and shows "Snapshot saved" or the reason it failed.
void snapshot_request();

// The running machine as a snapshot file's bytes.
std::vector<uint8_t> snapshot_encode();
// The machine a snapshot's bytes describe, built in `into` from the running machine
// (whose ROMs and scheduler bindings it keeps); the reason when they describe none.
std::string snapshot_decode(const uint8_t* data, size_t size, Machine& into);
// `into` made the running machine: what the files open on the drive are closed, the
// derived state found anew, the sound output given the SID registers.
void snapshot_install(const Machine& machine);

// Writes the running machine to `path` through a temporary file in the same directory
// renamed over it; the reason when it failed (the old file then stays as it was).
std::string snapshot_save(const std::string& path);
// Reads, checks and installs `path`; the reason when it cannot (the running machine is
// left untouched then).
std::string snapshot_load(const std::string& path);

// CRC-32 of the running ROMs.
uint32_t snapshot_rom_checksum();
