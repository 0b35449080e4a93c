// The sampled output in-process: rate tables, oscillator steps, envelope steps, the
// mixing formula, the sample clock and the SampleBuffer's bound.
#include <algorithm>
#include <vector>

#include "sid_fixture.h"

namespace {

using SampledOutput = DspMachine;

TEST_F(SampledOutput, EnvelopeRatesWorkedValues)
{
    struct Case {
        int index;
        int attack_step, attack_fraction, attack_reload, decay_step, decay_fraction, decay_reload;
    };
    const Case cases[] = {
        {0, 5, 31200, 44760, 1, 120720, 134280},
        {1, 1, 75959, 179041, 0, 255000, 537123},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnvelopeRates.attack_step[c.index], c.attack_step) << c.index;
        EXPECT_EQ(EnvelopeRates.attack_fraction[c.index], c.attack_fraction) << c.index;
        EXPECT_EQ(EnvelopeRates.attack_reload[c.index], c.attack_reload) << c.index;
        EXPECT_EQ(EnvelopeRates.decay_step[c.index], c.decay_step) << c.index;
        EXPECT_EQ(EnvelopeRates.decay_fraction[c.index], c.decay_fraction) << c.index;
        EXPECT_EQ(EnvelopeRates.decay_reload[c.index], c.decay_reload) << c.index;
    }
    for (int i = 2; i < 16; i++) {
        EXPECT_EQ(EnvelopeRates.attack_step[i], 0) << i;
        EXPECT_EQ(EnvelopeRates.decay_step[i], 0) << i;
        EXPECT_EQ(EnvelopeRates.attack_fraction[i], 255000) << i;
        EXPECT_EQ(EnvelopeRates.decay_fraction[i], 255000) << i;
    }
    EXPECT_EQ(EnvelopeRates.attack_reload[15], 179041216);
    EXPECT_EQ(EnvelopeRates.decay_reload[15], 537123648);
    // Every rate covers 255 levels over its duration in samples (reload / 1000).
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(EnvelopeRates.attack_step[i] * EnvelopeRates.attack_reload[i] + EnvelopeRates.attack_fraction[i],
                  255000);
        EXPECT_EQ(EnvelopeRates.decay_step[i] * EnvelopeRates.decay_reload[i] + EnvelopeRates.decay_fraction[i],
                  255000);
    }
}

TEST_F(SampledOutput, WaveTableShapes)
{
    struct Case {
        const uint8_t* table;
        int index, value;
    };
    const Case cases[] = {
        {WaveTables.triangle, 0, 0},      {WaveTables.triangle, 7, 0},     {WaveTables.triangle, 8, 1},
        {WaveTables.triangle, 2047, 255}, {WaveTables.triangle, 2048, 255}, {WaveTables.triangle, 2056, 254},
        {WaveTables.triangle, 4095, 0},   {WaveTables.sawtooth, 0, 0},      {WaveTables.sawtooth, 15, 0},
        {WaveTables.sawtooth, 16, 1},     {WaveTables.sawtooth, 4095, 255}, {WaveTables.pulse, 0, 0},
        {WaveTables.pulse, 4095, 0},      {WaveTables.pulse, 4096, 255},    {WaveTables.pulse, 8191, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.index], c.value) << c.index;
}

TEST_F(SampledOutput, FrequencyStepFromTheRegisters)
{
    // The worked example: $1CD6 is 433 Hz, 80 positions and 12285 / 22050 per sample.
    poke(0xD400, 0xD6);
    poke(0xD401, 0x1C);
    EXPECT_EQ(DspVoices[0].frequency_step, 80);
    EXPECT_EQ(DspVoices[0].frequency_fraction, 12285);
    poke(0xD40F, 0x00);
    EXPECT_EQ(DspVoices[2].frequency_step, 0);
    EXPECT_EQ(DspVoices[2].frequency_fraction, 0);
    // Over the range the oscillator completes its whole number of Hertz within about
    // one Hertz (the step and its remainder are truncated).
    for (uint32_t value = 0x0200; value <= 0xFF00; value += 0x0F00) {
        poke(0xD407, uint8_t(value));
        poke(0xD408, uint8_t(value >> 8));
        double positions_per_second =
            (DspVoices[1].frequency_step + DspVoices[1].frequency_fraction / double(SampleRate)) * SampleRate;
        double hz = sid_frequency_hz(value);
        EXPECT_NEAR(positions_per_second / 4096, hz, 1 + hz * 0.001) << value;
    }
}

TEST_F(SampledOutput, SilenceLevelFollowsTheVolume)
{
    struct Case {
        uint8_t volume;
        int sample;
    };
    for (Case c : {Case{0, 0}, Case{8, 136}, Case{15, 255}, Case{1, 17}}) {
        SampleCount = 0;
        poke(0xD418, c.volume);
        int first = SampleCount;
        run_cycles(5000);
        ASSERT_GT(SampleCount - first, 100);
        for (int i = first; i < SampleCount; i++) ASSERT_EQ(SampleBuffer[i], c.sample) << int(c.volume) << " " << i;
    }
}

// Voice 0 at full level with the given waveform: gate on with the fastest attack and
// sustain 15, past the attack.
void full_level_voice(uint8_t control, uint16_t frequency, uint16_t pulse_width)
{
    mem_write(0xD418, 0x0F);
    mem_write(0xD400, uint8_t(frequency));
    mem_write(0xD401, uint8_t(frequency >> 8));
    mem_write(0xD402, uint8_t(pulse_width));
    mem_write(0xD403, uint8_t(pulse_width >> 8));
    mem_write(0xD405, 0x00);
    mem_write(0xD406, 0xF0);
    mem_write(0xD404, uint8_t(control | 1));
    for (int i = 0; i < 60; i++) sid_mix_sample();
    ASSERT_EQ(DspVoices[0].envelope_phase, ENV_SUSTAIN);
    ASSERT_EQ(DspVoices[0].envelope_level, 255);
    SampleCount = 0;
}

TEST_F(SampledOutput, PulseWidthExtremes)
{
    // Width 0: the wave is 255 all the time (255 × 255 / 256 = 254 pulls 15 × 17 to 170).
    full_level_voice(0x40, 0x1CD6, 0x000);
    for (int i = 0; i < 500; i++) sid_mix_sample();
    for (int i = 0; i < 500; i++) ASSERT_EQ(SampleBuffer[i], 170) << i;

    // Width $FFF: 0 except at position 4095.
    full_level_voice(0x40, 0x0056, 0xFFF);  // 5 Hz: under one position per sample
    int high = 0;
    for (int i = 0; i < 10000; i++) {
        bool at_end = DspVoices[0].position == 4095;
        sid_mix_sample();
        EXPECT_EQ(SampleBuffer[SampleCount - 1], at_end ? 170 : 255) << i;
        high += at_end;
    }
    EXPECT_GE(high, 2);
}

TEST_F(SampledOutput, FrequencyZeroHoldsTheWave)
{
    full_level_voice(0x10, 0x0000, 0);
    for (int i = 0; i < 300; i++) sid_mix_sample();
    EXPECT_EQ(DspVoices[0].position, 0);
    for (int i = 1; i < 300; i++) ASSERT_EQ(SampleBuffer[i], SampleBuffer[0]);
}

TEST_F(SampledOutput, AttackPassesFullLevelAtTheFortyFifthSample)
{
    // Pulse width 0 at frequency 0: the wave is a constant 255, the output shows the envelope.
    poke(0xD418, 0x0F);
    poke(0xD402, 0x00);
    poke(0xD403, 0x00);
    poke(0xD405, 0x00);  // attack 0, decay 0
    poke(0xD406, 0x80);  // sustain 8
    poke(0xD404, 0x41);
    std::vector<int> levels;
    for (int i = 0; i < 200; i++) {
        sid_mix_sample();
        levels.push_back(DspVoices[0].envelope_level);
    }
    EXPECT_LT(levels[43], 255);
    EXPECT_EQ(levels[44], 255) << "the 45th sample";
    for (int i = 1; i < 44; i++) EXPECT_GT(levels[size_t(i)], levels[size_t(i - 1)]) << i;
    // Then it falls to the sustain level 136 and stays there.
    for (int i = 45; i < 200; i++) EXPECT_LE(levels[size_t(i)], levels[size_t(i - 1)]) << i;
    EXPECT_EQ(levels[199], 136);
    EXPECT_EQ(DspVoices[0].envelope_phase, ENV_SUSTAIN);
    // The output at full level: 15 × 17 × (768 − 254) / 768.
    EXPECT_EQ(SampleBuffer[44], 170);
}

TEST_F(SampledOutput, ReleaseStartsFromTheLevelReached)
{
    poke(0xD418, 0x0F);
    poke(0xD405, 0x90);  // attack 9: 250 ms
    poke(0xD406, 0xF0);  // sustain 15, release 0: 6 ms
    poke(0xD404, 0x41);
    for (int i = 0; i < 400; i++) sid_mix_sample();
    int reached = DspVoices[0].envelope_level;
    ASSERT_GT(reached, 10);
    ASSERT_LT(reached, 40);
    poke(0xD404, 0x40);
    std::vector<int> levels;
    for (int i = 0; i < 40; i++) {
        sid_mix_sample();
        levels.push_back(DspVoices[0].envelope_level);
    }
    EXPECT_LT(levels[0], reached);
    EXPECT_GE(levels[0], reached - 2);
    // Release 0 falls about 1.9 levels per sample, so from ~20 it is over in a few dozen.
    EXPECT_EQ(levels[39], 0);
    EXPECT_EQ(DspVoices[0].envelope_phase, ENV_OFF);
    // A new gate-on attacks from the current level (0), not from a reset one.
    poke(0xD404, 0x41);
    sid_mix_sample();
    EXPECT_LE(DspVoices[0].envelope_level, 2);
}

TEST_F(SampledOutput, TestBitRestartsOscillatorAndNoise)
{
    for (uint8_t waveform : {uint8_t(0x20), uint8_t(0x80), uint8_t(0x10)}) {
        full_level_voice(waveform, 0x2345, 0);
        for (int i = 0; i < 777; i++) sid_mix_sample();
        std::vector<std::vector<uint8_t>> runs;
        for (int round = 0; round < 2; round++) {
            poke(0xD404, uint8_t(waveform | 0x09));  // TEST held
            SampleCount = 0;
            for (int i = 0; i < 50 + 13 * round; i++) sid_mix_sample();
            for (int i = 0; i < SampleCount; i++) ASSERT_EQ(SampleBuffer[i], 255) << "TEST silences the voice";
            EXPECT_EQ(DspVoices[0].position, 0);
            EXPECT_EQ(DspVoices[0].noise_register, 0x7FFFF8);
            poke(0xD404, uint8_t(waveform | 0x01));
            SampleCount = 0;
            for (int i = 0; i < 1000; i++) sid_mix_sample();
            runs.emplace_back(SampleBuffer, SampleBuffer + SampleCount);
        }
        EXPECT_EQ(runs[0], runs[1]) << "waveform " << int(waveform);
    }
}

TEST_F(SampledOutput, VolumeBit7FreezesVoice2)
{
    poke(0xD418, 0x0F);
    poke(0xD40E, 0xD6);
    poke(0xD40F, 0x1C);
    poke(0xD413, 0x90);  // a slow attack, so the envelope is seen to stand still too
    poke(0xD414, 0xF0);
    poke(0xD412, 0x21);
    for (int i = 0; i < 100; i++) sid_mix_sample();
    DspVoice before = DspVoices[2];
    poke(0xD418, 0x8F);
    SampleCount = 0;
    for (int i = 0; i < 300; i++) sid_mix_sample();
    EXPECT_EQ(DspVoices[2].position, before.position);
    EXPECT_EQ(DspVoices[2].envelope_level, before.envelope_level);
    for (int i = 0; i < SampleCount; i++) ASSERT_EQ(SampleBuffer[i], 255) << i;
    // Cleared: voice 2 goes on where it stood.
    poke(0xD418, 0x0F);
    sid_mix_sample();
    int carry = before.fraction_accumulator - before.frequency_fraction < 0;
    EXPECT_EQ(DspVoices[2].position, (before.position + 80 + carry) & 4095);
    for (int i = 0; i < 100; i++) sid_mix_sample();
    EXPECT_GT(DspVoices[2].envelope_level, before.envelope_level);
}

TEST_F(SampledOutput, MixedWaveformsAreAnded)
{
    full_level_voice(0x30, 0x0800, 0x800);
    for (int i = 0; i < 2000; i++) {
        int p = DspVoices[0].position;
        int wave = WaveTables.triangle[p] & WaveTables.sawtooth[p];
        sid_mix_sample();
        int s = wave * 255 / 256;
        ASSERT_EQ(SampleBuffer[SampleCount - 1], (15 * 13056 - s * 15 * 17) / 768) << i;
    }
}

TEST_F(SampledOutput, SamplesFallExactly985248Over22050CyclesApart)
{
    // A frame of 19656 cycles holds 439 or 440 samples; k cycles from the start hold
    // every sample due before them: ceil(k × 22050 / 985248).
    int total = 0;
    for (int frame = 0; frame < 100; frame++) {
        SampleCount = 0;
        run_cycles(19656);
        EXPECT_GE(SampleCount, 439) << frame;
        EXPECT_LE(SampleCount, 440) << frame;
        total += SampleCount;
    }
    EXPECT_EQ(total, 43991) << "100 frames: 43990.3 sample periods";
    struct Case {
        uint32_t cycles;
        int samples;
    };
    // One emulated second holds 22050; the 22050 / 985248 steps add up without drift.
    const Case cases[] = {{1, 1}, {44, 1}, {45, 2}, {89, 2}, {90, 3}, {985248, 22050}, {985249, 22051},
                          {10 * 985248, 220500}, {100 * 985248 + 44, 2205001}};
    for (Case c : cases) {
        SampleClock = {};
        Cpu.cycles = 0;
        SampleCount = 0;
        long made = 0;
        for (uint32_t done = 0; done < c.cycles;) {
            uint32_t step = std::min<uint32_t>(c.cycles - done, 19656);
            run_cycles(step);
            done += step;
            made += SampleCount;
            SampleCount = 0;
        }
        EXPECT_EQ(made, c.samples) << c.cycles;
    }
}

TEST_F(SampledOutput, RegisterAccessesCatchUpFirst)
{
    // 4468 cycles are 99.99 sample periods.
    poke(0xD418, 0x0F);
    Cpu.cycles += 4468;
    peek(0xD41B);
    EXPECT_EQ(SampleCount, 100);
    EXPECT_GE(SampleClock.cycle, Cpu.cycles);
    Cpu.cycles += 4468;
    peek(0xD41C);
    EXPECT_EQ(SampleCount, 200);
    // The samples before a volume write are made with the old volume.
    Cpu.cycles += 4468;
    poke(0xD418, 0x08);
    EXPECT_EQ(SampleBuffer[SampleCount - 1], 255);
    run_cycles(100);
    EXPECT_EQ(SampleBuffer[SampleCount - 1], 136);
}

TEST_F(SampledOutput, SoundOffMakesNoSamplesAndKeepsTheClockInTime)
{
    full_level_voice(0x20, 0x1CD6, 0);
    const DspVoice before = DspVoices[0];
    for (int32_t off : {3, 2}) {
        SidOff = off;
        // Three seconds of register writes, reads and frame ends with sound off for the run.
        for (int frame = 0; frame < 150; frame++) {
            Cpu.cycles += 9000;
            poke(0xD401, 0x1C);
            peek(0xD41B);
            Cpu.cycles += 10656;
            Sound->end_of_frame();
            ASSERT_GE(SampleClock.cycle, Cpu.cycles) << off;
            ASSERT_LT(SampleClock.cycle, Cpu.cycles + 45) << off;
        }
        EXPECT_EQ(SampleCount, 0) << off;
        // Nothing of the voices is heard again in the run: they are not even stepped.
        EXPECT_EQ(DspVoices[0].position, before.position) << off;
        EXPECT_EQ(DspVoices[0].fraction_accumulator, before.fraction_accumulator) << off;
    }
    // Sound back on (as the reset after a toggle would leave it): the next frame end
    // makes one frame's share, not the time spent without sound.
    SidOff = 0;
    run_cycles(19656);
    EXPECT_GE(SampleCount, 439);
    EXPECT_LE(SampleCount, 440);
}

TEST_F(SampledOutput, EnvelopesGoOnWhileTheUserHasSoundOff)
{
    // Pulse width 0 at frequency 0: a constant wave, the output shows the envelope.
    poke(0xD418, 0x0F);
    poke(0xD402, 0x00);
    poke(0xD403, 0x00);
    poke(0xD405, 0x90);  // attack 9: 250 ms
    poke(0xD406, 0x80);  // sustain 8, release 0
    poke(0xD412, 0x41);  // voice 2: frozen below, it must not move either
    poke(0xD418, 0x8F);
    Sound->toggle();
    ASSERT_EQ(SidOff, 1);
    poke(0xD404, 0x41);  // gate on while sound is off
    run_cycles(985248 / 2);
    EXPECT_EQ(SampleCount, 0);
    // Half a second later the note has passed its attack and decay.
    EXPECT_EQ(DspVoices[0].envelope_phase, ENV_SUSTAIN);
    EXPECT_EQ(DspVoices[0].envelope_level, 136);
    EXPECT_EQ(DspVoices[2].envelope_phase, ENV_ATTACK);
    EXPECT_EQ(DspVoices[2].envelope_level, 0);
    // Released while off, it has faded out when sound comes back.
    poke(0xD404, 0x40);
    run_cycles(985248 / 10);
    EXPECT_EQ(DspVoices[0].envelope_phase, ENV_OFF);
    Sound->toggle();
    Sound->end_of_frame();
    run_cycles(1000);
    ASSERT_GT(SampleCount, 0);
    for (int i = 0; i < SampleCount; i++) ASSERT_EQ(SampleBuffer[i], 255) << i;
}

TEST_F(SampledOutput, ToggleFlipsTheUserBitOnly)
{
    struct Case {
        int32_t before, after;
    };
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{3, 2}, Case{2, 3}}) {
        SidOff = c.before;
        Sound->toggle();
        EXPECT_EQ(SidOff, c.after);
    }
}

TEST_F(SampledOutput, ResetAndRebaseMoveTheSampleClock)
{
    run_cycles(100000);
    uint32_t clock = SampleClock.cycle;
    Sound->rebase(50000);
    EXPECT_EQ(SampleClock.cycle, clock - 50000);
    // A clock that fell far behind stays at 0 instead of wrapping.
    Sound->rebase(200000);
    EXPECT_EQ(SampleClock.cycle, 0u);
    run_cycles(0);
    sid_reset();
    EXPECT_EQ(SampleClock.cycle, 0u);
}

TEST_F(SampledOutput, ARestoredMachineSoundsOnFromItsCycleAndTheSidsEnvelope)
{
    // A held note on voice 0: pulse width 0 at frequency 0 makes the wave a constant
    // 255, so the samples show the envelope. Attack and decay are long over: sustain 8.
    poke(0xD418, 0x0F);
    poke(0xD405, 0x00);
    poke(0xD406, 0x80);
    poke(0xD404, 0x41);
    run_cycles(100000);
    // Restored in a fresh process: the output's own voices as at its start, the cycle
    // counter at the snapshot's count.
    memset(DspVoices, 0, sizeof DspVoices);
    uint32_t before = Cpu.cycles;
    Cpu.cycles = 5000000;
    SampleCount = 0;
    Sound->restored(before);
    EXPECT_EQ(DspVoices[0].envelope_phase, ENV_SUSTAIN);
    EXPECT_EQ(DspVoices[0].envelope_level, 8 * 17);
    // A frame later, that frame's samples (19656 cycles of 985248 / 22050 each), not
    // the cycle counter's worth, at the sustain level: 15 × 17 × (768 − 135) / 768.
    run_cycles(19656);
    EXPECT_NEAR(SampleCount, 440, 1);
    EXPECT_EQ(SampleBuffer[0], 210);
    EXPECT_EQ(SampleBuffer[SampleCount - 1], 210);
}

}  // namespace
