// Band-limited resampling of the exact SID's output from the chip clock to the sound
// device's rate: one value per machine cycle in, signed 16-bit samples out.
//
// Two stages: a fourth-order cascaded integrator-comb filter decimates by 8 (985248
// to 123156 values per second) with integer arithmetic, its nulls on the frequencies
// that would fold onto the audible band; a windowed-sinc filter, evaluated at each
// output instant from a table of 128 phases with linear interpolation between them,
// takes the rest of the way, passing up to 5 kHz below the output's Nyquist frequency
// and stopping from the Nyquist frequency on (about 80 dB), with a small correction
// for the first stage's droop. A one-pole high pass at 16 Hz then removes the
// constant part, as the machine's output capacitor does.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SID_DECIMATION = 8;
constexpr int SID_RESAMPLE_TAPS = 128;
constexpr int SID_RESAMPLE_PHASES = 128;
// Values of the first stage kept for the second: a window of taps plus room to
// append before the window is moved back to the start.
constexpr int SID_RESAMPLE_HISTORY = 1024;
// The largest per-cycle input: the comb filter's growth (8^4) must keep it in 32 bits.
constexpr int32_t SID_RESAMPLE_INPUT_LIMIT = (1 << 19) - 1;
// Output samples collected between two hand-overs to the device (several frames' worth).
constexpr int SID_PCM_BUFFER_SAMPLES = 16384;

// The first stage's integrators: the chip's cycle loop keeps a copy of them while it
// runs (sid_cic_push) and hands each eighth sum to the rest.
struct SidCic {
    uint32_t integrator[4];  // wrapping integer arithmetic, as the comb filter needs
    int32_t phase;           // cycles into the current group of SID_DECIMATION
};

struct SidResampler {
    SidCic cic;
    uint32_t comb[4];        // each comb stage's previous input
    int32_t fill;            // values in `history`
    float history[SID_RESAMPLE_HISTORY];
    uint64_t position;       // the next output instant in history values, 32.32 fixed point
    uint64_t step;           // history values per output sample, 32.32
    double highpass_in, highpass_out, highpass_pole;
    double output_scale;     // history value to 16-bit sample
    int32_t rate;            // output samples per second, 0: not started
};
extern SidResampler Resampler;

// The samples made since the device last took them.
extern int16_t SidPcmBuffer[SID_PCM_BUFFER_SAMPLES];
extern int32_t SidPcmCount;

// Prepares the filters for an output rate; `input_full_scale` is the per-cycle input
// that becomes a full-scale 16-bit sample.
void sid_resampler_start(int rate, double input_full_scale);
// Forgets the signal so far.
void sid_resampler_clear();
// Forgets the signal so far, as though the input had held `value` for long: the filters
// settled on it, the output capacitor charged to it (nothing more is heard of it).
void sid_resampler_settle(int32_t value);

// The rest of the resampling, once per SID_DECIMATION cycles, from the last
// integrator's sum.
void sid_resampler_decimated(uint32_t integrated);

// One cycle's output value through the integrators.
inline void sid_cic_integrate(SidCic& c, int32_t value)
{
    c.integrator[0] += uint32_t(value);
    c.integrator[1] += c.integrator[0];
    c.integrator[2] += c.integrator[1];
    c.integrator[3] += c.integrator[2];
}

// One cycle's output value.
inline void sid_cic_push(SidCic& c, int32_t value)
{
    sid_cic_integrate(c, value);
    if (++c.phase == SID_DECIMATION) {
        c.phase = 0;
        sid_resampler_decimated(c.integrator[3]);
    }
}
