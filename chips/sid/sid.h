// SID register model shared by both sound outputs: register image, OSC3 and ENV3
// reads, per-voice envelope state and the sound switch.
#pragma once

#include <cstdint>

#include "core/memory.h"

// Register 24 (mode and volume) and the bits of a voice's control register that both
// the register model and the sound outputs act on.
constexpr int SID_MODE_VOLUME = 24;
constexpr uint8_t SID_VOICE2_OFF = 0x80;  // mode/volume bit 7: the third voice stands still
constexpr uint8_t SID_CONTROL_GATE = 0x01, SID_CONTROL_TEST = 0x08, SID_CONTROL_TRI = 0x10, SID_CONTROL_SAW = 0x20,
                  SID_CONTROL_PUL = 0x40, SID_CONTROL_NSE = 0x80, SID_CONTROL_WAVES = 0xF0;

enum EnvelopePhase : int32_t { ENV_OFF = 0, ENV_ATTACK = 1, ENV_DECAY = 2, ENV_SUSTAIN = 3, ENV_RELEASE = 4 };

struct SidVoiceState {
    int32_t active;
    int32_t phase;   // EnvelopePhase
    uint32_t start;  // cycle at which the phase began
};

extern uint8_t SidRegisters[32];
extern SidVoiceState SidVoices[3];
extern uint32_t Osc3Noise;
// Bit 0: switched off by the user; bit 1: unavailable for the whole run.
extern int32_t SidOff;
extern const uint32_t EnvelopeTimes[16];

// Register table for AccessKinds 54..82.
extern const RegisterHandlers SidRegisterTable[SID_REGISTER_COUNT];

// The byte a 23-bit noise register shows: its bits 22, 20, 16, 13, 11, 7, 4 and 2.
inline uint8_t sid_noise_byte(uint32_t r)
{
    return uint8_t(((r >> 22) & 1) << 7 | ((r >> 20) & 1) << 6 | ((r >> 16) & 1) << 5 | ((r >> 13) & 1) << 4 |
                   ((r >> 11) & 1) << 3 | ((r >> 7) & 1) << 2 | ((r >> 4) & 1) << 1 | ((r >> 2) & 1));
}
// One clock of a noise register: shift left, feeding in bit 22 XOR bit 17.
inline uint32_t sid_noise_shift(uint32_t r) { return (r << 1) | (((r >> 22) ^ (r >> 17)) & 1); }

int sid_envelope_output(int voice);
// Where a voice's envelope stands at the current cycle, as sid_envelope_output finds it
// but without recording the phase it has run on into: the level, and the phase.
int sid_envelope_now(int voice, int32_t& phase);
int sid_frequency_hz(uint32_t value);
void sid_reset();
void sid_report();
void sid_rebase(uint32_t amount);
