#include "chips/sid/exact/sid_exact.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "chips/sid/exact/sid_resampler.h"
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

// The waveform selection of a control byte, as masks: the bits a low pulse and the
// noise leave (all when not selected), none at all without a waveform.
struct WaveSelect {
    const uint16_t* table;
    uint32_t pulse_unselected;  // 0xFFF when the pulse is not selected
    uint32_t noise_unselected;  // 0xFFF when the noise is not selected
    uint32_t any;               // 0xFFF with any waveform, 0 with none
    uint32_t ring;              // ACCUMULATOR_TOP with RING, else 0
};

WaveSelect wave_select(uint8_t control)
{
    return {SidWaveforms[(control >> 4) & 7], (control & SID_CONTROL_PUL) ? 0u : 0xFFFu,
            (control & SID_CONTROL_NSE) ? 0u : 0xFFFu, (control & SID_CONTROL_WAVES) ? 0xFFFu : 0u,
            (control & CONTROL_RING) ? ACCUMULATOR_TOP : 0u};
}

inline uint32_t wave_output(const WaveSelect& s, const SidExactVoice& v, uint32_t source_accumulator)
{
    uint32_t acc = v.accumulator;
    uint32_t index = (acc >> 11) | (((source_accumulator & s.ring) >> 23) << 13);
    uint32_t pulse = (0u - uint32_t((acc >> 12) >= v.pulse_compare)) | s.pulse_unselected;
    return s.table[index] & pulse & (v.noise_output | s.noise_unselected) & s.any;
}

// One clock of the shift register: shifted left with bit 22 XOR bit 17 coming in.
// Combined with other waveforms, the output first writes its low bits back.
void clock_noise(int voice)
{
    SidExactVoice& v = SidExact.voices[voice];
    if ((v.control & SID_CONTROL_NSE) && (v.control & (SID_CONTROL_TRI | SID_CONTROL_SAW | SID_CONTROL_PUL))) {
        uint32_t w = wave_output(wave_select(v.control), v, SidExact.voices[Source[voice]].accumulator);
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

// The rate counter has reached its period.
void envelope_step(SidExactVoice& v)
{
    if (v.envelope_state == SID_ENV_ATTACK) {
        // Each attack step also clears the exponential counter. An attack begun at $FF
        // wraps to 0 and climbs again.
        v.exponential_counter = 0;
        v.envelope = uint8_t(v.envelope + 1);
        if (v.envelope == 0xFF) {
            v.envelope_state = SID_ENV_DECAY_SUSTAIN;
            v.rate_period = RatePeriods[v.attack_decay & 15];
            v.state_start = SidExact.clock;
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
inline void envelope_clock(SidExactVoice& v)
{
    uint16_t count = uint16_t(v.rate_counter + 1);
    if (count == RATE_COUNTER_STATES) count = 0;
    if (count == v.rate_period) [[unlikely]] {
        count = 0;
        envelope_step(v);
    }
    v.rate_counter = count;
}

// The analog side of one cycle: converters, routing, filter, mixer offset and volume.
struct Analog {
    WaveSelect select[3];
    double band, low;
    double offset;  // the mixer's
};

inline double analog_cycle(Analog& a)
{
    const SidExactState& s = SidExact;
    double filter_in = 0, direct = 0;
    for (int i = 0; i < 3; i++) {
        const SidExactVoice& v = s.voices[i];
        uint32_t w = wave_output(a.select[i], v, s.voices[Source[i]].accumulator);
        double out = double(SidWaveLevel[w]) * double(SidEnvelopeLevel[v.envelope]);
        filter_in += out * s.route_filter[i];
        direct += out * s.route_direct[i];
    }
    // State-variable filter with trapezoidal integrators, one step per cycle.
    double g = s.filter_g;
    double high = (filter_in - (s.filter_damping + g) * a.band - a.low) * s.filter_gain;
    double gh = g * high;
    double band = gh + a.band;
    a.band = band + gh;
    double gb = g * band;
    double low = gb + a.low;
    a.low = low + gb;
    double filtered = s.mode_low * low + s.mode_band * band + s.mode_high * high;
    return (direct + filtered + a.offset) * s.volume;
}

template <bool Sound>
void run_cycles(uint32_t count)
{
    SidExactVoice* v = SidExact.voices;
    uint32_t sync[3];
    Analog analog;
    for (int i = 0; i < 3; i++) {
        sync[i] = (v[i].control & CONTROL_SYNC) ? ACCUMULATOR_TOP : 0;
        analog.select[i] = wave_select(v[i].control);
    }
    analog.band = SidExact.filter_band;
    analog.low = SidExact.filter_low;
    analog.offset = sid_mixer_offset(SidRevision(SidExact.revision));
    for (; count; count--) {
        uint32_t rose[3];
        for (int i = 0; i < 3; i++) {
            uint32_t before = v[i].accumulator;
            v[i].accumulator = (before + v[i].step) & ACCUMULATOR_MASK;
            rose[i] = ~before & v[i].accumulator;
        }
        // Hard sync: the source's top bit rising clears the accumulator.
        for (int i = 0; i < 3; i++) v[i].accumulator &= ((rose[Source[i]] & sync[i]) >> 23) - 1;
        for (int i = 0; i < 3; i++)
            if (rose[i] & NOISE_CLOCK_BIT) [[unlikely]]
                clock_noise(i);
        for (int i = 0; i < 3; i++) envelope_clock(v[i]);
        SidExact.clock++;
        if constexpr (Sound) {
            constexpr double Limit = SID_RESAMPLE_INPUT_LIMIT;
            double out = analog_cycle(analog) * SID_EXACT_INPUT_SCALE;
            out = out < -Limit ? -Limit : out > Limit ? Limit : out;
            sid_resampler_push(Resampler, int32_t(out));
        }
    }
    SidExact.filter_band = analog.band;
    SidExact.filter_low = analog.low;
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
SidExactVoice& voice_at(uint32_t address) { return SidExact.voices[register_offset(address) / 7]; }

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

void sid_exact_write_frequency_low(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
    v.frequency = uint16_t((v.frequency & 0xFF00) | value);
    if (!(v.control & CONTROL_TEST)) v.step = v.frequency;
}

void sid_exact_write_frequency_high(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
    v.frequency = uint16_t((v.frequency & 0x00FF) | value << 8);
    if (!(v.control & CONTROL_TEST)) v.step = v.frequency;
}

void sid_exact_write_pulse_low(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
    v.pulse_width = uint16_t((v.pulse_width & 0xF00) | value);
    if (!(v.control & CONTROL_TEST)) v.pulse_compare = v.pulse_width;
}

void sid_exact_write_pulse_high(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
    v.pulse_width = uint16_t((v.pulse_width & 0x0FF) | (value & 0x0F) << 8);
    if (!(v.control & CONTROL_TEST)) v.pulse_compare = v.pulse_width;
}

// TEST holds the accumulator at 0, the pulse output high and the shift register at its
// reset value. A GATE edge starts the attack or the release; the rate counter runs on.
void sid_exact_write_control(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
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
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
    v.attack_decay = value;
    if (v.envelope_state == SID_ENV_ATTACK) v.rate_period = RatePeriods[value >> 4];
    if (v.envelope_state == SID_ENV_DECAY_SUSTAIN) v.rate_period = RatePeriods[value & 15];
}

void sid_exact_write_sustain_release(uint32_t address, uint8_t value)
{
    write_access(address, value);
    SidExactVoice& v = voice_at(address);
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
    uint8_t value = uint8_t(sid_exact_waveform(2) >> 4);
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
    for (int i = 0; i < SID_REGISTER_COUNT; i++) {
        ReadHandlers[KIND_SID_FIRST + i] = SidExactRegisterTable[i].read;
        WriteHandlers[KIND_SID_FIRST + i] = SidExactRegisterTable[i].write;
    }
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
    else
        run_cycles<false>(uint32_t(count));
}

void sid_exact_rebase(uint32_t amount)
{
    auto lower = [amount](uint32_t& cycle) { cycle = cycle > amount ? cycle - amount : 0; };
    lower(SidExact.clock);
    lower(SidExact.bus_cycle);
    for (SidExactVoice& v : SidExact.voices) lower(v.state_start);
}

uint16_t sid_exact_waveform(int voice)
{
    const SidExactVoice& v = SidExact.voices[voice];
    return uint16_t(wave_output(wave_select(v.control), v, SidExact.voices[Source[voice]].accumulator));
}

void sid_exact_end_of_frame() { sid_exact_clock_to(Cpu.cycles); }

// The machine's reset line reaches the chip; the cycle count starts again from 0.
void sid_exact_reset_clock() { sid_exact_reset(); }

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

const SidBackend SidExactChipBackend = sid_exact_backend("Sid emulation, hardware-exact, without output",
                                                         sid_exact_ignore, sid_exact_ignore, sid_exact_end_of_frame);
