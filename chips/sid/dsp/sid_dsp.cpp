#include "chips/sid/dsp/sid_dsp.h"

#include <cstdio>

#include "chips/sid/sid.h"
#include "chips/vic/frame_output.h"
#include "core/cpu.h"
#include "host/audio/audio_device.h"

WaveTableSet WaveTables;
EnvelopeRateTable EnvelopeRates;
DspVoice DspVoices[3];
uint8_t SampleBuffer[SAMPLE_BUFFER_SIZE];
int32_t SampleCount;
SampleClockState SampleClock;

namespace {

constexpr uint32_t MachineClock = 985248;  // cycles per second
// A sample every 985248 / 22050 cycles: 44 whole cycles and 15048 / 22050 of one.
constexpr uint32_t CyclesPerSample = MachineClock / SampleRate;
constexpr int32_t SampleFraction = int32_t(MachineClock % SampleRate);
constexpr int32_t NoiseStart = 0x7FFFF8;
// At most 5 fragments of 2^8 bytes: the driver queues about 58 ms before a write blocks.
constexpr int FragmentRequest = 0x50008;

uint8_t control_of(int voice) { return SidRegisters[7 * voice + 4]; }

void load_attack(DspVoice& d, int rate)
{
    d.envelope_step = EnvelopeRates.attack_step[rate];
    d.envelope_reload = EnvelopeRates.attack_reload[rate];
    d.envelope_counter = EnvelopeRates.attack_reload[rate];
    d.envelope_fraction = EnvelopeRates.attack_fraction[rate];
}

// Decay and release share these rates.
void load_decay(DspVoice& d, int rate)
{
    d.envelope_step = EnvelopeRates.decay_step[rate];
    d.envelope_reload = EnvelopeRates.decay_reload[rate];
    d.envelope_counter = EnvelopeRates.decay_reload[rate];
    d.envelope_fraction = EnvelopeRates.decay_fraction[rate];
}

// The waveform value at the current position, then one sample's advance of the
// oscillator. TEST holds the voice at its start; no waveform leaves it standing.
inline int dsp_wave(DspVoice& d, uint8_t control)
{
    if (control & SID_CONTROL_TEST) {
        d.noise_register = NoiseStart;
        d.noise_output = 254;
        d.fraction_accumulator = 0;
        d.position = 0;
        d.noise_accumulator = 0;
        return 0;
    }
    if (!(control & SID_CONTROL_WAVES)) return 0;
    int p = d.position;
    int value = 0xFF;
    if (control & SID_CONTROL_TRI) value &= WaveTables.triangle[p];
    if (control & SID_CONTROL_SAW) value &= WaveTables.sawtooth[p];
    if (control & SID_CONTROL_PUL) value &= WaveTables.pulse[p + d.pulse_offset];
    if (control & SID_CONTROL_NSE) value &= d.noise_output;

    d.fraction_accumulator -= d.frequency_fraction;
    if (d.fraction_accumulator < 0) {
        d.fraction_accumulator += SampleRate;
        d.position++;
        d.noise_accumulator++;
    }
    d.position += d.frequency_step;
    if (d.position > 4095) d.position &= 4095;
    d.noise_accumulator += d.frequency_step;
    if (d.noise_accumulator > 255) {
        d.noise_accumulator &= 255;
        d.noise_output = sid_noise_byte(uint32_t(d.noise_register));
        d.noise_register = int32_t(sid_noise_shift(uint32_t(d.noise_register)));
    }
    return value;
}

// One sample of an attack (+1) or a fall (-1): the whole step, and one level more
// each time the fraction counter runs out.
inline void envelope_ramp(DspVoice& d, int direction)
{
    d.envelope_level += direction * d.envelope_step;
    d.envelope_counter -= d.envelope_fraction;
    if (d.envelope_counter < 0) {
        d.envelope_counter += d.envelope_reload;
        d.envelope_level += direction;
    }
}

// One sample's step of the envelope; returns the level 0..255.
inline int dsp_envelope(DspVoice& d, int voice)
{
    switch (d.envelope_phase) {
    case ENV_ATTACK:
        envelope_ramp(d, 1);
        if (d.envelope_level > 254) {
            d.envelope_level = 255;
            d.envelope_phase = ENV_DECAY;
            load_decay(d, SidRegisters[7 * voice + 5] & 15);
        }
        break;
    case ENV_DECAY:
        envelope_ramp(d, -1);
        if (d.envelope_level <= d.sustain_level) {
            d.envelope_level = d.sustain_level;
            d.envelope_phase = ENV_SUSTAIN;
        }
        break;
    case ENV_SUSTAIN:
        d.envelope_level = d.sustain_level;
        break;
    case ENV_RELEASE:
        envelope_ramp(d, -1);
        if (d.envelope_level <= 0) {
            d.envelope_level = 0;
            d.envelope_phase = ENV_OFF;
        }
        break;
    default:
        break;
    }
    return d.envelope_level;
}

inline int dsp_voice_output(int voice)
{
    DspVoice& d = DspVoices[voice];
    int wave = dsp_wave(d, control_of(voice));
    return wave * dsp_envelope(d, voice);
}

// --- SidBackend operations ---

void dsp_open()
{
    if (SidOff) return;
    SidOff = 3;
    if (!audio_device_open(audio_device_default_name())) {
        printf("Can't open audio device `%s'\n", audio_device_name());
        fflush(stdout);
        return;
    }
    struct SetupRequest {
        unsigned long request;
        int argument;
    };
    const SetupRequest Setup[] = {
        {SNDCTL_DSP_SETFMT, AFMT_U8},
        {SNDCTL_DSP_STEREO, 0},
        {SNDCTL_DSP_SPEED, SampleRate},
        {SNDCTL_DSP_SETFRAGMENT, FragmentRequest},
        {SNDCTL_DSP_GETBLKSIZE, 0},
    };
    for (const SetupRequest& step : Setup) {
        // What the driver writes back is not looked at.
        int argument = step.argument;
        if (audio_device_ioctl(step.request, &argument) < 0) {
            perror("sid");
            audio_device_close();
            return;
        }
    }
    sid_build_tables();
    for (DspVoice& d : DspVoices) d.noise_register = NoiseStart;
    SidOff = 0;
}

// The device is not closed at exit; only a recording is made complete.
void dsp_close() { audio_device_finish(); }

void dsp_nothing() {}

void dsp_toggle() { SidOff ^= 1; }

// With sound off the clock still moves on, so that sound switched on again starts with
// the frame it is in rather than with everything made meanwhile.
void dsp_end_of_frame()
{
    sid_catch_up();
    if (SidOff) return;
    // A short or failed write loses this frame's samples and nothing else; a recording
    // that stops says so on the status line.
    if (SampleCount > 0 && audio_device_write(SampleBuffer, size_t(SampleCount)) < 0 && audio_device_recording_news())
        show_status_message("Sound: recording failed", STATUS_FAILURE_FRAMES);
    SampleCount = 0;
}

// Before a register write takes effect: the samples due are made with the old value.
// With sound gone for the whole run the voices are never heard again and are not kept.
inline bool voices_follow_write()
{
    if (SidOff & 2) return false;
    sid_catch_up();
    return true;
}

// frequency step + fraction / SampleRate table positions per sample, from the whole
// number of Hertz.
void dsp_set_frequency(int voice)
{
    DspVoice& d = DspVoices[voice];
    int32_t hz = sid_frequency_hz(uint32_t(SidRegisters[7 * voice] | SidRegisters[7 * voice + 1] << 8));
    d.frequency_step = hz * 4095 / SampleRate;
    int32_t r = hz - d.frequency_step * SampleRate / 4095;
    d.frequency_fraction = r * 4095;
}

void dsp_set_pulse(int voice)
{
    int width = (SidRegisters[7 * voice + 2] | SidRegisters[7 * voice + 3] << 8) & 0xFFF;
    DspVoices[voice].pulse_offset = 4096 - width;
}

// A frequency or pulse-width byte: the samples due are made with the old value, then
// the voice's step or pulse offset follows the new one.
template <int Offset, void (*Update)(int voice)>
void dsp_write_voice_byte(int voice, uint8_t value)
{
    if (!voices_follow_write()) return;
    SidRegisters[7 * voice + Offset] = value;
    Update(voice);
}

// A gate edge starts the attack or the release from the level the envelope has now.
void dsp_write_control(int voice, uint8_t value)
{
    if (!voices_follow_write()) return;
    if (!((value ^ control_of(voice)) & SID_CONTROL_GATE)) return;
    DspVoice& d = DspVoices[voice];
    if (value & SID_CONTROL_GATE) {
        d.envelope_phase = ENV_ATTACK;
        load_attack(d, SidRegisters[7 * voice + 5] >> 4);
    } else {
        d.envelope_phase = ENV_RELEASE;
        load_decay(d, SidRegisters[7 * voice + 6] & 15);
    }
}

void dsp_write_attack_decay(int voice, uint8_t value)
{
    if (!voices_follow_write()) return;
    DspVoice& d = DspVoices[voice];
    if (d.envelope_phase == ENV_ATTACK) load_attack(d, value >> 4);
    if (d.envelope_phase == ENV_DECAY) load_decay(d, value & 15);
}

void dsp_write_sustain_release(int voice, uint8_t value)
{
    if (!voices_follow_write()) return;
    DspVoice& d = DspVoices[voice];
    if (d.envelope_phase == ENV_RELEASE) load_decay(d, value & 15);
    d.sustain_level = (value >> 4) * 17;
}

void dsp_write_mode_volume(uint8_t) { sid_catch_up(); }

// The sample clock goes on from the restored cycle; each voice takes its step, pulse
// width and sustain from the registers, and its envelope from where the SID's stands.
void dsp_restored(uint32_t)
{
    SampleClock = {Cpu.cycles, 0};
    if (SidOff & 2) return;
    for (int voice = 0; voice < 3; voice++) {
        DspVoice& d = DspVoices[voice];
        dsp_set_frequency(voice);
        dsp_set_pulse(voice);
        uint8_t attack_decay = SidRegisters[7 * voice + 5], sustain_release = SidRegisters[7 * voice + 6];
        d.sustain_level = (sustain_release >> 4) * 17;
        d.envelope_level = sid_envelope_now(voice, d.envelope_phase);
        if (d.envelope_phase == ENV_ATTACK) load_attack(d, attack_decay >> 4);
        if (d.envelope_phase == ENV_DECAY) load_decay(d, attack_decay & 15);
        if (d.envelope_phase == ENV_RELEASE) load_decay(d, sustain_release & 15);
    }
}

void dsp_reset_clock() { SampleClock = {}; }

// A clock older than the amount stays at 0 rather than wrapping into the far future,
// which would stop the stream.
void dsp_rebase(uint32_t amount)
{
    if (SampleClock.cycle > amount)
        SampleClock.cycle -= amount;
    else
        SampleClock = {};
}

inline void sample_clock_step()
{
    SampleClock.cycle += CyclesPerSample;
    SampleClock.fraction += SampleFraction;
    if (SampleClock.fraction >= SampleRate) {
        SampleClock.fraction -= SampleRate;
        SampleClock.cycle++;
    }
}

// Moves the sample clock past every sample due before `now` in one step; returns how
// many there were. Times are counted in 22050ths of a cycle.
uint32_t sample_clock_skip(uint32_t now)
{
    if (SampleClock.cycle >= now) return 0;
    uint64_t due = uint64_t(SampleClock.cycle) * SampleRate + uint64_t(SampleClock.fraction);
    uint64_t end = uint64_t(now) * SampleRate;
    uint64_t count = (end - due + MachineClock - 1) / MachineClock;
    due += count * MachineClock;
    SampleClock.cycle = uint32_t(due / SampleRate);
    SampleClock.fraction = int32_t(due % SampleRate);
    return uint32_t(count);
}

bool envelope_moving(int32_t phase) { return phase == ENV_ATTACK || phase == ENV_DECAY || phase == ENV_RELEASE; }

// Sound off: no sample is made, the clock only moves on. Off for the whole run (bit 1),
// nothing of the voices is heard again. Off by the user, the envelopes go on, so that
// a note stands where it would when sound comes back; oscillator phases are not heard
// and stand still.
void sound_off_catch_up(uint32_t now)
{
    uint32_t count = sample_clock_skip(now);
    if (count == 0 || (SidOff & 2)) return;
    // The third voice stands still while bit 7 of the mode/volume register is set.
    int voices = (SidRegisters[SID_MODE_VOLUME] & SID_VOICE2_OFF) ? 2 : 3;
    for (int voice = 0; voice < voices; voice++) {
        DspVoice& d = DspVoices[voice];
        for (uint32_t i = 0; i < count && envelope_moving(d.envelope_phase); i++) dsp_envelope(d, voice);
    }
}

}  // namespace

void sid_build_tables()
{
    for (int i = 0; i < 4096; i++) {
        WaveTables.triangle[i] = uint8_t(i < 2048 ? i / 8 : 255 - (i - 2048) / 8);
        WaveTables.sawtooth[i] = uint8_t(i / 16);
        WaveTables.pulse[i] = 0;
        WaveTables.pulse[4096 + i] = 255;
    }
    for (int i = 0; i < 16; i++) {
        uint32_t t = EnvelopeTimes[i];
        uint32_t q = 251238240u / t;  // 255 × 985248 / T
        EnvelopeRates.attack_step[i] = int32_t(q / SampleRate);
        EnvelopeRates.attack_reload[i] = int32_t(double(t) * SampleRate * 1000 / MachineClock);
        EnvelopeRates.attack_fraction[i] = 255000 - EnvelopeRates.attack_reload[i] * EnvelopeRates.attack_step[i];
        EnvelopeRates.decay_step[i] = int32_t(q / 3 / SampleRate);
        EnvelopeRates.decay_reload[i] = int32_t(3 * double(t) * SampleRate * 1000 / MachineClock);
        EnvelopeRates.decay_fraction[i] = 255000 - EnvelopeRates.decay_reload[i] * EnvelopeRates.decay_step[i];
    }
}

void sid_catch_up()
{
    uint32_t now = Cpu.cycles;
    if (SidOff) {
        sound_off_catch_up(now);
        return;
    }
    while (SampleClock.cycle < now) {
        sid_mix_sample();
        sample_clock_step();
    }
}

void sid_mix_sample()
{
    int sum = dsp_voice_output(0);
    sum += dsp_voice_output(1);
    // Bit 7 of the mode/volume register stops the third voice where it stands.
    if (!(SidRegisters[SID_MODE_VOLUME] & SID_VOICE2_OFF)) sum += dsp_voice_output(2);
    int s = sum / 256;
    int volume = SidRegisters[SID_MODE_VOLUME] & 15;
    // Silence is the level volume × 17; full amplitude pulls toward 0.
    int sample = (volume * 13056 - s * volume * 17) / 768;
    // Beyond the buffer's end the samples are dropped; the voices go on as if they had
    // been kept.
    if (SampleCount < SAMPLE_BUFFER_SIZE) SampleBuffer[SampleCount++] = uint8_t(sample);
}

const SidBackend DspSidBackend = {
    .report_title = "Sid emulation with DSP",
    .open = dsp_open,
    .close = dsp_close,
    .pause = dsp_nothing,
    .resume = dsp_nothing,
    .toggle = dsp_toggle,
    .end_of_frame = dsp_end_of_frame,
    .write_frequency_low = dsp_write_voice_byte<0, dsp_set_frequency>,
    .write_frequency_high = dsp_write_voice_byte<1, dsp_set_frequency>,
    .write_pulse_low = dsp_write_voice_byte<2, dsp_set_pulse>,
    .write_pulse_high = dsp_write_voice_byte<3, dsp_set_pulse>,
    .write_control = dsp_write_control,
    .write_attack_decay = dsp_write_attack_decay,
    .write_sustain_release = dsp_write_sustain_release,
    .write_mode_volume = dsp_write_mode_volume,
    .before_read = sid_catch_up,
    .restored = dsp_restored,
    .reset_clock = dsp_reset_clock,
    .rebase = dsp_rebase,
};
