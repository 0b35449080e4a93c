#include "chips/sid/exact/sid_exact.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <numbers>

#include "chips/sid/exact/sid_resampler.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"

SidExactState SidExact;
bool SidExactSound = false;

namespace {

constexpr double MachineClock = 985248;
constexpr uint32_t ACCUMULATOR_MASK = 0xFFFFFF;
constexpr uint32_t ACCUMULATOR_TOP = 0x800000;
constexpr uint32_t NOISE_CLOCK_BIT = 0x080000;  // the shift register moves when bit 19 rises
constexpr uint32_t NOISE_RESET = 0x7FFFFF;
constexpr uint8_t CONTROL_SYNC = 0x02, CONTROL_RING = 0x04, CONTROL_TEST = 0x08;
constexpr uint8_t MODE_LOW = 0x10, MODE_BAND = 0x20, MODE_HIGH = 0x40, MODE_VOICE3_OFF = 0x80;
constexpr uint16_t RATE_COUNTER_STATES = 32767;

// The voice whose top accumulator bit synchronises voice v and modulates its triangle.
constexpr int Source[3] = {2, 0, 1};

// Cycles from one envelope step to the next, per 4-bit rate value: the rate counter's
// compare values (the data sheet's 2 ms to 8 s attack over 255 steps, as measured on
// the chip).
constexpr uint16_t RatePeriods[16] = {9,   32,  63,   95,   149,  220,  267,   313,
                                      392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

// How long the data pins keep the last byte for a read of a write-only register: the
// charge leaks away within milliseconds on the older revision, far more slowly on the
// newer.
constexpr uint32_t BusFadeCycles[2] = {0x2000, 0xA0000};

uint8_t sustain_level(const SidExactVoice& v) { return uint8_t((v.sustain_release >> 4) * 0x11); }

// The shift register's bits 20, 18, 14, 11, 9, 5, 2 and 0 drive waveform bits 11..4.
uint16_t noise_bits(uint32_t r)
{
    return uint16_t(((r >> 9) & 0x800) | ((r >> 8) & 0x400) | ((r >> 5) & 0x200) | ((r >> 3) & 0x100) |
                    ((r >> 2) & 0x080) | ((r << 1) & 0x040) | ((r << 3) & 0x020) | ((r << 4) & 0x010));
}

// The same eight bits back at their places in the shift register: with noise combined,
// a waveform bit held low pulls its register bit low too.
uint32_t noise_taps_of(uint16_t w)
{
    return ((w & 0x800u) << 9) | ((w & 0x400u) << 8) | ((w & 0x200u) << 5) | ((w & 0x100u) << 3) |
           ((w & 0x080u) << 2) | ((w & 0x040u) >> 1) | ((w & 0x020u) >> 3) | ((w & 0x010u) >> 4);
}
constexpr uint32_t NoiseTaps = (1u << 20) | (1u << 18) | (1u << 14) | (1u << 11) | (1u << 9) | (1u << 5) |
                               (1u << 2) | 1u;

// The waveform selection of a control byte.
struct WaveSelect {
    const uint16_t* table;  // of the triangle, sawtooth and pulse bits
    bool pulse;             // the pulse comparison counts
    bool noise;             // the noise bits count
    uint32_t any;           // 0xFFF with any waveform, 0 with none
    uint32_t ring;          // index bit 13 with RING: the source's bit 23 flips the fold
};

WaveSelect wave_select(uint8_t control)
{
    return {SidWaveforms[(control >> 4) & 7], (control & SID_CONTROL_PUL) != 0, (control & SID_CONTROL_NSE) != 0,
            (control & SID_CONTROL_WAVES) ? 0xFFFu : 0u, (control & CONTROL_RING) ? 0x2000u : 0u};
}

// The bits a voice's noise leaves (all without noise; none without any waveform), and
// the pulse width its comparison takes (0 without the pulse: always high).
inline uint32_t noise_mask(const WaveSelect& s, const SidExactVoice& v)
{
    return (s.noise ? v.noise_output : 0xFFFu) & s.any;
}
inline uint32_t pulse_compare(const WaveSelect& s, const SidExactVoice& v) { return s.pulse ? v.pulse_compare : 0; }

// The 12-bit waveform output at an accumulator value: the selected triangle, sawtooth
// and pulse bits, a low pulse and the noise taking bits away.
inline uint32_t waveform_bits(const uint16_t* table, uint32_t accumulator, uint32_t source_accumulator, uint32_t ring,
                              uint32_t pulse_width, uint32_t noise)
{
    uint32_t index = (accumulator >> 11) | ((source_accumulator >> 10) & ring);
    uint32_t pulse = 0u - uint32_t((accumulator >> 12) >= pulse_width);
    return table[index] & pulse & noise;
}

inline uint32_t wave_output(const WaveSelect& s, const SidExactVoice& v, uint32_t source_accumulator)
{
    return waveform_bits(s.table, v.accumulator, source_accumulator, s.ring, pulse_compare(s, v), noise_mask(s, v));
}

// One clock of the shift register: shifted left with bit 22 XOR bit 17 coming in.
// Combined with other waveforms, the output first writes its low bits back.
void clock_noise(SidExactVoice& v, uint32_t source_accumulator)
{
    if ((v.control & SID_CONTROL_NSE) && (v.control & (SID_CONTROL_TRI | SID_CONTROL_SAW | SID_CONTROL_PUL))) {
        uint32_t w = wave_output(wave_select(v.control), v, source_accumulator);
        v.noise &= ~NoiseTaps | noise_taps_of(uint16_t(w));
    }
    v.noise = ((v.noise << 1) | (((v.noise >> 22) ^ (v.noise >> 17)) & 1)) & NOISE_RESET;
    v.noise_output = noise_bits(v.noise);
}

// The exponential counter's period follows the envelope counter: it changes when the
// counter passes $FF, $5D, $36, $1A, $0E and $06, in either direction.
void exponential_period_at(SidExactVoice& v)
{
    switch (v.envelope) {
    case 0xFF: v.exponential_period = 1; break;
    case 0x5D: v.exponential_period = 2; break;
    case 0x36: v.exponential_period = 4; break;
    case 0x1A: v.exponential_period = 8; break;
    case 0x0E: v.exponential_period = 16; break;
    case 0x06: v.exponential_period = 30; break;
    case 0x00: v.exponential_period = 1; break;
    default: break;
    }
}

// The rate counter has reached its period in the cycle before `now`.
void envelope_step(SidExactVoice& v, uint32_t now)
{
    if (v.envelope_state == SID_ENV_ATTACK) {
        // Each attack step also clears the exponential counter. An attack begun at $FF
        // wraps to 0 and climbs again.
        v.exponential_counter = 0;
        v.envelope = uint8_t(v.envelope + 1);
        if (v.envelope == 0xFF) {
            v.envelope_state = SID_ENV_DECAY_SUSTAIN;
            v.rate_period = RatePeriods[v.attack_decay & 15];
            v.state_start = now;
        }
        exponential_period_at(v);
        return;
    }
    if (++v.exponential_counter != v.exponential_period) return;
    v.exponential_counter = 0;
    if (v.hold_zero) return;
    // Decay stops where the counter equals the sustain level; a level raised above the
    // counter is never met, and the counter goes on down to 0.
    if (v.envelope_state == SID_ENV_DECAY_SUSTAIN && v.envelope == sustain_level(v)) return;
    v.envelope = uint8_t(v.envelope - 1);
    exponential_period_at(v);
    if (v.envelope == 0) v.hold_zero = 1;
}

// The rate counter counts every cycle; at its period it starts again and the envelope
// steps. A period written below the count is only met after the counter has gone round
// all its states (the envelope's delay).
inline void envelope_clock(SidExactVoice& v, uint32_t now)
{
    uint16_t count = uint16_t(v.rate_counter + 1);
    if (count == RATE_COUNTER_STATES) count = 0;
    if (count == v.rate_period) [[unlikely]] {
        count = 0;
        envelope_step(v, now);
    }
    v.rate_counter = count;
}

// The analog side as the registers have set it, for a batch of cycles: routing,
// filter coefficients, modes, the mixer's offset and the volume (with the scale of the
// resampler's input).
struct Analog {
    double route_filter[3], route_direct[3];
    double g, damping, gain;
    double mode_low, mode_band, mode_high;
    double offset, volume;
    double band, low;  // the filter's integrators
};

Analog analog_of()
{
    const SidExactState& s = SidExact;
    Analog a;
    for (int i = 0; i < 3; i++) {
        a.route_filter[i] = s.route_filter[i];
        a.route_direct[i] = s.route_direct[i];
    }
    a.g = s.filter_g;
    a.damping = s.filter_damping;
    a.gain = s.filter_gain;
    a.mode_low = s.mode_low;
    a.mode_band = s.mode_band;
    a.mode_high = s.mode_high;
    a.offset = sid_mixer_offset(SidRevision(s.revision));
    a.volume = s.volume * SID_EXACT_INPUT_SCALE;
    a.band = s.filter_band;
    a.low = s.filter_low;
    return a;
}

// The chip runs in chunks of cycles, in three passes: the accumulators of all three
// voices cycle by cycle (hard sync ties each to its source), then each voice on its
// own from one event (a noise clock, an envelope step) to the next, then the analog
// side cycle by cycle.
constexpr uint32_t CHUNK = 256;

struct Chunk {
    uint32_t accumulator[3][CHUNK];  // each voice's accumulator after each cycle
    uint32_t noise_clock[3][CHUNK];  // the cycles in which its bit 19 rose
    uint32_t noise_clocks[3];
    float level[3][CHUNK];           // each voice's output
};

// One cycle of a voice's accumulator; the bits that rose.
inline uint32_t oscillator_clock(uint32_t& accumulator, uint32_t step)
{
    uint32_t before = accumulator;
    accumulator = (before + step) & ACCUMULATOR_MASK;
    return ~before & accumulator;
}

// Pass one. Hard sync: the source's top bit rising clears the accumulator (voice 0
// follows voice 2, voice 1 voice 0, voice 2 voice 1); without SYNC on any voice the
// accumulators run free.
template <bool Sync>
void trace_accumulators(const SidExactVoice (&v)[3], uint32_t count, Chunk& c)
{
    uint32_t a0 = v[0].accumulator, a1 = v[1].accumulator, a2 = v[2].accumulator;
    uint32_t s0 = v[0].step, s1 = v[1].step, s2 = v[2].step;
    uint32_t sync0 = (v[0].control & CONTROL_SYNC) ? ACCUMULATOR_TOP : 0;
    uint32_t sync1 = (v[1].control & CONTROL_SYNC) ? ACCUMULATOR_TOP : 0;
    uint32_t sync2 = (v[2].control & CONTROL_SYNC) ? ACCUMULATOR_TOP : 0;
    uint32_t n0 = 0, n1 = 0, n2 = 0;
    for (uint32_t k = 0; k < count; k++) {
        uint32_t r0 = oscillator_clock(a0, s0), r1 = oscillator_clock(a1, s1), r2 = oscillator_clock(a2, s2);
        if constexpr (Sync) {
            a0 &= ((r2 & sync0) >> 23) - 1;
            a1 &= ((r0 & sync1) >> 23) - 1;
            a2 &= ((r1 & sync2) >> 23) - 1;
        }
        c.accumulator[0][k] = a0;
        c.accumulator[1][k] = a1;
        c.accumulator[2][k] = a2;
        c.noise_clock[0][n0] = k;
        c.noise_clock[1][n1] = k;
        c.noise_clock[2][n2] = k;
        n0 += (r0 & NOISE_CLOCK_BIT) != 0;
        n1 += (r1 & NOISE_CLOCK_BIT) != 0;
        n2 += (r2 & NOISE_CLOCK_BIT) != 0;
    }
    c.noise_clocks[0] = n0;
    c.noise_clocks[1] = n1;
    c.noise_clocks[2] = n2;
}

// Cycles until the rate counter next reaches its period (the step's own included).
inline uint32_t cycles_to_step(const SidExactVoice& v)
{
    return v.rate_counter < v.rate_period ? v.rate_period - v.rate_counter
                                          : RATE_COUNTER_STATES - v.rate_counter + v.rate_period;
}

// Pass two, one voice: between events the envelope and the noise stand still, so its
// output is the waveform through its converter times a fixed envelope level; at a
// noise clock or an envelope step the voice's state moves on.
template <bool Sound>
void run_voice(SidExactVoice& v, int voice, uint32_t count, uint32_t start, Chunk& c)
{
    const uint32_t* accumulator = c.accumulator[voice];
    const uint32_t* source = c.accumulator[Source[voice]];
    const uint32_t* noise_clock = c.noise_clock[voice];
    uint32_t noise_clocks = c.noise_clocks[voice], next_noise = 0;
    WaveSelect select = wave_select(v.control);
    float* level = c.level[voice];
    uint32_t k = 0;
    for (;;) {
        uint32_t event = k + cycles_to_step(v) - 1;
        if (next_noise < noise_clocks && noise_clock[next_noise] < event) event = noise_clock[next_noise];
        uint32_t end = event < count ? event : count;
        if constexpr (Sound) {
            // What stands still up to the event: the envelope, the noise, the selection.
            float envelope = SidEnvelopeLevel[v.envelope];
            uint32_t noise = noise_mask(select, v), width = pulse_compare(select, v);
            for (uint32_t j = k; j < end; j++)
                level[j] =
                    SidWaveLevel[waveform_bits(select.table, accumulator[j], source[j], select.ring, width, noise)] *
                    envelope;
        }
        // The rate counter counts the cycles up to the event without meeting its period.
        uint32_t counted = v.rate_counter + (end - k);
        v.rate_counter = uint16_t(counted >= RATE_COUNTER_STATES ? counted - RATE_COUNTER_STATES : counted);
        if (end == count) break;
        v.accumulator = accumulator[end];
        if (next_noise < noise_clocks && noise_clock[next_noise] == end) {
            clock_noise(v, source[end]);
            next_noise++;
        }
        envelope_clock(v, start + end + 1);
        if constexpr (Sound) level[end] = SidWaveLevel[wave_output(select, v, source[end])] * SidEnvelopeLevel[v.envelope];
        k = end + 1;
    }
    v.accumulator = accumulator[count - 1];
}

// Pass three: one cycle of the analog side from the voices' outputs: routing, filter,
// mixer offset and volume; the resampler's input value.
inline int32_t analog_cycle(Analog& a, double out0, double out1, double out2)
{
    double filter_in = out0 * a.route_filter[0] + out1 * a.route_filter[1] + out2 * a.route_filter[2];
    double direct = out0 * a.route_direct[0] + out1 * a.route_direct[1] + out2 * a.route_direct[2];
    // State-variable filter with trapezoidal integrators, one step per cycle.
    double high = (filter_in - (a.damping + a.g) * a.band - a.low) * a.gain;
    double gh = a.g * high;
    double band = gh + a.band;
    a.band = band + gh;
    double gb = a.g * band;
    double low = gb + a.low;
    a.low = low + gb;
    double filtered = a.mode_low * low + a.mode_band * band + a.mode_high * high;
    constexpr double Limit = SID_RESAMPLE_INPUT_LIMIT;
    double out = (direct + filtered + a.offset) * a.volume;
    return int32_t(out < -Limit ? -Limit : out > Limit ? Limit : out);
}

template <bool Sound>
void run_cycles(uint32_t count)
{
    static Chunk c;  // scratch of the passes, filled anew for every chunk
    SidExactVoice (&v)[3] = SidExact.voices;
    Analog analog = analog_of();
    SidCic cic = Resampler.cic;
    while (count) {
        uint32_t n = count < CHUNK ? count : CHUNK;
        if ((v[0].control | v[1].control | v[2].control) & CONTROL_SYNC)
            trace_accumulators<true>(v, n, c);
        else
            trace_accumulators<false>(v, n, c);
        for (int voice = 0; voice < 3; voice++) run_voice<Sound>(v[voice], voice, n, SidExact.clock, c);
        if constexpr (Sound)
            for (uint32_t k = 0; k < n; k++)
                sid_cic_push(cic, analog_cycle(analog, c.level[0][k], c.level[1][k], c.level[2][k]));
        SidExact.clock += n;
        count -= n;
    }
    if constexpr (Sound) {
        Resampler.cic = cic;
        SidExact.filter_band = analog.band;
        SidExact.filter_low = analog.low;
    }
}

// Without sound only the chip's state counts (OSC3, ENV3, the monitor's report), and
// without hard sync each accumulator is its start plus a multiple of its step: a voice
// goes straight from one event (a noise clock, an envelope step) to the next, the
// accumulators worked out at the events alone.
constexpr uint32_t NEVER = 0x80000000;  // beyond any run (run lengths stay below 2^31)

// Cycles until bit 19 next rises, from the accumulator `a` at `step` per cycle: the
// first crossing of an odd multiple of 2^19 (a step below 2^16 crosses one at most).
inline uint32_t cycles_to_noise_clock(uint32_t a, uint32_t step)
{
    if (step == 0) return NEVER;
    uint32_t low = a & (2 * NOISE_CLOCK_BIT - 1);
    uint32_t target = low < NOISE_CLOCK_BIT ? NOISE_CLOCK_BIT : 3 * NOISE_CLOCK_BIT;
    return (target - low + step - 1) / step;
}

// The accumulator after cycle `j` of a run that began at `a` (2^24 divides 2^32, so the
// product may wrap).
inline uint32_t accumulator_after(uint32_t a, uint32_t step, uint32_t j)
{
    return (a + step * (j + 1)) & ACCUMULATOR_MASK;
}

// One voice over `count` cycles from `start`, its source's accumulator beginning at
// `source_at` with `source_step` per cycle; the cycles are numbered as in run_voice.
void run_voice_silent(SidExactVoice& v, uint32_t source_at, uint32_t source_step, uint32_t count, uint32_t start)
{
    const uint32_t at = v.accumulator, step = v.step;
    uint32_t next_noise = cycles_to_noise_clock(at, step) - 1;
    for (uint32_t k = 0;;) {
        uint32_t event = k + cycles_to_step(v) - 1;
        if (next_noise < event) event = next_noise;
        uint32_t end = event < count ? event : count;
        // At most a period's worth: one turn of the counter's states at most.
        uint32_t counted = v.rate_counter + (end - k);
        v.rate_counter = uint16_t(counted >= RATE_COUNTER_STATES ? counted - RATE_COUNTER_STATES : counted);
        if (end == count) break;
        v.accumulator = accumulator_after(at, step, end);
        if (end == next_noise) {
            clock_noise(v, accumulator_after(source_at, source_step, end));
            next_noise = end + cycles_to_noise_clock(v.accumulator, step);
        }
        envelope_clock(v, start + end + 1);
        k = end + 1;
    }
    v.accumulator = accumulator_after(at, step, count - 1);
}

void run_cycles_silent(uint32_t count)
{
    SidExactVoice (&v)[3] = SidExact.voices;
    const uint32_t at[3] = {v[0].accumulator, v[1].accumulator, v[2].accumulator};
    for (int voice = 0; voice < 3; voice++)
        run_voice_silent(v[voice], at[Source[voice]], v[Source[voice]].step, count, SidExact.clock);
    SidExact.clock += count;
}

// --- coefficients of the analog side ---

void filter_update()
{
    SidExactState& s = SidExact;
    SidRevision revision = SidRevision(s.revision);
    unsigned cutoff = unsigned(s.cutoff_high) << 3 | (s.cutoff_low & 7);
    s.filter_g = std::tan(std::numbers::pi * sid_filter_cutoff_hz(revision, cutoff) / MachineClock);
    s.filter_damping = sid_filter_damping(revision, s.resonance_routing >> 4);
    s.filter_gain = 1 / (1 + s.filter_g * (s.filter_damping + s.filter_g));
}

// Voices go through the filter when their routing bit is set, else straight to the
// mixer; the third voice's direct path opens with bit 7 of the mode/volume register.
// The external input is silent.
void routing_update()
{
    SidExactState& s = SidExact;
    for (int i = 0; i < 3; i++) {
        bool filtered = (s.resonance_routing >> i) & 1;
        bool cut = i == 2 && (s.mode_volume & MODE_VOICE3_OFF);
        s.route_filter[i] = filtered ? 1 : 0;
        s.route_direct[i] = !filtered && !cut ? 1 : 0;
    }
    s.mode_low = (s.mode_volume & MODE_LOW) ? 1 : 0;
    s.mode_band = (s.mode_volume & MODE_BAND) ? 1 : 0;
    s.mode_high = (s.mode_volume & MODE_HIGH) ? 1 : 0;
    s.volume = (s.mode_volume & 15) / 15.0;
}

// --- register handlers ---

int register_offset(uint32_t address) { return int(address & 0x1F); }

// Every access first runs the chip up to its cycle.
void access(uint8_t bus)
{
    sid_exact_clock_to(Cpu.cycles);
    SidExact.bus_value = bus;
    SidExact.bus_cycle = Cpu.cycles;
}

void write_access(uint32_t address, uint8_t value)
{
    access(value);
    // The register image the monitor shows.
    SidRegisters[register_offset(address)] = value;
}

// A voice register's write, passed on to the sound output as the register model passes
// its writes on (a log of the writes sees them); the voice it belongs to.
SidExactVoice& voice_write(uint32_t address, uint8_t value, void (*SidBackend::*pass_on)(int voice, uint8_t value))
{
    write_access(address, value);
    int voice = register_offset(address) / 7;
    (Sound->*pass_on)(voice, value);
    return SidExact.voices[voice];
}

void sid_exact_write_frequency_low(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_frequency_low);
    v.frequency = uint16_t((v.frequency & 0xFF00) | value);
    if (!(v.control & CONTROL_TEST)) v.step = v.frequency;
}

void sid_exact_write_frequency_high(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_frequency_high);
    v.frequency = uint16_t((v.frequency & 0x00FF) | value << 8);
    if (!(v.control & CONTROL_TEST)) v.step = v.frequency;
}

void sid_exact_write_pulse_low(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_pulse_low);
    v.pulse_width = uint16_t((v.pulse_width & 0xF00) | value);
    if (!(v.control & CONTROL_TEST)) v.pulse_compare = v.pulse_width;
}

void sid_exact_write_pulse_high(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_pulse_high);
    v.pulse_width = uint16_t((v.pulse_width & 0x0FF) | (value & 0x0F) << 8);
    if (!(v.control & CONTROL_TEST)) v.pulse_compare = v.pulse_width;
}

// TEST holds the accumulator at 0, the pulse output high and the shift register at its
// reset value. A GATE edge starts the attack or the release; the rate counter runs on.
void sid_exact_write_control(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_control);
    uint8_t old = v.control;
    v.control = value;
    if (value & CONTROL_TEST) {
        v.accumulator = 0;
        v.step = 0;
        v.pulse_compare = 0;
        v.noise = NOISE_RESET;
        v.noise_output = noise_bits(v.noise);
    } else {
        v.step = v.frequency;
        v.pulse_compare = v.pulse_width;
    }
    if ((old ^ value) & SID_CONTROL_GATE) {
        v.state_start = SidExact.clock;
        if (value & SID_CONTROL_GATE) {
            v.envelope_state = SID_ENV_ATTACK;
            v.rate_period = RatePeriods[v.attack_decay >> 4];
            v.hold_zero = 0;
        } else {
            v.envelope_state = SID_ENV_RELEASE;
            v.rate_period = RatePeriods[v.sustain_release & 15];
        }
    }
}

// A new rate applies at once to the state it belongs to.
void sid_exact_write_attack_decay(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_attack_decay);
    v.attack_decay = value;
    if (v.envelope_state == SID_ENV_ATTACK) v.rate_period = RatePeriods[value >> 4];
    if (v.envelope_state == SID_ENV_DECAY_SUSTAIN) v.rate_period = RatePeriods[value & 15];
}

void sid_exact_write_sustain_release(uint32_t address, uint8_t value)
{
    SidExactVoice& v = voice_write(address, value, &SidBackend::write_sustain_release);
    v.sustain_release = value;
    if (v.envelope_state == SID_ENV_RELEASE) v.rate_period = RatePeriods[value & 15];
}

void sid_exact_write_cutoff_low(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExact.cutoff_low = value;
    filter_update();
}

void sid_exact_write_cutoff_high(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExact.cutoff_high = value;
    filter_update();
}

void sid_exact_write_resonance_routing(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExact.resonance_routing = value;
    filter_update();
    routing_update();
}

void sid_exact_write_mode_volume(uint32_t address, uint8_t value)
{
    write_access(address, value);
    Sound->write_mode_volume(value);
    SidExact.mode_volume = value;
    routing_update();
}

void sid_exact_write_read_only(uint32_t, uint8_t value) { access(value); }

// A write-only register reads as the byte last on the data pins while it lasts.
uint8_t sid_exact_read_write_only(uint32_t)
{
    sid_exact_clock_to(Cpu.cycles);
    if (Cpu.cycles - SidExact.bus_cycle >= BusFadeCycles[SidExact.revision]) SidExact.bus_value = 0;
    return SidExact.bus_value;
}

// No paddles: the potentiometer lines charge at once and the counters read 255.
uint8_t sid_exact_read_paddle_x(uint32_t)
{
    access(0xFF);
    return 0xFF;
}

uint8_t sid_exact_read_paddle_y(uint32_t)
{
    access(0xFF);
    return 0xFF;
}

// The newer revision's waveform output is latched a cycle later: OSC3 shows the
// waveform of the cycle before.
uint8_t sid_exact_read_osc3(uint32_t)
{
    uint32_t seen = Cpu.cycles - uint32_t(SidExact.revision == SID_NEWER);
    sid_exact_clock_to(seen);
    const SidExactVoice& v = SidExact.voices[2];
    uint8_t value = uint8_t(wave_output(wave_select(v.control), v, SidExact.voices[Source[2]].accumulator) >> 4);
    access(value);
    return value;
}

uint8_t sid_exact_read_env3(uint32_t)
{
    sid_exact_clock_to(Cpu.cycles);
    uint8_t value = SidExact.voices[2].envelope;
    access(value);
    return value;
}

}  // namespace

const RegisterHandlers SidExactRegisterTable[SID_REGISTER_COUNT] = {
    {sid_exact_read_write_only, sid_exact_write_frequency_low},      // $D400 voice 0 frequency low
    {sid_exact_read_write_only, sid_exact_write_frequency_high},     // $D401 voice 0 frequency high
    {sid_exact_read_write_only, sid_exact_write_pulse_low},          // $D402 voice 0 pulse width low
    {sid_exact_read_write_only, sid_exact_write_pulse_high},         // $D403 voice 0 pulse width high nibble
    {sid_exact_read_write_only, sid_exact_write_control},            // $D404 voice 0 control
    {sid_exact_read_write_only, sid_exact_write_attack_decay},       // $D405 voice 0 attack/decay
    {sid_exact_read_write_only, sid_exact_write_sustain_release},    // $D406 voice 0 sustain/release
    {sid_exact_read_write_only, sid_exact_write_frequency_low},      // $D407 voice 1 frequency low
    {sid_exact_read_write_only, sid_exact_write_frequency_high},     // $D408 voice 1 frequency high
    {sid_exact_read_write_only, sid_exact_write_pulse_low},          // $D409 voice 1 pulse width low
    {sid_exact_read_write_only, sid_exact_write_pulse_high},         // $D40A voice 1 pulse width high nibble
    {sid_exact_read_write_only, sid_exact_write_control},            // $D40B voice 1 control
    {sid_exact_read_write_only, sid_exact_write_attack_decay},       // $D40C voice 1 attack/decay
    {sid_exact_read_write_only, sid_exact_write_sustain_release},    // $D40D voice 1 sustain/release
    {sid_exact_read_write_only, sid_exact_write_frequency_low},      // $D40E voice 2 frequency low
    {sid_exact_read_write_only, sid_exact_write_frequency_high},     // $D40F voice 2 frequency high
    {sid_exact_read_write_only, sid_exact_write_pulse_low},          // $D410 voice 2 pulse width low
    {sid_exact_read_write_only, sid_exact_write_pulse_high},         // $D411 voice 2 pulse width high nibble
    {sid_exact_read_write_only, sid_exact_write_control},            // $D412 voice 2 control
    {sid_exact_read_write_only, sid_exact_write_attack_decay},       // $D413 voice 2 attack/decay
    {sid_exact_read_write_only, sid_exact_write_sustain_release},    // $D414 voice 2 sustain/release
    {sid_exact_read_write_only, sid_exact_write_cutoff_low},         // $D415 filter cutoff bits 0-2
    {sid_exact_read_write_only, sid_exact_write_cutoff_high},        // $D416 filter cutoff bits 3-10
    {sid_exact_read_write_only, sid_exact_write_resonance_routing},  // $D417 resonance, filter routing
    {sid_exact_read_write_only, sid_exact_write_mode_volume},        // $D418 filter modes, voice 3 off, volume
    {sid_exact_read_paddle_x, sid_exact_write_read_only},            // $D419 paddle X
    {sid_exact_read_paddle_y, sid_exact_write_read_only},            // $D41A paddle Y
    {sid_exact_read_osc3, sid_exact_write_read_only},                // $D41B oscillator 3
    {sid_exact_read_env3, sid_exact_write_read_only},                // $D41C envelope 3
};
static_assert(sizeof SidExactRegisterTable / sizeof SidExactRegisterTable[0] == 29);

void sid_exact_install(SidRevision revision)
{
    sid_exact_build_model(revision);
    SidExact.revision = revision;
    sid_exact_reset();
}

void sid_exact_reset()
{
    int32_t revision = SidExact.revision;
    memset(&SidExact, 0, sizeof SidExact);
    SidExact.revision = revision;
    memset(SidRegisters, 0, sizeof SidRegisters);
    for (SidExactVoice& v : SidExact.voices) {
        v.noise = NOISE_RESET;
        v.noise_output = noise_bits(v.noise);
        v.envelope_state = SID_ENV_RELEASE;
        v.rate_period = RatePeriods[0];
        v.exponential_period = 1;
        v.hold_zero = 1;
    }
    filter_update();
    routing_update();
}

void sid_exact_clock_to(uint32_t now)
{
    int32_t count = int32_t(now - SidExact.clock);
    if (count <= 0) return;
    if (SidExactSound && !SidOff)
        run_cycles<true>(uint32_t(count));
    else if ((SidExact.voices[0].control | SidExact.voices[1].control | SidExact.voices[2].control) & CONTROL_SYNC)
        run_cycles<false>(uint32_t(count));
    else
        run_cycles_silent(uint32_t(count));
}

void sid_exact_rebase(uint32_t amount)
{
    auto lower = [amount](uint32_t& cycle) { cycle = cycle > amount ? cycle - amount : 0; };
    lower(SidExact.clock);
    lower(SidExact.bus_cycle);
    for (SidExactVoice& v : SidExact.voices) lower(v.state_start);
}

bool sid_exact_valid(const SidExactState& s, uint32_t cycles)
{
    // Any sound keeps the integrators within a few units of a voice's swing.
    constexpr double IntegratorLimit = 1000;
    auto in_set = [](uint32_t value, std::initializer_list<uint32_t> set) {
        return std::find(set.begin(), set.end(), value) != set.end();
    };
    bool clock = cycles - s.clock <= 2 * VIC_CYCLES_PER_FRAME && s.bus_cycle <= s.clock;
    bool filter = std::fabs(s.filter_band) <= IntegratorLimit && std::fabs(s.filter_low) <= IntegratorLimit;
    if (s.revision != SidExact.revision || !clock || !filter) return false;
    for (const SidExactVoice& v : s.voices) {
        bool test = v.control & CONTROL_TEST;
        bool oscillator = v.accumulator <= ACCUMULATOR_MASK && v.noise <= NOISE_RESET &&
                          v.noise_output == noise_bits(v.noise) && v.pulse_width <= 0xFFF &&
                          v.step == (test ? 0u : v.frequency) && v.pulse_compare == (test ? 0u : v.pulse_width);
        bool envelope = v.envelope_state <= SID_ENV_RELEASE && v.hold_zero <= 1 &&
                        in_set(v.exponential_period, {1, 2, 4, 8, 16, 30}) &&
                        v.exponential_counter < v.exponential_period && v.rate_counter < RATE_COUNTER_STATES &&
                        std::find(std::begin(RatePeriods), std::end(RatePeriods), v.rate_period) !=
                            std::end(RatePeriods);
        if (!oscillator || !envelope) return false;
    }
    return true;
}

void sid_exact_restored(uint32_t)
{
    filter_update();
    routing_update();
}

int32_t sid_exact_output_now()
{
    const SidExactVoice(&v)[3] = SidExact.voices;
    float out[3];
    for (int i = 0; i < 3; i++)
        out[i] = SidWaveLevel[wave_output(wave_select(v[i].control), v[i], v[Source[i]].accumulator)] *
                 SidEnvelopeLevel[v[i].envelope];
    Analog analog = analog_of();
    return analog_cycle(analog, out[0], out[1], out[2]);
}

void sid_exact_end_of_frame() { sid_exact_clock_to(Cpu.cycles); }

void sid_exact_envelope_report(int voice, SidVoiceState* state, int* level)
{
    sid_exact_clock_to(Cpu.cycles);
    const SidExactVoice& v = SidExact.voices[voice];
    bool silent = (v.control & SID_CONTROL_WAVES) == 0 || (v.control & CONTROL_TEST) ||
                  (voice == 2 && (SidExact.mode_volume & MODE_VOICE3_OFF));
    state->active = silent ? 0 : 1;
    state->start = v.state_start;
    switch (v.envelope_state) {
    case SID_ENV_ATTACK: state->phase = ENV_ATTACK; break;
    case SID_ENV_DECAY_SUSTAIN: state->phase = v.envelope == sustain_level(v) ? ENV_SUSTAIN : ENV_DECAY; break;
    default: state->phase = v.envelope == 0 ? ENV_OFF : ENV_RELEASE; break;
    }
    *level = v.envelope;
}

void sid_exact_toggle() { SidOff ^= 1; }
void sid_exact_ignore() {}
void sid_exact_ignore_voice(int, uint8_t) {}
void sid_exact_ignore_byte(uint8_t) {}

const SidBackend SidExactChipBackend =
    sid_exact_backend("Sid emulation, hardware-exact, without output", sid_exact_ignore, sid_exact_ignore,
                      sid_exact_end_of_frame, sid_exact_restored);
