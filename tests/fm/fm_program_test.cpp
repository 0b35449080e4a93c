// The FM sound of the real console program: 6502 test programs (tests/roms/fm_*.s) play
// notes through the OPL3 stand-in, recorded into the WAV file that ZUVDSP names.
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "chips/sid/fm/sid_fm.h"
#include "fm_machine.h"
#include "test_support.h"
#include "wav_analysis.h"
#include "wav_reader.h"

namespace {

constexpr int RATE = 49716;
constexpr double CYCLES_PER_SAMPLE = 985248.0 / RATE;
constexpr double FRAME_SAMPLES = 19656 / CYCLES_PER_SAMPLE;

struct Recording : WavRecording {
    std::vector<int16_t> samples;
};

Recording record(const std::string& rom, const std::vector<std::string>& extra_arguments = {},
                 ProcessOptions options = {})
{
    std::vector<std::string> argv = {build_path("zuv")};
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    argv.insert(argv.end(), {"-i", test_rom(rom)});
    Recording r = {run_recording(argv, options), {}};
    r.samples = r.wav.pcm16();
    return r;
}

// The cycles at which the program keys channel 0 on, as the same program makes its
// writes in this process.
class GateCycles : public FmMachine {
public:
    void TestBody() override {}
    std::vector<uint32_t> of(const std::string& rom)
    {
        SetUp();
        open(RecordedChip::Opl3);
        size_t first = Recorder.writes.size();
        run_rom(rom);
        std::vector<uint32_t> on;
        bool keyed = false;
        for (size_t i = first; i < Recorder.writes.size(); i++) {
            const OplRecord& w = Recorder.writes[i];
            if (w.bank != 1 || w.reg != 0xB0) continue;
            if ((w.value & 0x20) && !keyed) on.push_back(w.cycle);
            keyed = w.value & 0x20;
        }
        TearDown();
        return on;
    }
};

TEST(FmProgram, NotesSoundAtTheirPitchFromTheirGateWrite)
{
    Recording r = record("fm_notes");
    ASSERT_TRUE(recorded_to_the_end(r, WAV_FM));
    EXPECT_EQ(r.run.out + r.run.err, "");
    std::vector<uint32_t> gates = GateCycles().of("fm_notes");
    ASSERT_EQ(gates.size(), 3u);
    struct Note {
        const char* wave;
        double hz;  // the SID frequency value × 985248 / 2^24
    };
    const Note notes[3] = {{"sawtooth", 0x1CD6 * 985248.0 / 16777216}, {"triangle", 0x1000 * 985248.0 / 16777216},
                           {"pulse", 0x2E00 * 985248.0 / 16777216}};
    for (size_t i = 0; i < 3; i++) {
        // The note starts within 20 ms of the emulated moment of its gate write.
        double gate = gates[i] / CYCLES_PER_SAMPLE;
        size_t onset = wav_onset(r.samples, size_t(gate - 2 * FRAME_SAMPLES));
        EXPECT_NEAR(double(onset), gate, RATE * 0.020) << notes[i].wave;
        // Held for 20 frames: its fundamental over the middle of them.
        size_t from = size_t(gate + 2 * FRAME_SAMPLES), to = size_t(gate + 18 * FRAME_SAMPLES);
        ASSERT_LT(to, r.samples.size());
        double f = wav_fundamental(r.samples, from, to, RATE);
        EXPECT_NEAR(f / notes[i].hz, 1.0, 0.02) << notes[i].wave << ": " << f << " Hz for " << notes[i].hz;
        // Released after 20 frames: silence a little later, but for the 12 Hz tone.
        size_t quiet = size_t(gate + 21 * FRAME_SAMPLES);
        EXPECT_LT(wav_largest_step(r.samples, quiet, quiet + size_t(3 * FRAME_SAMPLES)), 100) << notes[i].wave;
    }
    // The file holds the emulated time: 5 frames of silence, three times 25 frames of
    // notes (each frame of the player a little short of a whole one), up to the end.
    EXPECT_NEAR(double(r.samples.size()) / FRAME_SAMPLES, 80 * 0.98, 1.5);
}

TEST(FmProgram, MonitorSilencesTheNoteUntilItIsKeyedAgain)
{
    ProcessOptions options;
    options.input = "pc e002\nc\n";
    Recording r = record("fm_monitor", {}, options);
    ASSERT_TRUE(recorded_to_the_end(r, WAV_FM));
    EXPECT_NE(r.run.out.find("Illegal emulator trap 9 at $E000"), std::string::npos) << r.run.out;
    const std::vector<int16_t>& s = r.samples;
    // The monitor takes no emulated time: it comes up after about 10 frames of the note.
    size_t onset = wav_onset(s, 0);
    ASSERT_LT(onset, s.size());
    size_t monitor = onset + size_t(10 * 0.98 * FRAME_SAMPLES);
    EXPECT_GT(wav_largest_step(s, monitor - size_t(2 * FRAME_SAMPLES), monitor - 200), 1000) << "the note";
    // From then on silent, but for the 12 Hz tone, for the 10 frames until the frequency
    // write keys it again.
    size_t again = wav_onset(s, monitor + 500);
    EXPECT_LT(wav_largest_step(s, monitor + 500, again), 100);
    EXPECT_NEAR(double(again - monitor), 10 * 0.98 * FRAME_SAMPLES, FRAME_SAMPLES);
    EXPECT_GT(wav_largest_step(s, again, again + size_t(FRAME_SAMPLES)), 1000) << "keyed again";
}

// Scan codes for the headless console: a key that does nothing, pressed and released,
// for each frame to wait; then the key.
std::string after_frames(int count, const std::string& key)
{
    std::string s;
    for (int i = 0; i < count; i++) s += "\x55\xD5";
    return s + key;
}

TEST(FmProgram, SoundKeyAndPauseKeySilenceTheChip)
{
    const std::string F11 = "\x57\xD7", PAUSE = "\xE1\x1D\x45\xE1\x9D\xC5";
    struct Case {
        const char* name;
        std::string key;
        bool later_notes_sound;  // pause: the next note sounds; sound off: nothing more
    };
    const Case cases[] = {{"F11", F11, false}, {"Pause", PAUSE, true}};
    for (const Case& c : cases) {
        // The first note starts after 5 frames and is held for 20; the key comes in the
        // middle of it.
        TempDir keys;
        keys.write("keys", after_frames(12, c.key));
        ProcessOptions options;
        options.env = {"ZUVCONSOLEKEYS=" + keys.file("keys")};
        options.input = "\n";
        Recording r = record("fm_notes", {}, options);
        ASSERT_TRUE(recorded_to_the_end(r, WAV_FM)) << c.name;
        const std::vector<int16_t>& s = r.samples;
        ASSERT_GT(s.size(), size_t(70 * FRAME_SAMPLES));
        EXPECT_GT(wav_largest_step(s, size_t(7 * FRAME_SAMPLES), size_t(11 * FRAME_SAMPLES)), 1000)
            << c.name << ": the note before the key";
        // After it, silence: the chip's own for the rest of the note.
        EXPECT_LT(wav_largest_step(s, size_t(20 * FRAME_SAMPLES), size_t(24 * FRAME_SAMPLES)), 100) << c.name;
        int later = wav_largest_step(s, size_t(32 * FRAME_SAMPLES), size_t(44 * FRAME_SAMPLES));
        if (c.later_notes_sound) {
            EXPECT_GT(later, 1000) << c.name << ": the next note";
        } else {
            EXPECT_LE(wav_largest_step(s, size_t(20 * FRAME_SAMPLES), s.size()), 4) << c.name << ": sound off";
        }
    }
}

TEST(FmProgram, RecordingIsCompleteAfterEveryWayOut)
{
    struct Case {
        const char* name;
        std::string rom, input;
        int signal_number;  // sent after a while
        int status, signal;
        size_t least_bytes;  // of samples recorded at least
    };
    const Case cases[] = {
        {"the program's end", "fm_notes", "", 0, 0, 0, 100000},
        {"the monitor's X", "fm_monitor", "X\n", 0, 0, 0, 10000},
        {"an interrupt", "sid_forever", "", SIGINT, SIGINT, 0, 2},
        {"a terminate signal", "sid_forever", "", SIGTERM, SIGTERM, 0, 2},
        {"a hang-up", "sid_forever", "", SIGHUP, SIGHUP, 0, 2},
        {"a fatal opcode and the monitor's end of input", "sid_crash", "", 0, 4, 0, 4 * 1800},
    };
    for (const Case& c : cases) {
        ProcessOptions options;
        options.input = c.input;
        if (c.signal_number) {
            // Late enough that even a slow start on a loaded machine has begun the
            // recording: the signal must find a file to complete.
            options.signal_after_ms = 2000;
            options.signal_number = c.signal_number;
        }
        Recording r = record(c.rom, {}, options);
        EXPECT_EQ(r.run.status, c.status) << c.name << "\n" << r.run.out << r.run.err;
        EXPECT_EQ(r.run.signal, c.signal) << c.name;
        ASSERT_TRUE(r.recorded) << c.name;
        EXPECT_TRUE(wav_header_is_complete(r.wav, WAV_FM)) << c.name;
        EXPECT_GE(r.wav.data_size, c.least_bytes) << c.name;
    }
}

TEST(FmProgram, WithoutAudioDeviceNoChipAndNoSound)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {"ZUVDSP=" + dir.file("missing/out.wav")};
    ProcessResult run = run_process({build_path("zuv"), "-i", test_rom("fm_notes")}, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "Can't open audio device `" + dir.file("missing/out.wav") + "'\nNo opl2 or opl3 present!\n");
    EXPECT_EQ(run.err, "");
}

TEST(FmProgram, QuitOptionOpensNothing)
{
    Recording r = record("fm_notes", {"-q"});
    EXPECT_EQ(r.run.status, 0) << r.run.out << r.run.err;
    EXPECT_EQ(r.run.out + r.run.err, "");
    EXPECT_FALSE(r.recorded);
}

}  // namespace
