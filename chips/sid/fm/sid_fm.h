// The FM sound output: the SID voices on an OPL2/OPL3 synthesizer, programmed through
// its registers at the I/O ports $388-$38B. Voice v plays on channel v of the first
// bank: modulator slot v, carrier slot v + 3. Everything happens at the SID register
// write; nothing runs per sample or per frame.
#pragma once

#include <cstdint>

#include "chips/sid/sid_backend.h"

extern const SidBackend FmSidBackend;

// Set by opl_detect: the chip is an OPL3 (shorter delays, more waveforms).
extern int32_t OplIsOpl3;

// Per 4-bit SID value: carrier total level of the volume, attack, decay, sustain level
// and release rate.
extern const uint8_t FmVolumeLevels[16];
extern const uint8_t FmAttackRates[16];
extern const uint8_t FmDecayRates[16];
extern const uint8_t FmSustainLevels[16];
extern const uint8_t FmReleaseRates[16];

// A chip that plays in emulated time (the stand-in of host/opl) hears from the output
// how far the machine has come and when the run ends. Null for a chip on a card.
struct FmChipHost {
    void (*frame_end)();               // once per frame
    void (*clock_restart)();           // the cycle counter is about to restart at 0
    void (*clock_rebase)(uint32_t amount);
    void (*clock_jump)(uint32_t before);  // the counter went from `before` to its value, no time passing
    void (*close)();                   // after the last register write
};
extern const FmChipHost* FmHost;

// One register of bank 1 or 2, with the chip's delays as status reads; skipped while
// SidOff is nonzero.
void opl_write(int bank, uint8_t reg, uint8_t value);
// Finds the chip at $388 through its timer 1; sets OplIsOpl3. False: no chip.
bool opl_detect();
// Keys off all channels, sustain level 0 and fastest release on their slots 0-8.
void opl_silence();
// Block, F-number and key of voice v's channel from its frequency and GATE.
void opl_set_frequency(int voice);
