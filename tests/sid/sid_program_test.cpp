// The sample stream of the real program: 6502 test programs (tests/roms/sid_*.s) set
// SID registers and run for some frames while the headless program records the
// stream into a WAV file named by ZUVDSP.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "test_support.h"
#include "wav_reader.h"

namespace {

// Samples in a frame of 19656 cycles at 22050 per emulated second of 985248 cycles.
constexpr double SamplesPerFrame = 19656 * 22050.0 / 985248;

using Recording = WavRecording;

Recording record(const std::string& rom, const std::vector<std::string>& extra_arguments = {},
                 ProcessOptions options = {})
{
    std::vector<std::string> argv = {build_path("zuv-headless"), "-i", test_rom(rom)};
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    return run_recording(argv, options);
}

struct SampleRun {
    int value;
    size_t start, length;
};

std::vector<SampleRun> runs_of(const std::vector<uint8_t>& s)
{
    std::vector<SampleRun> runs;
    for (size_t i = 0; i < s.size(); i++) {
        if (!runs.empty() && runs.back().value == s[i])
            runs.back().length++;
        else
            runs.push_back({s[i], i, 1});
    }
    return runs;
}

// The runs at the silence level (255) longer than `min_length` samples.
std::vector<SampleRun> silent_runs(const std::vector<uint8_t>& s, size_t min_length)
{
    std::vector<SampleRun> silent;
    for (const SampleRun& run : runs_of(s))
        if (run.value == 255 && run.length > min_length) silent.push_back(run);
    return silent;
}

// The frequency, in Hertz at 22050 samples per second, of a run of edges.
double edge_frequency(const std::vector<size_t>& edges)
{
    if (edges.size() < 2) return 0;
    return double(edges.size() - 1) * 22050 / double(edges.back() - edges.front());
}

std::vector<size_t> upward_jumps(const std::vector<uint8_t>& s, size_t from, size_t to, int least)
{
    std::vector<size_t> jumps;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < s.size(); i++)
        if (s[i] - s[i - 1] >= least) jumps.push_back(i);
    return jumps;
}

TEST(SidProgram, SilenceLevelsForVolumes0And8And15)
{
    Recording r = record("sid_levels");
    ASSERT_TRUE(recorded_to_the_end(r));
    std::vector<SampleRun> runs = runs_of(r.wav.samples);
    ASSERT_EQ(runs.size(), 3u);
    const int levels[3] = {0, 136, 255};
    for (int i = 0; i < 3; i++) EXPECT_EQ(runs[size_t(i)].value, levels[i]);
    // Six frames of a little under 19656 cycles each: about 2600 samples.
    EXPECT_NEAR(double(runs[0].length), 2630, 60);
    EXPECT_NEAR(double(runs[1].length), 2630, 60);
}

TEST(SidProgram, PulseAndSawtoothPeriods)
{
    Recording r = record("sid_tones");
    ASSERT_TRUE(recorded_to_the_end(r));
    const std::vector<uint8_t>& s = r.wav.samples;
    ASSERT_GT(s.size(), 17000u);

    // Pulse of width $800 at $1CD6: between silence (255) and full level (170), half
    // the time each, 433 times a second.
    std::vector<size_t> rising;
    int high = 0, total = 0;
    for (size_t i = 500; i < 8000; i++) {
        ASSERT_TRUE(s[i] == 255 || s[i] == 170) << i << ": " << int(s[i]);
        if (s[i - 1] == 255 && s[i] == 170) rising.push_back(i);
        high += s[i] == 170;
        total++;
    }
    EXPECT_NEAR(edge_frequency(rising), 433, 1.5);
    EXPECT_NEAR(double(high) / total, 0.5, 0.03);

    // Sawtooth at $1000: a falling ramp (the output falls as the wave rises) that
    // jumps back up 240 times a second.
    std::vector<size_t> wraps = upward_jumps(s, 9500, 17000, 40);
    EXPECT_NEAR(edge_frequency(wraps), 240, 1.5);
    for (size_t w = 1; w < wraps.size(); w++)
        for (size_t i = wraps[w - 1] + 1; i < wraps[w]; i++) ASSERT_LE(s[i], s[i - 1]) << i;
}

TEST(SidProgram, PulseWidthZeroAndFFF)
{
    Recording r = record("sid_pulse_width");
    ASSERT_TRUE(recorded_to_the_end(r));
    const std::vector<uint8_t>& s = r.wav.samples;
    ASSERT_GT(s.size(), 4500u);
    // Width 0: the wave is high all the time.
    for (size_t i = 200; i < 2400; i++) ASSERT_EQ(s[i], 170) << i;
    // Width $FFF: high only at the last position of the cycle.
    int silent = 0;
    for (size_t i = 2900; i < 4500; i++) {
        ASSERT_TRUE(s[i] == 255 || s[i] == 170) << i;
        silent += s[i] == 255;
    }
    EXPECT_GE(silent, 1600 * 98 / 100);
}

TEST(SidProgram, TestBitRestartsTheVoice)
{
    Recording r = record("sid_test_bit");
    ASSERT_TRUE(recorded_to_the_end(r));
    const std::vector<uint8_t>& s = r.wav.samples;
    // The voice is silent while TEST is held: four long runs at the silence level.
    std::vector<SampleRun> held = silent_runs(s, 600);
    ASSERT_EQ(held.size(), 4u);
    auto after = [&](const SampleRun& run) {
        size_t end = run.start + run.length;
        return std::vector<uint8_t>(s.begin() + long(end), s.begin() + long(std::min(end + 600, s.size())));
    };
    // After each release of TEST the voice starts over: the same samples follow,
    // for the sawtooth (runs 0 and 1) and for the noise (runs 2 and 3).
    EXPECT_EQ(after(held[0]), after(held[1]));
    EXPECT_EQ(after(held[2]), after(held[3]));
    EXPECT_EQ(after(held[0]).size(), 600u);
    EXPECT_NE(after(held[0]), after(held[2]));
    // The sawtooth restarts at position 0: its first wrap comes one whole period
    // (about 91.5 samples) after the run.
    size_t end = held[0].start + held[0].length;
    std::vector<size_t> wraps = upward_jumps(s, end, end + 200, 40);
    ASSERT_FALSE(wraps.empty());
    EXPECT_NEAR(double(wraps[0] - end), 91, 2);
}

TEST(SidProgram, VolumeBit7FreezesVoice2)
{
    Recording r = record("sid_freeze");
    ASSERT_TRUE(recorded_to_the_end(r));
    const std::vector<uint8_t>& s = r.wav.samples;
    std::vector<SampleRun> frozen = silent_runs(s, 1000);
    ASSERT_EQ(frozen.size(), 1u);
    size_t start = frozen[0].start, end = frozen[0].start + frozen[0].length;
    EXPECT_NEAR(double(frozen[0].length), 1310, 60) << "three frames";
    // Voice 2 goes on where it stood: the samples around the pause join up, and the
    // period that spans it, without the pause, is one period long.
    std::vector<size_t> before = upward_jumps(s, start - 300, start, 40);
    std::vector<size_t> after = upward_jumps(s, end, end + 300, 40);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    double spanning = double((start - before.back()) + (after.front() - end));
    EXPECT_NEAR(spanning, 91.5, 3);
    int gap = int(s[end]) - int(s[start - 1]);
    if (after.front() != end && s[start - 1] != 255) {
        EXPECT_NEAR(gap, -1, 3);
    }
}

TEST(SidProgram, AttackPassesFullLevelAtThe45thSampleAndReleaseStartsFromTheLevelReached)
{
    Recording r = record("sid_envelope");
    ASSERT_TRUE(recorded_to_the_end(r));
    const std::vector<uint8_t>& s = r.wav.samples;
    // The wave is a constant 255: the output shows the envelope (255 silent, 170 full).
    // The first sample is due before the volume is set.
    size_t g = 1;
    while (g < s.size() && s[g] == 255) g++;
    ASSERT_LT(g + 200, s.size());
    for (size_t i = g; i < g + 44; i++) {
        ASSERT_GT(s[i], 170) << "sample " << i - g + 1 << " of the attack";
        if (i > g) {
            ASSERT_LT(s[i], s[i - 1]);
        }
    }
    EXPECT_EQ(s[g + 44], 170) << "the 45th sample";
    // Then the decay to sustain 8 (level 136: output 210), held until the gate-off.
    size_t i = g + 45;
    for (; i < s.size() && s[i] != 210; i++) ASSERT_GE(s[i], s[i - 1]) << i;
    size_t sustain = i;
    while (i < s.size() && s[i] == 210) i++;
    EXPECT_GT(i - sustain, 1000u);
    // Release 0 from the sustain level: back to silence in about 72 samples.
    size_t release = i;
    while (i < s.size() && s[i] != 255) i++;
    EXPECT_NEAR(double(i - release), 72, 4);

    // The slow attack released after one frame: it had reached a level of about 20
    // (output about 248); the release falls from there, not from full level.
    while (i < s.size() && s[i] == 255) i++;
    ASSERT_LT(i, s.size());
    // The last sample at the lowest output: where the attack stood at the gate-off.
    size_t lowest = i;
    for (size_t j = i; j < s.size(); j++)
        if (s[j] <= s[lowest]) lowest = j;
    EXPECT_GE(s[lowest], 240);
    EXPECT_LE(s[lowest], 250);
    size_t back = lowest;
    while (back < s.size() && s[back] != 255) back++;
    EXPECT_LE(back - lowest, 15u);
}

TEST(SidProgram, OneFramesShareOfSamplesPerFrameWithoutSidWrites)
{
    Recording r = record("sid_frames");
    ASSERT_TRUE(recorded_to_the_end(r));
    // Samples reach the file only at frame ends, 19656 × 22050 / 985248 = 439.9 per
    // frame of 19656 cycles.
    double frames = r.wav.data_size / SamplesPerFrame;
    EXPECT_NEAR(frames, 49, 1.1);
    EXPECT_NEAR(r.wav.data_size, std::round(frames) * SamplesPerFrame, 1.5);
    // The first sample is due before the volume is set.
    const std::vector<uint8_t>& s = r.wav.samples;
    ASSERT_FALSE(s.empty());
    for (size_t i = 1; i < s.size(); i++) ASSERT_EQ(s[i], 255) << i;
}

TEST(SidProgram, HundredFramesRecordOneHundredFramesOfSamples)
{
    // The headless program stops after a number of frame ends; the difference between
    // two recordings is 100 frames of 19656 cycles: 43990.3 sample periods.
    Recording shorter = record("sid_forever", {"--frames", "20"});
    Recording longer = record("sid_forever", {"--frames", "120"});
    ASSERT_TRUE(recorded_to_the_end(shorter));
    ASSERT_TRUE(recorded_to_the_end(longer));
    EXPECT_NEAR(double(longer.wav.data_size) - double(shorter.wav.data_size), 100 * SamplesPerFrame, 1);
    EXPECT_NEAR(double(shorter.wav.data_size), 20 * SamplesPerFrame, 440) << "the first frame's start-up aside";
}

TEST(SidProgram, RecordingIsCompleteAfterAQuitSignal)
{
    ProcessOptions options;
    options.signal_after_ms = 1500;
    options.signal_number = SIGTERM;
    Recording r = record("sid_forever", {}, options);
    EXPECT_EQ(r.run.status, SIGTERM) << "quit signals end with their number";
    ASSERT_TRUE(r.recorded);
    EXPECT_TRUE(wav_header_is_complete(r.wav));
    EXPECT_GT(r.wav.data_size, 4000u);
}

TEST(SidProgram, RecordingIsCompleteAfterAFatalOpcode)
{
    // The fatal opcode enters the monitor, which ends the program at the end of its input
    // with the fatal stop's status.
    Recording r = record("sid_crash");
    EXPECT_EQ(r.run.status, EXIT_FATAL_STOP);
    EXPECT_EQ(r.run.signal, 0);
    EXPECT_NE(r.run.out.find("Illegal instruction"), std::string::npos) << r.run.out;
    ASSERT_TRUE(r.recorded);
    EXPECT_TRUE(wav_header_is_complete(r.wav));
    EXPECT_NEAR(double(r.wav.data_size), 4 * SamplesPerFrame, 450);
}

TEST(SidProgram, RunsAsCiRunsItWithoutPrivilegeWarning)
{
    // No port privileges here, and yet no warning and a recording with sound in it.
    Recording r = record("sid_tones");
    ASSERT_TRUE(recorded_to_the_end(r));
    EXPECT_EQ(r.run.err.find("Cannot get IO-Privilege!"), std::string::npos) << r.run.err;
    EXPECT_GT(r.wav.data_size, 17000u);
    // The console program asks for its VGA and game ports as well: also granted.
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    ProcessResult console = run_process({build_path("zuv"), "-i", test_rom("sid_levels")}, options);
    EXPECT_EQ(console.status, 0) << console.out << console.err;
    EXPECT_EQ(console.err.find("Cannot get IO-Privilege!"), std::string::npos) << console.err;
}

TEST(SidProgram, QuitOptionMakesNoSound)
{
    Recording r = record("sid_tones", {"-q"});
    EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_FALSE(r.recorded) << "the device is never opened";
    EXPECT_EQ(r.run.out.find("Can't open audio device"), std::string::npos);
}

TEST(SidProgram, DeviceThatCannotBeOpenedLeavesTheRunSilent)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    struct Case {
        std::string zuvdsp, tried;
        bool needs_no_sound_card;
    };
    const Case cases[] = {
        {dir.file("missing/out.wav"), dir.file("missing/out.wav"), false},
        {dir.file("missing/dsp"), dir.file("missing/dsp"), false},
        // No OSS device and no sound card: ALSA's default device fails the same way.
        {"", "default", true},
    };
    for (const Case& c : cases) {
        struct stat st;
        if (c.needs_no_sound_card && (stat("/dev/dsp", &st) == 0 || stat("/dev/snd", &st) == 0)) continue;
        options.env = {"ZUVDSP=" + c.zuvdsp};
        ProcessResult run = run_process({build_path("zuv-headless"), "-i", test_rom("sid_levels")}, options);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "Can't open audio device `" + c.tried + "'\n");
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
