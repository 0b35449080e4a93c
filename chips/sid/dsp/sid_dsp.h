// The sampled sound output: the three voices as unsigned 8-bit mono samples at 22050 Hz
// for the audio device, made lazily up to the current cycle at register writes, OSC3
// and ENV3 reads and frame ends, and handed to the device once per frame.
#pragma once

#include <cstdint>

#include "chips/sid/sid_backend.h"

extern const SidBackend DspSidBackend;

constexpr int SampleRate = 22050;
constexpr int SAMPLE_BUFFER_SIZE = 32768;

// One table position per 4096th of a waveform cycle; the pulse table is read at
// position + (4096 - pulse width).
struct WaveTableSet {
    uint8_t triangle[4096];
    uint8_t sawtooth[4096];
    uint8_t pulse[8192];
};
extern WaveTableSet WaveTables;

// Per 4-bit rate value: whole levels per sample, and a counter that adds one more level
// each time `fraction` has been taken `reload / fraction` times.
struct EnvelopeRateTable {
    int32_t attack_step[16], attack_reload[16], attack_fraction[16];
    int32_t decay_step[16], decay_reload[16], decay_fraction[16];
};
extern EnvelopeRateTable EnvelopeRates;

struct DspVoice {
    int32_t frequency_fraction;  // fractional phase step, SampleRate units make one position
    int32_t fraction_accumulator;
    int32_t frequency_step;      // whole table positions per sample
    int32_t position;            // 0..4095
    int32_t pulse_offset;        // 4096 - pulse width
    int32_t noise_register;      // 23-bit shift register
    int32_t noise_output;
    int32_t noise_accumulator;   // table positions since the last noise shift, 0..255
    int32_t envelope_phase;      // EnvelopePhase
    int32_t envelope_level;      // 0..255
    int32_t envelope_reload, envelope_fraction, envelope_counter, envelope_step;
    int32_t sustain_level;       // sustain nibble × 17
};
extern DspVoice DspVoices[3];

extern uint8_t SampleBuffer[SAMPLE_BUFFER_SIZE];
extern int32_t SampleCount;

// When the next sample is due: `cycle` plus `fraction` / 22050 of a cycle (0..22049).
// Samples are exactly 985248 / 22050 cycles apart, 44 cycles and 15048 / 22050, so an
// emulated second of 985248 cycles holds 22050 of them.
struct SampleClockState {
    uint32_t cycle;
    int32_t fraction;
};
extern SampleClockState SampleClock;

// Builds WaveTables and EnvelopeRates (backend_open does it once the device is set up).
void sid_build_tables();
// Makes every sample due before the current cycle with the registers as they stand.
// While sound is off it makes none: the sample clock moves on to the current cycle, and
// the envelopes follow it only while the user may switch sound on again.
void sid_catch_up();
// Makes one sample and appends it to the SampleBuffer (dropped when it is full).
void sid_mix_sample();
