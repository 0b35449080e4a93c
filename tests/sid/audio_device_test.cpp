// The audio device layer and the sampled output's device set-up, in-process: the WAV
// recorder, names that cannot be opened, a refused set-up request, and ALSA.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "chips/vic/frame_output.h"
#include "host/audio/audio_device.h"
#include "host/output_failure.h"
#include "sid_fixture.h"
#include "wav_reader.h"

namespace {

// Any stat success counts, whatever the file type; a stat error of any kind, not just a missing
// file, reads as absent.
bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class AudioDevice : public SidMachine {
protected:
    // Each test starts from the sampled backend as Sound with the cycle counter at zero, so the
    // frame arithmetic below starts from a known clock.
    void SetUp() override
    {
        SidMachine::SetUp();
        Sound = &DspSidBackend;
        Cpu.cycles = 0;
    }
    void TearDown() override
    {
        // Closing here and clearing ZUVDSP keeps one test's open device or chosen name from
        // reaching the next test's open.
        audio_device_close();
        unsetenv("ZUVDSP");
        SidMachine::TearDown();
    }

    struct OpenResult {
        std::string out, err;
    };
    // Both streams are captured around the open because failures are expected on different
    // streams: a name that cannot be opened reports on stdout, a refused set-up request on stderr.
    static OpenResult open_backend()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Sound->open();
        OpenResult r;
        r.out = testing::internal::GetCapturedStdout();
        r.err = testing::internal::GetCapturedStderr();
        return r;
    }
    // Each frame advances the cycle counter by 19656 before end_of_frame, which then makes the
    // samples due up to that cycle (439 or 440 at 22050 Hz).
    static void run_frames(int frames)
    {
        for (int i = 0; i < frames; i++) {
            Cpu.cycles += 19656;
            Sound->end_of_frame();
        }
    }
};

TEST_F(AudioDevice, RecordsTheSampleStreamIntoAWavFile)
{
    TempDir dir;
    setenv("ZUVDSP", dir.file("out.wav").c_str(), 1);
    OpenResult r = open_backend();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(SidOff, 0);
    EXPECT_EQ(audio_device_kind(), AudioKind::Wav);
    // Opened and set up, before any sample: a complete, empty recording.
    WavFile empty = read_wav(dir.file("out.wav"));
    EXPECT_TRUE(wav_header_is_complete(empty));
    EXPECT_EQ(empty.data_size, 0u);

    poke(0xD418, 0x08);
    run_frames(10);
    WavFile w = read_wav(dir.file("out.wav"));
    EXPECT_TRUE(wav_header_is_complete(w));
    // Worked: 10 × 19656 = 196560 cycles, × 22050 / 985248 ≈ 4399 samples, one byte each in 8-bit
    // mono, so the data size is within one byte of that.
    EXPECT_NEAR(double(w.data_size), 10 * 19656 * 22050.0 / 985248, 1);
    // With volume 8 and no voice sounding, every sample sits at the silence level 8 × 17 = 136.
    for (size_t i = 0; i < w.samples.size(); i++) ASSERT_EQ(w.samples[i], 136) << i;
    // The exit path leaves it complete as well.
    Sound->close();
    EXPECT_TRUE(wav_header_is_complete(read_wav(dir.file("out.wav"))));
}

// A recording whose writes fail (a file system that is full: "/dev/full" under a name
// ending in ".wav") says so once on standard error and on the status line, then takes
// the samples without trying again; the program's status becomes EXIT_OUTPUT_FAILED.
TEST_F(AudioDevice, RecordingThatCannotBeWrittenStopsWithOneReport)
{
    TempDir dir;
    // /dev/full opens, but every write to it fails with "No space left on device"; the ".wav" name
    // behind the symlink makes the layer choose the recorder.
    ASSERT_EQ(symlink("/dev/full", dir.file("full.wav").c_str()), 0);
    setenv("ZUVDSP", dir.file("full.wav").c_str(), 1);
    open_backend();
    ASSERT_EQ(audio_device_kind(), AudioKind::Wav);
    // Cleared first, so the check below can only see a message set by the failure.
    StatusMessage[0] = 0;
    testing::internal::CaptureStderr();
    run_frames(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't write the recording `" + dir.file("full.wav") + "': No space left on device; recording stopped\n");
    EXPECT_STREQ(StatusMessage, "Sound: recording failed");
    EXPECT_FALSE(audio_device_recording_news()) << "the status line had the news already";
    const uint8_t samples[4] = {};
    EXPECT_EQ(audio_device_write(samples, sizeof samples), 4) << "samples after the failure are taken";
    // After the failure a normal exit status of 0 becomes EXIT_OUTPUT_FAILED, while a signal
    // status such as SIGTERM is passed through unchanged.
    EXPECT_EQ(output_failure_status(0), EXIT_OUTPUT_FAILED);
    EXPECT_EQ(output_failure_status(SIGTERM), SIGTERM);
}

TEST_F(AudioDevice, SoundOffBeforeOpeningLeavesTheDeviceAlone)
{
    TempDir dir;
    setenv("ZUVDSP", dir.file("out.wav").c_str(), 1);
    // SidOff is already nonzero, so open must touch neither the value nor the file system.
    SidOff = 3;
    OpenResult r = open_backend();
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(SidOff, 3);
    EXPECT_FALSE(exists(dir.file("out.wav")));
}

TEST_F(AudioDevice, DeviceThatCannotBeOpened)
{
    // One name ends in ".wav" and so goes to the recorder, the other to a device path; both sit in
    // a directory that does not exist.
    for (const char* name : {"/nonexistent-zuv-dir/out.wav", "/nonexistent-zuv-dir/dsp"}) {
        // Reset each round, because the previous round's failure left SidOff at 3.
        SidOff = 0;
        setenv("ZUVDSP", name, 1);
        OpenResult r = open_backend();
        EXPECT_EQ(r.out, std::string("Can't open audio device `") + name + "'\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(SidOff, 3) << name;
        // The emulation runs on without sound: frame ends do nothing.
        poke(0xD418, 0x0F);
        run_frames(2);
        EXPECT_EQ(audio_device_kind(), AudioKind::None);
    }
}

TEST_F(AudioDevice, RefusedSetUpRequestClosesTheDevice)
{
    // /dev/null opens but knows none of the audio requests.
    setenv("ZUVDSP", "/dev/null", 1);
    OpenResult r = open_backend();
    EXPECT_EQ(r.out, "");
    // rfind with position 0 tests only whether stderr begins with "sid: ".
    EXPECT_EQ(r.err.rfind("sid: ", 0), 0u) << r.err;
    EXPECT_EQ(SidOff, 3);
    EXPECT_EQ(audio_device_kind(), AudioKind::None);
}

// An empty ZUVDSP and an unset one both fall back to /dev/dsp; any other value is used as the
// name.
TEST_F(AudioDevice, EmptyNameMeansTheDefaultDevice)
{
    setenv("ZUVDSP", "", 1);
    EXPECT_STREQ(audio_device_default_name(), "/dev/dsp");
    unsetenv("ZUVDSP");
    EXPECT_STREQ(audio_device_default_name(), "/dev/dsp");
    setenv("ZUVDSP", "x.wav", 1);
    EXPECT_STREQ(audio_device_default_name(), "x.wav");
}

TEST_F(AudioDevice, WithoutOssDeviceOrSoundCardAlsaFailsCleanly)
{
    // With either device present, the open might succeed, so the expected failure cannot be
    // checked.
    if (exists("/dev/dsp") || exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound device";
    OpenResult r = open_backend();
    EXPECT_EQ(r.out, "Can't open audio device `default'\n");
    EXPECT_EQ(r.err, "") << "ALSA's own complaints stay quiet";
    EXPECT_EQ(SidOff, 3);
    EXPECT_EQ(audio_device_kind(), AudioKind::None);
}

TEST_F(AudioDevice, AlsaDeviceTakesTheSetUpAndTheSamples)
{
    // ALSA's null device needs no sound card.
    setenv("ZUVDSP", "null", 1);
    OpenResult r = open_backend();
    ASSERT_EQ(r.out + r.err, "");
    ASSERT_EQ(SidOff, 0);
    EXPECT_EQ(audio_device_kind(), AudioKind::Alsa);
    int block = 0;
    // The block size comes back through the ALSA path and must fall between 1 and 1280 bytes.
    EXPECT_EQ(audio_device_ioctl(SNDCTL_DSP_GETBLKSIZE, &block), 0);
    EXPECT_GT(block, 0);
    EXPECT_LE(block, 1280);
    const uint8_t frame[440] = {};
    EXPECT_EQ(audio_device_write(frame, sizeof frame), long(sizeof frame));
}

TEST_F(AudioDevice, EmulatedRequestsAnswerLikeADriver)
{
    TempDir dir;
    // The device is opened directly, not through the backend, so no set-up requests reach it
    // except those in the table.
    ASSERT_TRUE(audio_device_open(dir.file("x.wav").c_str()));
    struct Case {
        unsigned long request;
        int argument;
        int result;
        int written_back;
    };
    // Each row gives the request, the argument passed in, the return value and the argument
    // written back. Fragment 0x50008 asks for 2^8-byte fragments, hence block size 256. Speed 10
    // is raised to 4000. An unknown request returns -1 and leaves its argument alone.
    const Case cases[] = {
        {SNDCTL_DSP_SETFMT, AFMT_U8, 0, AFMT_U8},
        {SNDCTL_DSP_SETFMT, 0x20, 0, AFMT_U8},  // 16-bit big-endian asked, 8-bit given
        {SNDCTL_DSP_SETFMT, AFMT_S16_LE, 0, AFMT_S16_LE},
        {SNDCTL_DSP_SETFMT, AFMT_U8, 0, AFMT_U8},
        {SNDCTL_DSP_STEREO, 0, 0, 0},
        {SNDCTL_DSP_SPEED, 22050, 0, 22050},
        {SNDCTL_DSP_SPEED, 10, 0, 4000},
        {SNDCTL_DSP_SPEED, 22050, 0, 22050},
        {SNDCTL_DSP_SETFRAGMENT, 0x50008, 0, 0x50008},
        {SNDCTL_DSP_GETBLKSIZE, 0, 0, 256},
        {0xC0045099ul, 7, -1, 7},  // a request the layer does not know
    };
    for (const Case& c : cases) {
        // A copy, because the request writes its answer back into the argument.
        int argument = c.argument;
        EXPECT_EQ(audio_device_ioctl(c.request, &argument), c.result) << std::hex << c.request;
        EXPECT_EQ(argument, c.written_back) << std::hex << c.request;
    }
    audio_device_close();
    EXPECT_TRUE(wav_header_is_complete(read_wav(dir.file("x.wav"))));
}

TEST_F(AudioDevice, SixteenBitRecordingCountsWholeSampleFrames)
{
    TempDir dir;
    ASSERT_TRUE(audio_device_open(dir.file("x.wav").c_str()));
    // These are 16-bit little-endian mono samples at 49716 Hz, and the header must carry that
    // rate.
    int format = AFMT_S16_LE, stereo = 0, rate = 49716;
    ASSERT_EQ(audio_device_ioctl(SNDCTL_DSP_SETFMT, &format), 0);
    ASSERT_EQ(audio_device_ioctl(SNDCTL_DSP_STEREO, &stereo), 0);
    ASSERT_EQ(audio_device_ioctl(SNDCTL_DSP_SPEED, &rate), 0);
    EXPECT_EQ(audio_device_rate(), 49716);
    const int16_t samples[3] = {-32768, 1, 32767};
    // The count returned is in bytes: 3 samples × 2 = 6.
    EXPECT_EQ(audio_device_write(reinterpret_cast<const uint8_t*>(samples), sizeof samples), 6);
    WavFile w = read_wav(dir.file("x.wav"));
    EXPECT_TRUE(wav_header_is_complete(w, WAV_FM));
    EXPECT_EQ(w.pcm16(), std::vector<int16_t>(samples, samples + 3));
    // Half a sample at the end of the file (a write cut short) is no sample: the finish
    // leaves the whole ones.
    {
        // Appending one stray byte makes the data 7 bytes. audio_device_finish must round it down
        // to the 6 bytes of whole 2-byte samples.
        std::ofstream tail(dir.file("x.wav"), std::ios::binary | std::ios::app);
        tail.put(0x55);
    }
    audio_device_finish();
    w = read_wav(dir.file("x.wav"));
    EXPECT_TRUE(wav_header_is_complete(w, WAV_FM));
    EXPECT_EQ(w.data_size, 6u);
    audio_device_close();
}

}  // namespace
