// The hardware-exact SID: three voices clocked every machine cycle (24-bit phase
// accumulators, the 23-bit noise shift register, pulse comparators, combined waveforms,
// hard sync and ring modulation), envelope generators as the chip's counters, and the
// analog side (converters, filter, volume, mixer offset) feeding a band-limited
// resampler. Register writes and reads first run the chip up to the access cycle, so
// OSC3 and ENV3 show what the chip has at that cycle; the frame end runs it up to the
// frame's last cycle for the sound.
#pragma once

#include <cstdint>
#include <type_traits>

#include "chips/sid/exact/sid_exact_model.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/memory.h"

// The envelope generator's three states; decay and sustain are one state of the chip,
// whose counter stops where it equals the sustain level.
enum SidEnvelopeState : uint8_t { SID_ENV_ATTACK = 0, SID_ENV_DECAY_SUSTAIN = 1, SID_ENV_RELEASE = 2 };

struct SidExactVoice {
    uint32_t accumulator;   // 24-bit phase
    uint32_t noise;         // 23-bit shift register
    uint32_t step;          // added to the accumulator per cycle: the frequency, 0 while TEST is set
    uint32_t pulse_compare; // the pulse is high while accumulator bits 23..12 >= this (0 while TEST is set)
    uint16_t frequency;
    uint16_t pulse_width;   // 12 bits
    uint16_t noise_output;  // the shift register's eight output bits, as waveform bits 11..4
    uint8_t control;
    uint8_t attack_decay;
    uint8_t sustain_release;
    uint8_t envelope;              // the 8-bit envelope counter
    uint8_t envelope_state;        // SidEnvelopeState
    uint8_t hold_zero;             // the counter reached 0 falling: it stays there until an attack
    uint8_t exponential_counter;
    uint8_t exponential_period;
    uint16_t rate_counter;         // 0..32766: a 15-bit shift register's 32767 states
    uint16_t rate_period;
    uint32_t state_start;          // the cycle the envelope's state began (monitor report)
};

struct SidExactState {
    SidExactVoice voices[3];
    uint32_t clock;             // every cycle before this one has been run
    int32_t revision;           // SidRevision
    uint8_t cutoff_low, cutoff_high, resonance_routing, mode_volume;
    uint8_t bus_value;          // the byte last driven on the chip's data pins
    uint32_t bus_cycle;         // and when
    // The analog side: the filter's two integrators, and the coefficients that the
    // filter, routing and volume registers give, worked out at their writes.
    double filter_band, filter_low;
    double filter_g, filter_damping, filter_gain;  // tan(pi fc / clock), 1 / Q, 1 / (1 + g (1/Q + g))
    double route_filter[3], route_direct[3];
    double mode_low, mode_band, mode_high;
    double volume;              // volume / 15
};
extern SidExactState SidExact;
static_assert(std::is_trivially_copyable_v<SidExactState>, "the chip's state is plain data");

// The per-cycle output the resampler receives for one unit of analog output (a voice's
// full swing), and the output level that makes a full-scale 16-bit sample.
constexpr double SID_EXACT_INPUT_SCALE = 65536;
constexpr double SID_EXACT_FULL_SCALE = 4 * SID_EXACT_INPUT_SCALE;

extern const RegisterHandlers SidExactRegisterTable[SID_REGISTER_COUNT];

// The revision's model built and the chip reset: exact mode at start-up, with
// SidExactRegisterTable in the handler tables.
void sid_exact_install(SidRevision revision);
// The chip's reset line (the machine reset): registers, voices and filter cleared, the
// count from cycle 0.
void sid_exact_reset();
// Runs every cycle before `now`; its analog output goes to the resampler while
// `SidExactSound` is set.
void sid_exact_clock_to(uint32_t now);
extern bool SidExactSound;
void sid_exact_rebase(uint32_t amount);

// Whether `s` is a state this chip can be in at the processor's cycle `cycles` (a
// snapshot's, before it is installed): the running revision, every count within its
// states, what follows from the registers as they give it, the chip's clock at most two
// frames behind, the filter's integrators finite and within what any sound drives them
// to. The analog side's coefficients are not looked at: a restore works them out anew.
bool sid_exact_valid(const SidExactState& s, uint32_t cycles);
// A snapshot restored: the analog side's coefficients found anew from the restored
// registers. The chip runs on from its own clock, which the snapshot brought along.
void sid_exact_restored(uint32_t cycles_before);
// The value the analog side hands the resampler for the chip's next cycle, with the
// voices and filter as they stand (nothing is run).
int32_t sid_exact_output_now();

// The SidBackend of an exact-mode output: the chip's own hooks for the frame end,
// reset, rebase, sound switch and the monitor's envelope lines, and the output's for
// opening, closing, the frame's samples and a restored snapshot. The chip passes its
// voice and volume writes on as the register model does; the output takes no notice.
void sid_exact_end_of_frame();
void sid_exact_toggle();
void sid_exact_envelope_report(int voice, SidVoiceState* state, int* level);
void sid_exact_ignore();
void sid_exact_ignore_voice(int voice, uint8_t value);
void sid_exact_ignore_byte(uint8_t value);

constexpr SidBackend sid_exact_backend(const char* title, void (*open)(), void (*close)(), void (*end_of_frame)(),
                                       void (*restored)(uint32_t cycles_before))
{
    return {
        .report_title = title,
        .open = open,
        .close = close,
        .pause = sid_exact_ignore,
        .resume = sid_exact_ignore,
        .toggle = sid_exact_toggle,
        .end_of_frame = end_of_frame,
        .write_frequency_low = sid_exact_ignore_voice,
        .write_frequency_high = sid_exact_ignore_voice,
        .write_pulse_low = sid_exact_ignore_voice,
        .write_pulse_high = sid_exact_ignore_voice,
        .write_control = sid_exact_ignore_voice,
        .write_attack_decay = sid_exact_ignore_voice,
        .write_sustain_release = sid_exact_ignore_voice,
        .write_mode_volume = sid_exact_ignore_byte,
        .before_read = sid_exact_ignore,
        .restored = restored,
        .reset_clock = sid_exact_reset,
        .rebase = sid_exact_rebase,
        .envelope_report = sid_exact_envelope_report,
    };
}

// The chip without a sound device: OSC3, ENV3 and the monitor's report only.
extern const SidBackend SidExactChipBackend;
