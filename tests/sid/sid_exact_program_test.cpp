// The hardware-exact SID through the real programs: the self-checking 6502 programs
// (tests/roms/sid_exact_*.s) on each revision, and recordings of the 16-bit output
// checked by the power at their frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "chips/sid/exact/sid_exact_model.h"
#include "mode_programs.h"
#include "test_support.h"
#include "wav_reader.h"

namespace {

// The exact mode's recording: signed 16-bit mono at 48000 Hz.
constexpr WavFormat WAV_EXACT = {48000, 16};
constexpr double Rate = 48000;

std::vector<std::string> exact_environment(const char* revision)
{
    return {"ZUVEXACT=1", std::string("ZUVSID=") + revision};
}

struct ProgramCase {
    const char* rom;
    SidRevision revision;
    bool passes;
    long periods;  // how long it may run, in thousands of cycles
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.rom << (c.revision == SID_NEWER ? " on the newer revision" : " on the older revision");
}

class ExactSidProgram : public ::testing::TestWithParam<ProgramCase> {
protected:
    void TearDown() override { test_machine_init(); }  // the standard mode for the next test
};

// The programs in the hardware-exact mode, processor and SID: they time the SID's
// accesses by the distances between them, which the exact processor makes at their
// own cycles.
TEST_P(ExactSidProgram, ChecksItself)
{
    const ProgramCase& c = GetParam();
    ModeOutcome o = run_mode_program({c.rom, true, c.periods, false, nullptr, c.revision});
    EXPECT_EQ(o.result, c.passes ? 'P' : 'F') << describe(o);
}

// OSC3 of every waveform, the noise register, the envelope counters at known cycles for
// every rate (with the delay, the sustain comparison, the exponential steps and the
// wrap at $FF) are the same on both revisions; the detection tells them apart.
INSTANTIATE_TEST_SUITE_P(Roms, ExactSidProgram,
                         ::testing::Values(ProgramCase{"sid_exact_waves", SID_OLDER, true, 2000},
                                           ProgramCase{"sid_exact_waves", SID_NEWER, true, 2000},
                                           ProgramCase{"sid_exact_noise", SID_OLDER, true, 2000},
                                           ProgramCase{"sid_exact_noise", SID_NEWER, true, 2000},
                                           ProgramCase{"sid_exact_envelope", SID_OLDER, true, 100000},
                                           ProgramCase{"sid_exact_envelope", SID_NEWER, true, 100000},
                                           ProgramCase{"sid_exact_detect_older", SID_OLDER, true, 100},
                                           ProgramCase{"sid_exact_detect_older", SID_NEWER, false, 100},
                                           ProgramCase{"sid_exact_detect_newer", SID_NEWER, true, 100},
                                           ProgramCase{"sid_exact_detect_newer", SID_OLDER, false, 100}));

// In the standard mode the register model answers: its OSC3 is a noise register of its
// own and its ENV3 a line, so the exact programs fail there.
TEST(ExactSidStandardMode, TheRegisterModelFailsThePrograms)
{
    for (const char* rom : {"sid_exact_waves", "sid_exact_envelope"}) {
        ModeOutcome o = run_mode_program({rom, false, 100000});
        EXPECT_EQ(o.result, 'F') << rom << ": " << describe(o);
    }
    test_machine_init();
}

// A program run by zuv-headless for `frames` frames, its machine saved at the last one.
struct HeadlessRun {
    ProcessResult process;
    std::string snapshot;
};

HeadlessRun run_headless(const std::string& rom, int frames, std::vector<std::string> environment,
                         std::vector<std::string> options = {"-q"})
{
    TempDir dir;
    ProcessOptions process;
    process.cwd = dir.path();
    process.env = std::move(environment);
    std::vector<std::string> argv = {build_path("zuv-headless"), "--frames", std::to_string(frames + 1),
                                     "--snapshot-at", std::to_string(frames), "-i", rom};
    argv.insert(argv.end(), options.begin(), options.end());
    HeadlessRun r{run_process(argv, process), ""};
    r.snapshot = dir.read("snapshot.zuv");
    return r;
}

// The mode word of a snapshot (app/snapshot.h): 0 standard, 1 + the SID revision exact.
uint32_t snapshot_mode(const std::string& s)
{
    if (s.size() < 20) return ~0u;
    return uint8_t(s[16]) | uint8_t(s[17]) << 8 | uint8_t(s[18]) << 16 | uint32_t(uint8_t(s[19])) << 24;
}

// ZUVEXACT and ZUVSID in the environment of the real program choose the mode its
// machine runs in (and its snapshot records); other values are named and the first
// taken. ZUVSID alone leaves the standard mode.
TEST(ExactSidSetting, TheEnvironmentChoosesModeAndRevision)
{
    struct Case {
        std::vector<std::string> env;
        uint32_t mode;
        const char* report;
    };
    const Case cases[] = {
        {{"ZUVEXACT="}, 0, ""},
        {{"ZUVEXACT=0"}, 0, ""},
        {{"ZUVEXACT=yes"}, 0, "ZUVEXACT 'yes' is neither 0 nor 1, using 0\n"},
        {{"ZUVSID=newer"}, 0, ""},
        {{"ZUVEXACT=1"}, 1, ""},
        {{"ZUVEXACT=1", "ZUVSID=older"}, 1, ""},
        {{"ZUVEXACT=1", "ZUVSID=newer"}, 2, ""},
        {{"ZUVEXACT=1", "ZUVSID=6"}, 1, "ZUVSID '6' is neither older nor newer, using older\n"},
    };
    for (const Case& c : cases) {
        HeadlessRun r = run_headless(build_path("romimage.zuv"), 2, c.env);
        ASSERT_EQ(r.process.status, 0) << r.process.err;
        EXPECT_EQ(snapshot_mode(r.snapshot), c.mode) << c.env.back();
        EXPECT_EQ(r.process.out, c.report) << c.env.back();
    }
}

// A sound device that cannot be opened is named; the chip runs on without sound: the
// revision detection passes, as the machine saved after it shows.
TEST(ExactSidSetting, UnavailableDeviceLeavesTheChipRunning)
{
    TempDir dir;
    HeadlessRun r = run_headless(test_rom("sid_exact_detect_older"), 3,
                                 {"ZUVEXACT=1", "ZUVDSP=" + dir.file("missing/out.wav")}, {});
    ASSERT_EQ(r.process.status, 0) << r.process.err;
    EXPECT_NE(r.process.out.find("Can't open audio device `" + dir.file("missing/out.wav") + "'\n"), std::string::npos)
        << r.process.out;
    std::string ram = snapshot_part(r.snapshot, "ram");
    ASSERT_GT(ram.size(), 0x03F1u);
    EXPECT_EQ(ram[0x03F1], 'P');
}

// --- recordings ---------------------------------------------------------------------

// The program's sound for `frames` frames: in the exact mode trap 0 does not end it.
std::vector<int16_t> record_exact(const std::string& rom, const char* revision, int frames)
{
    ProcessOptions options;
    options.env = exact_environment(revision);
    WavRecording r =
        run_recording({build_path("zuv-headless"), "--frames", std::to_string(frames), "-i", test_rom(rom)}, options);
    EXPECT_TRUE(recorded_to_the_end(r, WAV_EXACT));
    return r.wav.pcm16();
}

// The power per frequency of `count` samples from `start` under a Blackman-Harris window
// (sidelobes below -92 dB), bins of Rate / count Hertz.
std::vector<double> power_by_frequency(const std::vector<int16_t>& s, size_t start, size_t count)
{
    std::vector<std::complex<double>> x(count);
    for (size_t i = 0; i < count; i++) {
        double a = 2 * std::numbers::pi * double(i) / double(count - 1);
        double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        x[i] = w * (start + i < s.size() ? s[start + i] : 0);
    }
    // Iterative radix-2 transform.
    for (size_t i = 1, j = 0; i < count; i++) {
        size_t bit = count >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= count; len <<= 1) {
        std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < count; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; k++, w *= step) {
                std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(count / 2);
    for (size_t k = 0; k < p.size(); k++) p[k] = std::norm(x[k]);
    return p;
}

double decibels(double power) { return 10 * std::log10(power + 1e-30); }

// The power of a line at `hz`: the window's main lobe, four bins either side.
double line_power(const std::vector<double>& p, double hz, double bin_hz)
{
    long k = std::lround(hz / bin_hz);
    double sum = 0;
    for (long i = std::max(0L, k - 4); i <= k + 4 && i < long(p.size()); i++) sum += p[size_t(i)];
    return sum;
}

// The highest bin of a line at `hz`.
double peak_power(const std::vector<double>& p, double hz, double bin_hz)
{
    long k = std::lround(hz / bin_hz);
    double most = 0;
    for (long i = std::max(0L, k - 4); i <= k + 4 && i < long(p.size()); i++) most = std::max(most, p[size_t(i)]);
    return most;
}

double band_power(const std::vector<double>& p, double from_hz, double to_hz, double bin_hz)
{
    double sum = 0;
    for (size_t k = size_t(from_hz / bin_hz); k < p.size() && double(k) * bin_hz < to_hz; k++) sum += p[k];
    return sum;
}

// A sawtooth at 440.03 Hz (frequency $1D45): its harmonics fall as 1/n up to the pass
// band's end (19 kHz at 48000 Hz), and nothing stands between them anywhere up to the
// output's Nyquist frequency: what lay above it was filtered away before the rate
// changed, not folded down. Point sampling would fold the harmonics above 24 kHz back
// at about -30 dB; what remains is the chip's own 12-bit steps at the machine clock.
TEST(ExactSidSound, SawtoothHarmonicsFallAsOneOverNWithNothingBetween)
{
    constexpr double F0 = 7493 * 985248.0 / 16777216;  // $1D45
    constexpr size_t N = 32768;
    const double bin = Rate / N;
    for (const char* revision : {"newer", "older"}) {
        std::vector<int16_t> s = record_exact("sid_exact_saw", revision, 105);
        ASSERT_GT(s.size(), size_t(0.3 * Rate) + N) << revision;
        std::vector<double> p = power_by_frequency(s, size_t(0.3 * Rate), N);
        double fundamental = line_power(p, F0, bin);
        // Within half a decibel of 1/n on the newer revision; the older one's resistor
        // ladders are not linear and move the harmonics by up to a few tenths more.
        double tolerance = std::string(revision) == "newer" ? 0.5 : 1.5;
        for (int n = 2; n * F0 < 19000; n++) {
            double relative = decibels(line_power(p, n * F0, bin) / fundamental);
            EXPECT_NEAR(relative, -20 * std::log10(n), tolerance) << revision << " harmonic " << n;
        }
        double worst = -300, worst_hz = 0;
        double fundamental_peak = peak_power(p, F0, bin);
        for (size_t k = size_t(50 / bin); k < p.size(); k++) {
            double hz = double(k) * bin;
            double harmonic = std::round(hz / F0);
            if (std::fabs(hz - harmonic * F0) < 8 * bin) continue;
            double level = decibels(p[k] / fundamental_peak);
            if (level > worst) worst = level, worst_hz = hz;
        }
        EXPECT_LT(worst, -55) << revision << ": " << worst << " dB at " << worst_hz << " Hz";
    }
}

// Noise through the low pass while the cutoff steps down ($FF, $C0, $80, $40, $10 as
// its high byte, half a second each): the energy above 10 kHz falls at every step and
// by 40 dB in all, while the band below 500 Hz, under every cutoff, stays.
TEST(ExactSidSound, LowPassSweepLowersTheEnergyAboveItsCutoff)
{
    constexpr size_t N = 16384;
    const double bin = Rate / N;
    const double segment = 25 * 19656 / 985248.0;  // the program's WAIT 25
    for (const char* revision : {"older", "newer"}) {
        std::vector<int16_t> s = record_exact("sid_exact_filter", revision, 125);
        std::vector<double> high, low;
        for (int i = 0; i < 5; i++) {
            std::vector<double> p = power_by_frequency(s, size_t((i * segment + 0.05) * Rate), N);
            high.push_back(decibels(band_power(p, 10000, 24000, bin)));
            low.push_back(decibels(band_power(p, 20, 500, bin)));
        }
        for (int i = 1; i < 5; i++) {
            EXPECT_LT(high[i], high[i - 1] - 3) << revision << " step " << i;
            EXPECT_NEAR(low[i], low[0], 3) << revision << " step " << i;
        }
        EXPECT_LT(high[4], high[0] - 40) << revision;
    }
}

// Volume writes alone, a 481 Hz sine of 4-bit values: through the older revision's
// mixer offset a tone well above -30 dBFS; the newer revision's small offset leaves it
// more than 20 dB quieter.
TEST(ExactSidSound, VolumeRegisterSamplesAreHeardOnTheOlderRevision)
{
    constexpr double Tone = 985248.0 / 2048;
    auto tone_level = [&](const char* revision) {
        std::vector<int16_t> s = record_exact("sid_exact_digi", revision, 40);
        // Goertzel's single frequency over 0.6 s, from 0.1 s on.
        size_t from = size_t(0.1 * Rate), count = size_t(0.6 * Rate);
        EXPECT_GT(s.size(), from + count) << revision;
        double c = 2 * std::cos(2 * std::numbers::pi * Tone / Rate), s1 = 0, s2 = 0;
        for (size_t i = from; i < from + count && i < s.size(); i++) {
            double s0 = s[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double amplitude = 2 * std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2) / double(count);
        return 20 * std::log10(amplitude / 32768);
    };
    double older = tone_level("older"), newer = tone_level("newer");
    EXPECT_GT(older, -30);
    EXPECT_LT(newer, older - 20);
}

}  // namespace
