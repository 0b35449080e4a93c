#include "chips/sid/fm/sid_fm.h"

#include <cstdio>

#include "chips/sid/sid.h"
#include "host/opl/sequencer.h"
#include "host/ports.h"

int32_t OplIsOpl3;
const FmChipHost* FmHost;

// Total level 63 is silence; SID sustain 15 (loudest) is OPL sustain level 0.
const uint8_t FmVolumeLevels[16] = {63, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
const uint8_t FmAttackRates[16] = {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
const uint8_t FmDecayRates[16] = {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
const uint8_t FmSustainLevels[16] = {15, 14, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0};
const uint8_t FmReleaseRates[16] = {15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

namespace {

constexpr uint16_t OPL_STATUS = 0x388;
constexpr uint16_t OPL_ADDRESS[2] = {0x388, 0x38A};
constexpr uint16_t OPL_DATA[2] = {0x389, 0x38B};

// Carrier waveforms: half sine, square, pulse sine (a rising quarter sine twice per
// cycle), derived square (a ramp up and its mirror down).
constexpr uint8_t WAVE_HALF_SINE = 1, WAVE_PULSE_SINE = 3, WAVE_SQUARE = 6, WAVE_DERIVED_SQUARE = 7;
// Carrier characteristic: sustaining envelope, frequency multiplier 1. The pulse sine
// repeats twice per cycle of its phase; with multiplier 1/2 its notes sound at their
// own pitch instead of an octave higher.
constexpr uint8_t CARRIER_SUSTAINING = 0x21, CARRIER_SUSTAINING_HALF = 0x20;
// The noise operator: sustaining envelope, multiplier field 11, feedback 7.
constexpr uint8_t NOISE_CHARACTER = 0x2B, NOISE_CONNECTION = 0x3E;
// A plain carrier: modulator silent, FM connection, both outputs.
constexpr uint8_t SILENT_LEVEL = 0x3F, PLAIN_CONNECTION = 0x30;
constexpr uint8_t KEY_ON = 0x20;

uint8_t stored_volume() { return SidRegisters[SID_MODE_VOLUME]; }

// Reads of the status port that wait out the chip's write delays.
void opl_delay(int reads)
{
    for (int i = 0; i < reads; i++) port_in(OPL_STATUS);
}

void carrier_waveform(int voice, uint8_t wave)
{
    opl_write(1, uint8_t(0xE3 + voice), wave);
    opl_write(1, uint8_t(0x23 + voice), wave == WAVE_PULSE_SINE ? CARRIER_SUSTAINING_HALF : CARRIER_SUSTAINING);
}

void plain_carrier(int voice, uint8_t wave)
{
    opl_write(1, uint8_t(0x40 + voice), SILENT_LEVEL);
    opl_write(1, uint8_t(0xC0 + voice), PLAIN_CONNECTION);
    carrier_waveform(voice, wave);
}

// The voice's sound from its control byte: its level and waveform (NSE before PUL
// before SAW before TRI), or silence for TEST or no waveform.
void fm_voice_sound(int voice, uint8_t control)
{
    if ((control & SID_CONTROL_TEST) || !(control & SID_CONTROL_WAVES)) {
        opl_write(1, uint8_t(0x43 + voice), SILENT_LEVEL);
        return;
    }
    // Bit 7 of the mode/volume register keeps the third voice as it is.
    if (voice == 2 && (stored_volume() & SID_VOICE2_OFF)) return;
    opl_write(1, uint8_t(0x43 + voice), FmVolumeLevels[stored_volume() & 15]);
    if (control & SID_CONTROL_NSE) {
        // The modulator at full level modulating itself into noise, on a half-sine carrier.
        opl_write(1, uint8_t(0x60 + voice), 0xFF);
        opl_write(1, uint8_t(0x80 + voice), 0x0F);
        opl_write(1, uint8_t(0x20 + voice), NOISE_CHARACTER);
        opl_write(1, uint8_t(0xE0 + voice), 0);
        opl_write(1, uint8_t(0x40 + voice), 0);
        opl_write(1, uint8_t(0xC0 + voice), NOISE_CONNECTION);
        carrier_waveform(voice, WAVE_HALF_SINE);
    } else if (control & SID_CONTROL_PUL) {
        plain_carrier(voice, OplIsOpl3 ? WAVE_SQUARE : WAVE_HALF_SINE);
    } else if (control & SID_CONTROL_SAW) {
        plain_carrier(voice, OplIsOpl3 ? WAVE_DERIVED_SQUARE : WAVE_PULSE_SINE);
    } else {
        plain_carrier(voice, WAVE_PULSE_SINE);
    }
}

// --- SidBackend operations ---

// Probes the driver for an FM synthesizer, finds the chip and programs it.
void fm_open()
{
    if (SidOff) return;
    SidOff = 3;
    if (!sequencer_open(SEQUENCER_DEVICE)) {
        printf("Can't open audio device `%s'\n", SEQUENCER_DEVICE);
        fflush(stdout);
        return;
    }
    // The descriptor stays open from here on, also when the probe fails.
    int synths = 0;
    if (sequencer_ioctl(SNDCTL_SEQ_NRSYNTHS, &synths) < 0) {
        perror("Can't get number of synths");
        return;
    }
    bool found = false;
    for (int device = 0; device < synths && !found; device++) {
        SynthInfo info = {};
        info.device = device;
        if (sequencer_ioctl(SNDCTL_SYNTH_INFO, &info) < 0) {
            perror("Can't get info of synth");
            return;
        }
        found = info.synth_type == SYNTH_TYPE_FM;
    }
    if (!found) {
        fputs("FM synthesizer not detected\n", stderr);
        return;
    }
    SidOff = 0;
    if (!opl_detect()) {
        printf("No opl2 or opl3 present!\n");
        fflush(stdout);
        SidOff = 3;
        return;
    }
    // Chip reset: waveform select on, timers and rhythm off; OPL3 mode on an OPL3.
    opl_write(1, 0x01, 0x20);
    opl_write(1, 0x04, 0);
    opl_write(1, 0x08, 0);
    opl_write(1, 0xBD, 0);
    if (OplIsOpl3) {
        opl_write(2, 0x05, 1);
        opl_write(2, 0x04, 0);
    }
    opl_silence();
    // The voices' channels: carrier sustaining at full level, slowest rates until the
    // program sets its own.
    struct RegisterValue {
        uint8_t reg, value;
    };
    static const RegisterValue VoiceSetup[] = {
        {0xC0, 0x31}, {0x23, 0x21}, {0x43, 0x00}, {0xE3, 0x00}, {0x63, 0xFF}, {0x83, 0x0F},
    };
    for (const RegisterValue& r : VoiceSetup)
        for (int v = 0; v < 3; v++) opl_write(1, uint8_t(r.reg + v), r.value);
    // Bank 2, channel 0: a sine at F-number $0FF, block 0 (about 12 Hz), keyed on; its
    // operators sound at the volume's level once the volume is written.
    static const RegisterValue Bank2Setup[] = {
        {0xC0, 0x31}, {0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x3F}, {0xE0, 0x00}, {0xE3, 0x00},
        {0x60, 0xFF}, {0x63, 0xFF}, {0x80, 0x0F}, {0x83, 0x0F}, {0xA0, 0xFF}, {0xB0, 0x20},
    };
    for (const RegisterValue& r : Bank2Setup) opl_write(2, r.reg, r.value);
    SidOff = 0;
}

void fm_close()
{
    if (!(SidOff & 2)) {
        opl_silence();
        sequencer_close();
    }
    if (FmHost) FmHost->close();
}

void fm_pause()
{
    if (!(SidOff & 2)) opl_silence();
}

void fm_resume()
{
    if (!(SidOff & 2)) FmSidBackend.write_mode_volume(stored_volume());
}

// Silence both ways: before the switch stops the writes, and once they flow again.
void fm_toggle()
{
    if (SidOff & 2) return;
    if (SidOff & 1) {
        SidOff ^= 1;
        opl_silence();
    } else {
        opl_silence();
        SidOff ^= 1;
    }
}

void fm_end_of_frame()
{
    if (FmHost) FmHost->frame_end();
}

template <int Offset>
void fm_write_frequency(int voice, uint8_t value)
{
    SidRegisters[7 * voice + Offset] = value;
    opl_set_frequency(voice);
}

void fm_nothing_voice(int, uint8_t) {}
void fm_nothing() {}

void fm_write_control(int voice, uint8_t value)
{
    SidRegisters[7 * voice + 4] = value;
    fm_voice_sound(voice, value);
    opl_set_frequency(voice);
}

void fm_write_attack_decay(int voice, uint8_t value)
{
    opl_write(1, uint8_t(0x63 + voice), uint8_t(FmAttackRates[value >> 4] << 4 | FmDecayRates[value & 15]));
}

void fm_write_sustain_release(int voice, uint8_t value)
{
    opl_write(1, uint8_t(0x83 + voice), uint8_t(FmSustainLevels[value >> 4] << 4 | FmReleaseRates[value & 15]));
}

// Every carrier takes the volume's level at once, whatever its waveform state; so does
// the 12 Hz channel of bank 2.
void fm_write_mode_volume(uint8_t value)
{
    uint8_t level = FmVolumeLevels[value & 15];
    opl_write(1, 0x43, level);
    opl_write(1, 0x44, level);
    opl_write(1, 0x45, (value & SID_VOICE2_OFF) ? SILENT_LEVEL : level);
    opl_write(2, 0x40, level);
    opl_write(2, 0x43, level);
}

void fm_reset_clock()
{
    if (FmHost) FmHost->clock_restart();
}

// The chip's time goes on across the counter's jump; every voice is played anew from
// the registers, its key by GATE.
void fm_restored(uint32_t cycles_before)
{
    if (FmHost) FmHost->clock_jump(cycles_before);
    for (int voice = 0; voice < 3; voice++) {
        fm_write_attack_decay(voice, SidRegisters[7 * voice + 5]);
        fm_write_sustain_release(voice, SidRegisters[7 * voice + 6]);
        fm_write_control(voice, SidRegisters[7 * voice + 4]);
    }
    fm_write_mode_volume(stored_volume());
}

void fm_rebase(uint32_t amount)
{
    if (FmHost) FmHost->clock_rebase(amount);
}

}  // namespace

void opl_write(int bank, uint8_t reg, uint8_t value)
{
    if (SidOff) return;
    int b = bank == 2 ? 1 : 0;
    port_out(OPL_ADDRESS[b], reg);
    opl_delay(OplIsOpl3 ? 2 : 6);
    port_out(OPL_DATA[b], value);
    opl_delay(OplIsOpl3 ? 2 : 36);
}

bool opl_detect()
{
    // Both timers masked and stopped, flags reset: no flag may show.
    opl_write(1, 0x04, 0x60);
    opl_write(1, 0x04, 0x80);
    uint8_t s1 = port_in(OPL_STATUS);
    if (s1 & 0xE0) return false;
    // Timer 1 one tick (80 µs) from overflow, started: its flag and the interrupt bit
    // must be up after a delay longer than that.
    opl_write(1, 0x02, 0xFF);
    opl_write(1, 0x04, 0x21);
    opl_delay(144);
    uint8_t s2 = port_in(OPL_STATUS);
    if ((s2 & 0xE0) != 0xC0) return false;
    // The OPL2 reads 6 in the low status bits, the OPL3 0.
    OplIsOpl3 = (s1 & 6) == 0;
    return true;
}

void opl_silence()
{
    for (int bank = 1; bank <= (OplIsOpl3 ? 2 : 1); bank++) {
        for (int i = 0; i < 9; i++) {
            opl_write(bank, uint8_t(0x80 + i), 0x0F);
            opl_write(bank, uint8_t(0xB0 + i), 0);
        }
    }
}

void opl_set_frequency(int voice)
{
    int32_t f = SidRegisters[7 * voice] | SidRegisters[7 * voice + 1] << 8;
    // 9852 / 167772 approximates the clock's 985248 / 16777216.
    int32_t hz = f * 9852 / 167772;
    // The block that puts the F-number in its best range.
    int block = 5;
    if (hz == 0) {
        block = 0;
    } else if (hz <= 260) {
        int32_t t = hz;
        do {
            block--;
            t *= 2;
        } while (t <= 260);
    } else if (hz > 493) {
        int32_t t = hz;
        do {
            block++;
            t /= 2;
        } while (t > 493);
    }
    if (block < 0) block = 0;
    if (block > 7) block = 7;
    int32_t fnum = (hz << (20 - block)) / 49716;
    if (fnum < 1) fnum = 1;
    bool gate = SidRegisters[7 * voice + 4] & SID_CONTROL_GATE;
    opl_write(1, uint8_t(0xA0 + voice), uint8_t(fnum & 255));
    opl_write(1, uint8_t(0xB0 + voice), uint8_t(fnum / 256 | block * 4 | (gate ? KEY_ON : 0)));
}

const SidBackend FmSidBackend = {
    .report_title = "Sid emulation with OPL2/OPL3",
    .open = fm_open,
    .close = fm_close,
    .pause = fm_pause,
    .resume = fm_resume,
    .toggle = fm_toggle,
    .end_of_frame = fm_end_of_frame,
    .write_frequency_low = fm_write_frequency<0>,
    .write_frequency_high = fm_write_frequency<1>,
    .write_pulse_low = fm_nothing_voice,
    .write_pulse_high = fm_nothing_voice,
    .write_control = fm_write_control,
    .write_attack_decay = fm_write_attack_decay,
    .write_sustain_release = fm_write_sustain_release,
    .write_mode_volume = fm_write_mode_volume,
    .before_read = fm_nothing,
    .restored = fm_restored,
    .reset_clock = fm_reset_clock,
    .rebase = fm_rebase,
    .envelope_report = nullptr,
};
