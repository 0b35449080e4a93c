// SID register model: the register image, what reads return, the per-voice envelope
// record behind ENV3 and the status report, and the forwarding of every write to the
// sound output of the program (Sound).
#include "chips/sid/sid.h"

#include <cstdio>

#include "chips/sid/sid_backend.h"
#include "core/cpu.h"

uint8_t SidRegisters[32];
SidVoiceState SidVoices[3];
uint32_t Osc3Noise = 0x7FFFF8;
int32_t SidOff = 0;
const uint32_t EnvelopeTimes[16] = {2000,   8000,   16000,  24000,  38000,   56000,   68000,   80000,
                                    100000, 250000, 500000, 800000, 1000000, 3000000, 5000000, 8000000};

namespace {

// Report names of the 4-bit rate values; decay and release last three times the attack.
constexpr const char* AttackNames[16] = {"2ms",   "8ms",   "16ms",  "24ms", "38ms", "56ms", "68ms", "80ms",
                                         "100ms", "250ms", "500ms", "800ms", "1s",  "3s",   "5s",   "8s"};
constexpr const char* DecayNames[16] = {"6ms",   "24ms",  "48ms", "72ms", "114ms", "168ms", "204ms", "240ms",
                                        "300ms", "750ms", "1s",   "2s",   "3s",    "9s",    "15s",   "24s"};

int register_offset(uint32_t address) { return int(address & 0x1F); }
// Voice v owns registers 7v..7v+6.
int voice_of(uint32_t address) { return register_offset(address) / 7; }

// A voice sounds with a waveform selected and TEST clear; the third voice is silent
// while bit 7 of the mode/volume register is set.
bool voice_active(int voice, uint8_t control)
{
    return (control & SID_CONTROL_WAVES) != 0 && (control & SID_CONTROL_TEST) == 0 &&
           !(voice == 2 && (SidRegisters[SID_MODE_VOLUME] & SID_VOICE2_OFF));
}

struct EnvelopeDurations {
    uint32_t attack, decay, release, sustain17;
};

EnvelopeDurations envelope_durations(int voice)
{
    uint8_t attack_decay = SidRegisters[7 * voice + 5];
    uint8_t sustain_release = SidRegisters[7 * voice + 6];
    return {EnvelopeTimes[attack_decay >> 4], 3 * EnvelopeTimes[attack_decay & 15],
            EnvelopeTimes[sustain_release & 15], uint32_t(sustain_release >> 4) * 17};
}

// Linear fall from 255 to the sustain level over the decay; 64-bit because the product
// outgrows 32 bits late in the longest decays.
uint32_t decay_level(uint32_t elapsed, uint32_t decay, uint32_t sustain17)
{
    return uint32_t(255 - uint64_t(255 - sustain17) * elapsed / decay);
}

// Where a voice's envelope stands at the current cycle: the phase recorded, or the one
// it has run on into, with that phase's start and the level.
struct EnvelopeNow {
    int32_t phase;
    uint32_t start;
    int level;
};

EnvelopeNow envelope_now(int voice)
{
    const SidVoiceState& state = SidVoices[voice];
    EnvelopeDurations d = envelope_durations(voice);
    uint32_t now = Cpu.cycles, start = state.start;
    int sustain = int(d.sustain17);
    switch (state.phase) {
    case ENV_OFF:
        return {ENV_OFF, start, 0};
    case ENV_ATTACK:
        if (start + d.attack + d.decay < now) return {ENV_SUSTAIN, start, sustain};
        if (start + d.attack < now) {
            start += d.attack;
            return {ENV_DECAY, start, int(decay_level(now - start, d.decay, d.sustain17))};
        }
        return {ENV_ATTACK, start, int(uint64_t(now - start) * 255 / d.attack)};
    case ENV_DECAY:
        if (start + d.decay < now) return {ENV_SUSTAIN, start, sustain};
        return {ENV_DECAY, start, int(decay_level(now - start, d.decay, d.sustain17))};
    case ENV_SUSTAIN:
        return {ENV_SUSTAIN, start, sustain};
    case ENV_RELEASE:
        // The release always falls from the sustain level, whatever level was reached.
        if (start + d.release < now) return {ENV_OFF, start, 0};
        return {ENV_RELEASE, start, int(d.sustain17 - uint64_t(d.sustain17) * (now - start) / d.release)};
    default:
        return {state.phase, start, 255};
    }
}

const char* phase_name(int32_t phase)
{
    static const char* const Names[] = {"Off", "Attack", "Decay", "Sustain", "Release"};
    return phase >= ENV_OFF && phase <= ENV_RELEASE ? Names[phase] : "Off";
}

// --- read handlers ---

uint8_t sid_read_write_only(uint32_t) { return 0; }
uint8_t sid_read_paddle_x(uint32_t) { return 255; }
uint8_t sid_read_paddle_y(uint32_t) { return 255; }

// OSC3 is a free-running 23-bit noise register clocked once per read; it does not
// follow voice 2's frequency or waveform.
uint8_t sid_read_osc3(uint32_t)
{
    Sound->before_read();
    uint8_t result = sid_noise_byte(Osc3Noise);
    Osc3Noise = sid_noise_shift(Osc3Noise);
    return result;
}

uint8_t sid_read_env3(uint32_t)
{
    Sound->before_read();
    return uint8_t(sid_envelope_output(2));
}

// --- write handlers: the sound output sees the new byte while the old one is still stored ---

// A voice register that only the sound output acts on.
template <void (*SidBackend::*Write)(int voice, uint8_t value)>
void sid_write_voice(uint32_t address, uint8_t value)
{
    (Sound->*Write)(voice_of(address), value);
    SidRegisters[register_offset(address)] = value;
}

constexpr WriteHandler sid_write_frequency_low = sid_write_voice<&SidBackend::write_frequency_low>;
constexpr WriteHandler sid_write_frequency_high = sid_write_voice<&SidBackend::write_frequency_high>;
constexpr WriteHandler sid_write_pulse_low = sid_write_voice<&SidBackend::write_pulse_low>;
constexpr WriteHandler sid_write_pulse_high = sid_write_voice<&SidBackend::write_pulse_high>;
constexpr WriteHandler sid_write_attack_decay = sid_write_voice<&SidBackend::write_attack_decay>;
constexpr WriteHandler sid_write_sustain_release = sid_write_voice<&SidBackend::write_sustain_release>;

// A GATE edge starts the attack (rising) or the release (falling) at the current cycle.
void sid_write_control(uint32_t address, uint8_t value)
{
    int voice = voice_of(address);
    int offset = register_offset(address);
    uint8_t old = SidRegisters[offset];
    Sound->write_control(voice, value);
    SidVoiceState& state = SidVoices[voice];
    if ((old ^ value) & SID_CONTROL_GATE) {
        state.start = Cpu.cycles;
        state.phase = (value & SID_CONTROL_GATE) ? ENV_ATTACK : ENV_RELEASE;
    }
    state.active = voice_active(voice, value);
    SidRegisters[offset] = value;
}

// The filter is not modelled: its registers are only stored.
void sid_write_filter(uint32_t address, uint8_t value) { SidRegisters[register_offset(address)] = value; }

// While sound is off the volume nibble is not kept: it stays 0 until the next write.
void sid_write_mode_volume(uint32_t, uint8_t value)
{
    Sound->write_mode_volume(value);
    SidRegisters[SID_MODE_VOLUME] = SidOff ? uint8_t(value & 0xF0) : value;
    SidVoices[2].active = voice_active(2, SidRegisters[7 * 2 + 4]);
}

void sid_write_read_only(uint32_t, uint8_t) {}

}  // namespace

const RegisterHandlers SidRegisterTable[SID_REGISTER_COUNT] = {
    {sid_read_write_only, sid_write_frequency_low},    // $D400 voice 0 frequency low
    {sid_read_write_only, sid_write_frequency_high},   // $D401 voice 0 frequency high
    {sid_read_write_only, sid_write_pulse_low},        // $D402 voice 0 pulse width low
    {sid_read_write_only, sid_write_pulse_high},       // $D403 voice 0 pulse width high nibble
    {sid_read_write_only, sid_write_control},          // $D404 voice 0 control
    {sid_read_write_only, sid_write_attack_decay},     // $D405 voice 0 attack/decay
    {sid_read_write_only, sid_write_sustain_release},  // $D406 voice 0 sustain/release
    {sid_read_write_only, sid_write_frequency_low},    // $D407 voice 1 frequency low
    {sid_read_write_only, sid_write_frequency_high},   // $D408 voice 1 frequency high
    {sid_read_write_only, sid_write_pulse_low},        // $D409 voice 1 pulse width low
    {sid_read_write_only, sid_write_pulse_high},       // $D40A voice 1 pulse width high nibble
    {sid_read_write_only, sid_write_control},          // $D40B voice 1 control
    {sid_read_write_only, sid_write_attack_decay},     // $D40C voice 1 attack/decay
    {sid_read_write_only, sid_write_sustain_release},  // $D40D voice 1 sustain/release
    {sid_read_write_only, sid_write_frequency_low},    // $D40E voice 2 frequency low
    {sid_read_write_only, sid_write_frequency_high},   // $D40F voice 2 frequency high
    {sid_read_write_only, sid_write_pulse_low},        // $D410 voice 2 pulse width low
    {sid_read_write_only, sid_write_pulse_high},       // $D411 voice 2 pulse width high nibble
    {sid_read_write_only, sid_write_control},          // $D412 voice 2 control
    {sid_read_write_only, sid_write_attack_decay},     // $D413 voice 2 attack/decay
    {sid_read_write_only, sid_write_sustain_release},  // $D414 voice 2 sustain/release
    {sid_read_write_only, sid_write_filter},           // $D415 filter cut-off low
    {sid_read_write_only, sid_write_filter},           // $D416 filter cut-off high
    {sid_read_write_only, sid_write_filter},           // $D417 resonance and routing
    {sid_read_write_only, sid_write_mode_volume},      // $D418 mode and volume
    {sid_read_paddle_x, sid_write_read_only},          // $D419 paddle X
    {sid_read_paddle_y, sid_write_read_only},          // $D41A paddle Y
    {sid_read_osc3, sid_write_read_only},              // $D41B oscillator 3
    {sid_read_env3, sid_write_read_only},              // $D41C envelope 3
};
static_assert(sizeof SidRegisterTable / sizeof SidRegisterTable[0] == 29);

int sid_envelope_output(int voice)
{
    EnvelopeNow e = envelope_now(voice);
    SidVoices[voice].phase = e.phase;
    SidVoices[voice].start = e.start;
    return e.level;
}

int sid_envelope_now(int voice, int32_t& phase)
{
    EnvelopeNow e = envelope_now(voice);
    phase = e.phase;
    return e.level;
}

int sid_frequency_hz(uint32_t value) { return int(double(value) * 985248.0 / 16777216.0); }

void sid_reset()
{
    SidOff &= 2;
    Sound->reset_clock();
}

void sid_rebase(uint32_t amount)
{
    // A start older than the amount stays at 0 instead of wrapping to the far future:
    // such a phase began minutes ago, longer than any envelope lasts.
    for (SidVoiceState& state : SidVoices) state.start = state.start > amount ? state.start - amount : 0;
}

void sid_report()
{
    printf("%s SidOff: %d\n", Sound->report_title, SidOff);
    printf("Overall volume %d\n", SidRegisters[SID_MODE_VOLUME] & 15);
    for (int i = 0; i < 3; i++) {
        const uint8_t* r = SidRegisters + 7 * i;
        unsigned frequency = r[0] | r[1] << 8;
        unsigned pulse = (r[2] | r[3] << 8) & 0xFFF;
        uint8_t control = r[4];
        printf("Voice %d:\n", i);
        printf("Frequency: $%04X=%d = %d Hz, ", frequency, frequency, sid_frequency_hz(frequency));
        printf("Pulsewidth: $%04X = %d = %d %%\n", pulse, pulse, pulse / 41);
        static const char* const ControlNames[8] = {"GATE ", "SYNC ", "RING ", "TEST ",
                                                    "TRI ",  "SAW ",  "PUL ",  "NSE "};
        const char* bits[8];
        for (int b = 7; b >= 0; b--) bits[7 - b] = (control >> b) & 1 ? ControlNames[b] : "";
        printf("Control: %s%s%s%s%s%s%s%s\n", bits[0], bits[1], bits[2], bits[3], bits[4], bits[5], bits[6],
               bits[7]);
        printf("Attack %d=%s", r[5] >> 4, AttackNames[r[5] >> 4]);
        printf(" Decay %d=%s", r[5] & 15, DecayNames[r[5] & 15]);
        printf(" Sustain %d", r[6] >> 4);
        printf(" Release %d=%s", r[6] & 15, DecayNames[r[6] & 15]);
        if (Sound->envelope_report) {
            SidVoiceState state;
            int level;
            Sound->envelope_report(i, &state, &level);
            printf("\nEmulation: Voice: %s Cycle: %d State: %s\tEnvelope %d\n", state.active ? "YES" : "NO",
                   int32_t(state.start), phase_name(state.phase), level);
        } else {
            printf("\nEmulation: Voice: %s Cycle: %d State: ", SidVoices[i].active ? "YES" : "NO",
                   int32_t(SidVoices[i].start));
            printf("%s\t", phase_name(envelope_now(i).phase));
            printf("Envelope %d\n", sid_envelope_output(i));
        }
        printf("\n");
    }
    fflush(stdout);
}
