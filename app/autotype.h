// Typing a library text into the keyboard matrix, shared by the front ends. The keys
// follow the machine's own keyboard scans rather than the frames: typing starts once
// the machine scans the matrix regularly (a slow start-up loses nothing), each key
// (with LEFT SHIFT where the character needs it) is held until the machine has scanned
// it twice, and then everything is up for two scans of the same lines before the next
// key. A firmware that scans once per interrupt without debouncing sees every key once,
// a repeated character twice, and a shifted character right after its unshifted
// neighbour on the same key as a press of its own. While the firmware's keyboard
// buffer is full (a slow command runs, and the scans go on) the next key waits until
// the firmware takes keys out of it again.
#pragma once

#include <array>
#include <cstdint>

// Per character 32..127: bits 3-5 the port A line, bits 0-2 the port B bit, bit 6 with
// LEFT SHIFT; 0 = not typed.
extern const std::array<uint8_t, 96> AsciiKeyTable;

// The machine scans the keyboard regularly once it has scanned in this many of the
// last AUTOTYPE_READY_WINDOW frames: a reader at 60 Hz after three frames, one that
// scans every fourth frame after nine, a single read during a start-up never.
constexpr int AUTOTYPE_READY_FRAMES = 3;
constexpr int AUTOTYPE_READY_WINDOW = 10;
// Scans a key is held, and scans everything is up before the next key.
constexpr uint32_t AUTOTYPE_SCANS = 2;
// Frames a key is held (and everything up) at most: a program started by the text
// may never scan those lines again, and a key must not stay down for good.
constexpr int AUTOTYPE_MAX_FRAMES = 50;

// The typing's progress, a part of the machine.
enum class AutotypePhase : int32_t { WaitForScans, Holding, Releasing };
struct AutotypeState {
    AutotypePhase phase = AutotypePhase::WaitForScans;
    uint32_t frames_scanned = 0;  // bit n: the machine scanned n frames ago
    uint32_t any_scans_seen = 0;  // MatrixScans.any_scans at the last frame end
    uint8_t lines = 0;            // port A lines of the key held or just released
    uint32_t scans_at[8] = {};    // MatrixScans.scans when it went down or up
    int32_t frames = 0;           // frame ends since then
};
extern AutotypeState AutotypeProgress;

// Once per frame end while AutotypeText is set (the frame output calls it after the
// front end's keyboard poll); returns true on the step that finds the text's end
// (every matrix key is up then).
bool autotype_step();
// Forgets the typing's progress: the next text waits for the machine's scans afresh.
void autotype_reset();
