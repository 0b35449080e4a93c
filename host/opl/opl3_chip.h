// An OPL3 chip behind the ports $388-$38B for machines that have none: the register
// writes are played by the Nuked OPL3 emulation of the AdPlug library, in a thread of
// its own, to the audio device as 16-bit samples at the chip's rate of 49716 Hz (or the
// rate the device takes instead); the status port answers as the chip's does, with its
// two timers running on the time of the bus accesses.
//
// The chip comes up at the first access to its ports: it opens the audio device then
// ($ZUVDSP, else "/dev/dsp", else ALSA's default device). A device that cannot be set up
// leaves the ports empty, as if no card were there.
#pragma once

#include <cstdint>

// The chip's own sample rate: its 14.318 MHz clock / 288.
constexpr int OPL3_RATE = 49716;

// Serves the ports from now on (a fresh chip, unless one plays). Each register write is
// stamped with the emulated moment it was made, from the machine's cycle counter, and
// played at that moment.
void opl3_serve(const uint32_t* cycle_counter);

// Emulated time for the player: the machine has reached its cycle counter (once per
// frame; a machine that writes nothing for a while still moves the stream on), the
// counter is about to restart at 0 (machine reset), the counter was lowered by `amount`,
// the counter went from `before` to its value while no emulated time passed (a snapshot
// restored).
// The machine never waits for the chip while it plays to a device; recording to a file,
// a machine more than 10 emulated seconds ahead of the recording waits at its frame end.
void opl3_clock_frame();
void opl3_clock_restart();
void opl3_clock_rebase(uint32_t amount);
void opl3_clock_jump(uint32_t before);

// Plays what was written (to a file: up to the emulated moment of the call), stops the
// player and completes the recording. Harmless when the chip never came up, and on every
// way out, including a second quit signal that arrives meanwhile.
void opl3_close();

// Whether the chip came up and plays (not after opl3_close).
bool opl3_playing();
