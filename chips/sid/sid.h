// SID register model shared by both sound outputs: register image, OSC3 and ENV3
// reads, per-voice envelope state and the sound switch.
#pragma once

#include <cstdint>

#include "core/memory.h"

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

int sid_envelope_output(int voice);
int sid_frequency_hz(uint32_t value);
void sid_reset();
void sid_report();
void sid_rebase(uint32_t amount);
