// The hardware-exact SID in this process: the revision model's combined waveforms,
// converters and filter curves, the band-limited resampler, and what the chip's
// register handlers keep besides OSC3 and ENV3 (the data pins, the reset line, the
// rebase, the monitor's report).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/machine_wiring.h"
#include "chips/sid/exact/sid_exact.h"
#include "chips/sid/exact/sid_resampler.h"
#include "chips/sid/pcm/sid_pcm.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "test_support.h"

namespace {

constexpr SidRevision Revisions[] = {SID_OLDER, SID_NEWER};

// The triangle and sawtooth of a 13-bit accumulator value (bits 23..11).
uint16_t sawtooth_of(unsigned accumulator) { return uint16_t(accumulator >> 1); }
uint16_t triangle_of(unsigned accumulator)
{
    return uint16_t((accumulator ^ ((accumulator & 0x1000) ? 0xFFFu : 0u)) & 0xFFF);
}

// Selections of the control register's bits 4-6 (triangle, sawtooth, pulse).
constexpr int TRI = 1, SAW = 2, PULSE = 4;
constexpr int Combinations[] = {TRI | SAW, TRI | PULSE, SAW | PULSE, TRI | SAW | PULSE};

uint16_t and_of(int selection, uint16_t triangle, uint16_t sawtooth)
{
    return uint16_t(((selection & TRI) ? triangle : 0xFFF) & ((selection & SAW) ? sawtooth : 0xFFF));
}

int bits(unsigned v) { return std::popcount(v); }

// Selected waveforms pull each other's bits down, never up: a combination never has a
// bit that one of its waveforms lacks, and has all where they all have all. The older
// revision loses bits the newer one keeps, never the other way round.
TEST(ExactSidModel, CombinedWaveformsKeepOnlyCommonBits)
{
    for (int selection : Combinations) {
        long kept[2] = {0, 0}, possible = 0;
        for (unsigned a = 0; a < 0x2000; a++) {
            uint16_t t = triangle_of(a), s = sawtooth_of(a), common = and_of(selection, t, s);
            uint16_t out[2];
            for (SidRevision r : Revisions) {
                out[r] = sid_combined_waveform(r, selection, t, s);
                ASSERT_EQ(out[r] & ~common, 0) << "revision " << r << " selection " << selection << " at " << a;
                kept[r] += bits(out[r]);
            }
            ASSERT_EQ(out[SID_OLDER] & ~out[SID_NEWER], 0) << "selection " << selection << " at " << a;
            possible += bits(common);
        }
        for (SidRevision r : Revisions)
            EXPECT_EQ(sid_combined_waveform(r, selection, 0xFFF, 0xFFF), 0xFFF) << r << " " << selection;
        // Not a plain AND: both lose bits, the older one most of them.
        EXPECT_LT(kept[SID_NEWER], possible) << selection;
        EXPECT_LT(kept[SID_OLDER], kept[SID_NEWER] / 2) << selection;
    }
}

// A single waveform is its own generator's output; the tables follow the index layout
// (bits 23..11 of the accumulator, bit 13 the ring modulator's flip of the fold).
TEST(ExactSidModel, WaveformTablesOfSingleWaveforms)
{
    sid_exact_build_model(SID_OLDER);
    for (unsigned index = 0; index < unsigned(SID_WAVE_INDEX_COUNT); index += 7) {
        unsigned a = index & 0x1FFF;
        bool flipped = index >> 13;
        EXPECT_EQ(SidWaveforms[SAW][index], sawtooth_of(a)) << index;
        EXPECT_EQ(SidWaveforms[TRI][index], flipped ? triangle_of(a) ^ 0xFFF : triangle_of(a)) << index;
        EXPECT_EQ(SidWaveforms[PULSE][index], 0xFFF) << index;
        EXPECT_EQ(SidWaveforms[0][index], 0xFFF) << index;
    }
}

// The newer revision's ladders are ideal: output = value / full scale. The older
// revision's ladders lack the terminating leg, so the lowest bit weighs more than its
// share, and their legs are 2.2 times the series resistors instead of twice, so each
// higher bit weighs a little less: at a carry into a high bit the output falls.
TEST(ExactSidModel, ConvertersFollowTheirResistorLadders)
{
    for (int width : {8, 12}) {
        unsigned full = (1u << width) - 1;
        double lowest_step = 1;
        for (unsigned v = 0; v <= full; v++) {
            EXPECT_NEAR(sid_converter_output(SID_NEWER, width, v), double(v) / full, 1e-9) << width << " " << v;
            if (v > 0)
                lowest_step = std::min(lowest_step, sid_converter_output(SID_OLDER, width, v) -
                                                        sid_converter_output(SID_OLDER, width, v - 1));
        }
        EXPECT_EQ(sid_converter_output(SID_OLDER, width, 0), 0);
        EXPECT_NEAR(sid_converter_output(SID_OLDER, width, full), 1, 1e-9);
        EXPECT_GT(sid_converter_output(SID_OLDER, width, 1) * full, 1.5) << width;
        unsigned top = 1u << (width - 1);
        EXPECT_LT(sid_converter_output(SID_OLDER, width, top) * full, 0.99 * top) << width;
        EXPECT_LT(lowest_step, 0) << width;
        EXPECT_LT(sid_converter_output(SID_OLDER, width, top), sid_converter_output(SID_OLDER, width, top - 1)) << width;
    }
}

// Cutoffs rise with the register over the published ranges: the newer revision's in a
// straight line from about 30 Hz to 12 kHz, the older one's from a floor near 220 Hz
// to about 18 kHz, most of the rise in the upper half. More resonance, less damping.
TEST(ExactSidModel, FilterCurves)
{
    for (SidRevision r : Revisions)
        for (unsigned fc = 1; fc < 2048; fc++)
            ASSERT_GT(sid_filter_cutoff_hz(r, fc), sid_filter_cutoff_hz(r, fc - 1)) << r << " " << fc;
    EXPECT_NEAR(sid_filter_cutoff_hz(SID_NEWER, 0), 30, 10);
    EXPECT_NEAR(sid_filter_cutoff_hz(SID_NEWER, 2047), 12000, 500);
    EXPECT_NEAR(sid_filter_cutoff_hz(SID_NEWER, 1024) * 2, sid_filter_cutoff_hz(SID_NEWER, 2047), 100);
    EXPECT_NEAR(sid_filter_cutoff_hz(SID_OLDER, 0), 220, 30);
    EXPECT_NEAR(sid_filter_cutoff_hz(SID_OLDER, 2047), 18000, 1000);
    EXPECT_LT(sid_filter_cutoff_hz(SID_OLDER, 1024), 3000);
    for (SidRevision r : Revisions) {
        EXPECT_NEAR(sid_filter_damping(r, 0), std::sqrt(2.0), 0.01);
        for (unsigned res = 1; res < 16; res++) EXPECT_LT(sid_filter_damping(r, res), sid_filter_damping(r, res - 1));
        EXPECT_LT(sid_filter_damping(r, 15), 0.5);
    }
}

// --- the resampler -----------------------------------------------------------------

// A sine of `hz` at full scale pushed for `cycles` machine cycles; the amplitude of
// the output's last 4800 samples, relative to full scale.
double resampled_amplitude(double hz, int rate, uint32_t cycles = 985248 / 2)
{
    constexpr double FullScale = 1 << 18;
    sid_resampler_start(rate, FullScale);
    SidPcmCount = 0;
    double peak = 0;
    for (uint32_t c = 0; c < cycles; c++) {
        sid_cic_push(Resampler.cic, int32_t(std::lround(FullScale * std::sin(2 * std::numbers::pi * hz * c / 985248))));
        if (SidPcmCount > SID_PCM_BUFFER_SAMPLES - 1000) {
            for (int i = SidPcmCount - 4800; i < SidPcmCount; i++) peak = std::max(peak, std::fabs(double(SidPcmBuffer[i])));
            SidPcmCount = 0;
        }
    }
    for (int i = std::max(0, SidPcmCount - 4800); i < SidPcmCount; i++)
        peak = std::max(peak, std::fabs(double(SidPcmBuffer[i])));
    return peak / 32767;
}

// Tones in the pass band come out at their level; tones above the output's Nyquist
// frequency, which point sampling would fold down at their full level, stay some 70 dB
// below it at both device rates.
TEST(ExactSidResampler, PassesTheBandAndStopsWhatWouldFold)
{
    struct Case {
        double hz;
        int rate;
        double db;    // the level in the pass band, the most outside it
        bool passed;  // within 0.3 dB of `db`; else at most `db`
    };
    const Case cases[] = {
        {440, 48000, 0, true},        {5000, 48000, 0, true},       {18000, 48000, 0, true},
        {16000, 44100, 0, true},      {24500, 48000, -65, false},   {30000, 48000, -70, false},
        {25000, 44100, -65, false},   {98000, 48000, -70, false},   {123156, 48000, -70, false},
        {400000, 48000, -70, false},
    };
    for (const Case& c : cases) {
        double db = 20 * std::log10(resampled_amplitude(c.hz, c.rate) + 1e-12);
        if (c.passed)
            EXPECT_NEAR(db, c.db, 0.3) << c.hz << " Hz at " << c.rate;
        else
            EXPECT_LE(db, c.db) << c.hz << " Hz at " << c.rate;
    }
}

// A constant input (the older revision's offsets) leaves the output at 0.
TEST(ExactSidResampler, OutputCapacitorRemovesTheConstant)
{
    sid_resampler_start(48000, 1 << 18);
    SidPcmCount = 0;
    for (uint32_t c = 0; c < 985248; c++) {
        sid_cic_push(Resampler.cic, 100000);
        if (SidPcmCount == SID_PCM_BUFFER_SAMPLES) SidPcmCount = 0;
    }
    ASSERT_GT(SidPcmCount, 0);
    EXPECT_LE(std::abs(SidPcmBuffer[SidPcmCount - 1]), 2);
}

// --- the chip's registers ---------------------------------------------------------

class ExactSidChip : public ::testing::TestWithParam<SidRevision> {
protected:
    void SetUp() override
    {
        test_machine_init();
        machine_select_mode({true, GetParam()}, nullptr);
        Cpu.cycles = 1000;
    }
    void TearDown() override { test_machine_init(); }  // the standard mode for the next test
    static void poke(uint32_t at, uint16_t address, uint8_t value)
    {
        Cpu.cycles = at;
        mem_write(address, value);
    }
    static uint8_t peek(uint32_t at, uint16_t address)
    {
        Cpu.cycles = at;
        return mem_read(address);
    }
};

// A write-only register reads as the byte last on the chip's data pins: a written byte,
// or one read from OSC3, ENV3 or a paddle. Left alone, the pins lose their charge.
TEST_P(ExactSidChip, WriteOnlyRegistersReadTheDataPins)
{
    poke(1000, 0xD405, 0x5A);
    EXPECT_EQ(peek(1010, 0xD401), 0x5A);
    EXPECT_EQ(peek(1020, 0xD418), 0x5A);
    EXPECT_EQ(peek(1030, 0xD419), 0xFF);
    EXPECT_EQ(peek(1040, 0xD400), 0xFF);
    EXPECT_EQ(peek(1050, 0xD41C), 0x00);
    EXPECT_EQ(peek(1060, 0xD416), 0x00);
    poke(1070, 0xD412, 0x08);
    EXPECT_EQ(peek(1080, 0xD41B), 0x00);
    poke(2000, 0xD40F, 0xC3);
    EXPECT_EQ(peek(2000 + 985248 * 2, 0xD400), 0x00) << "two seconds later";
}

// The machine's reset reaches the chip: registers, accumulators and envelopes start
// again from 0 (the shift register from all ones), and the count from cycle 0.
TEST_P(ExactSidChip, ResetLineClearsTheChip)
{
    poke(1000, 0xD40F, 0xFF);
    poke(1010, 0xD413, 0x00);
    poke(1020, 0xD412, 0x21);
    EXPECT_GT(peek(5000, 0xD41C), 0);
    machine_reset();
    EXPECT_EQ(SidExact.clock, 0u);
    for (const SidExactVoice& v : SidExact.voices) {
        EXPECT_EQ(v.accumulator, 0u);
        EXPECT_EQ(v.envelope, 0);
        EXPECT_EQ(v.noise, 0x7FFFFFu);
    }
    EXPECT_EQ(SidRegisters[0x12], 0);
    EXPECT_EQ(peek(100000, 0xD41B), 0);
    EXPECT_EQ(peek(100010, 0xD41C), 0);
}

// The cycle rebase lowers the chip's count with the machine's: the accumulator goes on
// from where it stood, one frequency step per cycle.
TEST_P(ExactSidChip, RebaseKeepsThePhase)
{
    poke(1000, 0xD40F, 0x01);  // $0100 per cycle
    poke(1010, 0xD412, 0x20);
    Cpu.cycles = 300000;
    sid_exact_end_of_frame();
    uint32_t before = SidExact.voices[2].accumulator;
    Cpu.cycles -= 200000;
    sid_exact_rebase(200000);
    Cpu.cycles += 100;
    sid_exact_end_of_frame();
    EXPECT_EQ(SidExact.voices[2].accumulator, (before + 100 * 0x100) & 0xFFFFFF);
}

// The monitor's report shows the chip's own envelope: the state, the cycle it began
// and the counter.
TEST_P(ExactSidChip, MonitorReportShowsTheCounters)
{
    poke(1000, 0xD413, 0x00);  // attack 0 (9 cycles a step), decay 0
    poke(1010, 0xD414, 0x80);  // sustain 8
    poke(1020, 0xD412, 0x21);
    Cpu.cycles = 1020 + 9 * 100;
    testing::internal::CaptureStdout();
    sid_report();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sid emulation, hardware-exact, without output SidOff: 0\n"), std::string::npos) << out;
    int level = SidExact.voices[2].envelope;
    EXPECT_NEAR(level, 100, 1);
    EXPECT_NE(out.find("Emulation: Voice: YES Cycle: 1020 State: Attack\tEnvelope " + std::to_string(level) + "\n"),
              std::string::npos)
        << out;
    Cpu.cycles = 1020 + 9 * 1000;
    testing::internal::CaptureStdout();
    sid_report();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("State: Sustain\tEnvelope 136\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Emulation: Voice: NO Cycle: 0 State: Off\tEnvelope 0\n"), std::string::npos) << out;
}

// A restored machine's sound goes on from the restored chip's level: a held note, whose
// constant level the output capacitor has long removed, gives no click in the fresh
// output of the process that restores it; a fresh output left unsettled steps from 0 to
// that level.
TEST_P(ExactSidChip, RestoredOutputStartsSettledOnTheChipsLevel)
{
    // Pulse width 0: the pulse is always high. Attack 0, sustain 15, volume 15.
    poke(1000, 0xD418, 0x0F);
    poke(1010, 0xD406, 0xF0);
    poke(1020, 0xD404, 0x41);
    auto largest_sample_of_a_frame = [](bool restore) {
        sid_resampler_start(48000, SID_EXACT_FULL_SCALE);
        SidPcmCount = 0;
        SidOff = 0;
        SidExactSound = true;
        if (restore) PcmSidBackend.restored(Cpu.cycles);
        Cpu.cycles += 19656;
        sid_exact_end_of_frame();
        int largest = 0;
        for (int i = 0; i < SidPcmCount; i++) largest = std::max(largest, std::abs(int(SidPcmBuffer[i])));
        SidExactSound = false;
        return largest;
    };
    Cpu.cycles = 985248;
    sid_exact_end_of_frame();
    EXPECT_GT(largest_sample_of_a_frame(false), 1000) << "unsettled";
    EXPECT_LE(largest_sample_of_a_frame(true), 2) << "restored";
}

// Without sound the chip goes from event to event instead of cycle by cycle: at every
// look its voices are as the sounding chip, run cycle by cycle, has them. The writes
// come between runs of many lengths: noise combined with the sawtooth (its write-back)
// under a fast attack and decay; a ring-modulated triangle with noise, its gate
// released; TEST held and released on a pulse; a rate written below the running count
// (the delay); frequencies 0 and $FFFF.
TEST_P(ExactSidChip, SilentChipKeepsTheVoicesOfTheSoundingOne)
{
    struct Write {
        uint16_t address;
        uint8_t value;
    };
    const Write writes[] = {
        {0xD418, 0x0F}, {0xD400, 0x34}, {0xD401, 0x2A}, {0xD405, 0x02}, {0xD406, 0x4A}, {0xD404, 0xB1},
        {0xD400, 0xFF}, {0xD401, 0xFF}, {0xD407, 0x00}, {0xD408, 0x08}, {0xD40C, 0x00}, {0xD40D, 0xF3},
        {0xD40B, 0x95}, {0xD40B, 0x94}, {0xD40E, 0x00}, {0xD40F, 0x40}, {0xD411, 0x08}, {0xD412, 0x49},
        {0xD412, 0x41}, {0xD413, 0x0F}, {0xD413, 0x00}, {0xD404, 0x80}, {0xD400, 0x00}, {0xD401, 0x00},
        {0xD412, 0x40}, {0xD40B, 0x11},
    };
    constexpr uint32_t Gaps[] = {1, 7, 300, 19656, 100000, 3, 2000, 40000};
    auto voices_looked_at = [&](bool sound) {
        sid_exact_reset();
        sid_resampler_start(48000, SID_EXACT_FULL_SCALE);
        SidOff = 0;
        SidExactSound = sound;
        std::vector<std::string> states;
        uint32_t at = 1000;
        for (size_t i = 0; i < std::size(writes); i++) {
            poke(at, writes[i].address, writes[i].value);
            // The gap in runs of 1, 2, 3, ... cycles, the voices looked at after each.
            uint32_t end = at + Gaps[i % std::size(Gaps)];
            for (uint32_t run = 1; at < end; run++) {
                at = std::min(at + run, end);
                Cpu.cycles = at;
                sid_exact_end_of_frame();
                SidPcmCount = 0;
                states.emplace_back(reinterpret_cast<const char*>(SidExact.voices), sizeof SidExact.voices);
            }
        }
        SidExactSound = false;
        return states;
    };
    std::vector<std::string> sounding = voices_looked_at(true), silent = voices_looked_at(false);
    ASSERT_EQ(silent.size(), sounding.size());
    size_t first_difference =
        size_t(std::mismatch(silent.begin(), silent.end(), sounding.begin()).first - silent.begin());
    EXPECT_EQ(first_difference, silent.size()) << "the voices differ at look " << first_difference;
}

INSTANTIATE_TEST_SUITE_P(Revisions, ExactSidChip, ::testing::ValuesIn(Revisions));

}  // namespace
