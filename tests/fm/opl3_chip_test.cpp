// The OPL3 stand-in in this process: its status port and timers, the writes of both
// banks played by the chip emulation, the stream in emulated time, and the FM output
// on it recording into a WAV file.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/hotkeys.h"
#include "chips/sid/fm/sid_fm.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "core/cpu.h"
#include "fm_machine.h"
#include "host/opl/opl3_chip.h"
#include "host/ports.h"
#include "test_support.h"
#include "wav_analysis.h"
#include "wav_reader.h"

namespace {

constexpr double CYCLES_PER_SAMPLE = 985248.0 / 49716.0;

const FmChipHost StandInHost = {
    .frame_end = opl3_clock_frame,
    .clock_restart = opl3_clock_restart,
    .clock_rebase = opl3_clock_rebase,
    .clock_jump = opl3_clock_jump,
    .close = opl3_close,
};

class Opl3StandIn : public FmMachine {
protected:
    void SetUp() override
    {
        FmMachine::SetUp();
        setenv("ZUVDSP", dir_.file("out.wav").c_str(), 1);
        opl3_serve(&Cpu.cycles);
        FmHost = &StandInHost;
    }
    void TearDown() override
    {
        opl3_close();
        unsetenv("ZUVDSP");
        FmMachine::TearDown();
    }
    // The FM output's set-up on the stand-in; what it printed.
    std::string open_output()
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Sound->open();
        std::string out = testing::internal::GetCapturedStdout();
        return out + testing::internal::GetCapturedStderr();
    }
    WavFile recording()
    {
        opl3_close();
        return read_wav(dir_.file("out.wav"));
    }
    static void write_register(int bank, uint8_t reg, uint8_t value)
    {
        port_out(bank == 2 ? 0x38A : 0x388, reg);
        port_out(bank == 2 ? 0x38B : 0x389, value);
    }
    static uint8_t status() { return port_in(0x388); }
    // Keys on a square-wave channel of one bank at about `hz`, carrier at full level.
    static void key_square(int bank, int channel, int hz)
    {
        int slot = channel % 3 + channel / 3 * 8;
        write_register(bank, uint8_t(0xC0 + channel), 0x31);
        write_register(bank, uint8_t(0x20 + slot + 3), 0x21);
        write_register(bank, uint8_t(0x40 + slot), 0x3F);
        write_register(bank, uint8_t(0x40 + slot + 3), 0x00);
        write_register(bank, uint8_t(0x60 + slot + 3), 0xF0);
        write_register(bank, uint8_t(0x80 + slot + 3), 0x0F);
        write_register(bank, uint8_t(0xE0 + slot + 3), 6);
        int block = 5, fnum = (hz << 15) / 49716;
        write_register(bank, uint8_t(0xA0 + channel), uint8_t(fnum));
        write_register(bank, uint8_t(0xB0 + channel), uint8_t(0x20 | block << 2 | fnum >> 8));
    }
    TempDir dir_;
};

TEST_F(Opl3StandIn, DetectedAsAnOpl3)
{
    EXPECT_EQ(open_output(), "");
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(OplIsOpl3, 1);
    EXPECT_TRUE(opl3_playing());
    WavFile w = recording();
    EXPECT_TRUE(wav_header_is_complete(w, WAV_FM));
}

TEST_F(Opl3StandIn, TimersSetTheirFlagsAfterTheirPeriodsOfBusTime)
{
    // Each access takes 0.7 µs of bus time; timer 1 counts every 80 µs, timer 2 every 320.
    auto reads_until_flag = [](int most) {
        for (int n = 1; n <= most; n++)
            if (status() & 0xE0) return n;
        return 0;
    };
    write_register(1, 0x04, 0x60);
    write_register(1, 0x04, 0x80);
    EXPECT_EQ(status(), 0x00) << "no flag, and 0 in the low bits: an OPL3";
    EXPECT_EQ(port_in(0x389), 0xFF);
    write_register(1, 0x02, 0xFF);
    write_register(1, 0x04, 0x21);
    EXPECT_NEAR(reads_until_flag(1000), 80 / 0.7, 2);
    EXPECT_EQ(status(), 0xC0);
    // The reset clears the flags; the running timer raises them again a tick later.
    write_register(1, 0x04, 0x80);
    EXPECT_EQ(status(), 0x00);
    EXPECT_GT(reads_until_flag(1000), 0);
    // Two ticks from overflow: twice as long.
    write_register(1, 0x04, 0x60);
    write_register(1, 0x04, 0x80);
    write_register(1, 0x02, 0xFE);
    write_register(1, 0x04, 0x21);
    EXPECT_NEAR(reads_until_flag(1000), 160 / 0.7, 2);
    // Masked, timer 1 overflows without a flag.
    write_register(1, 0x04, 0x80);
    write_register(1, 0x04, 0x61);
    EXPECT_EQ(reads_until_flag(2000), 0);
    // Timer 2: bit 5, after 320 µs.
    write_register(1, 0x04, 0x80);
    write_register(1, 0x03, 0xFF);
    write_register(1, 0x04, 0x42);
    EXPECT_NEAR(reads_until_flag(2000), 320 / 0.7, 2);
    EXPECT_EQ(status(), 0xA0);
    // Stopped timers raise nothing more.
    write_register(1, 0x04, 0x60);
    write_register(1, 0x04, 0x80);
    EXPECT_EQ(reads_until_flag(2000), 0);
}

TEST_F(Opl3StandIn, WithoutADeviceThePortsStayEmpty)
{
    setenv("ZUVDSP", "/nonexistent-zuv-dir/out.wav", 1);
    EXPECT_EQ(open_output(), "Can't open audio device `/nonexistent-zuv-dir/out.wav'\nNo opl2 or opl3 present!\n");
    EXPECT_EQ(SidOff, 3);
    EXPECT_FALSE(opl3_playing());
    EXPECT_EQ(status(), 0xFF);
    // The emulation runs on without sound.
    run_stores({{24, 0x0F}, {0, 0xD6}, {1, 0x1C}, {4, 0x21}});
    Sound->close();
    EXPECT_EQ(SidOff, 3);
}

TEST_F(Opl3StandIn, QuitOptionOpensNoDevice)
{
    SidOff = 3;
    EXPECT_EQ(open_output(), "");
    run_stores({{24, 0x0F}, {4, 0x21}});
    Sound->close();
    EXPECT_FALSE(opl3_playing());
    EXPECT_EQ(read_file(dir_.file("out.wav")), "") << "no recording";
}

TEST_F(Opl3StandIn, Bank2WritesReachTheSecondBank)
{
    // OPL3 mode, then channel 0 of bank 1 at 400 Hz and channel 0 of bank 2 at 1000 Hz:
    // both sound, so the second bank's writes did not land on the first bank's channel.
    // Keyed off, the bank 2 channel is silent: its key-off went to the second bank too.
    for (bool second_keyed_off : {false, true}) {
        TempDir dir;
        setenv("ZUVDSP", dir.file("out.wav").c_str(), 1);
        opl3_serve(&Cpu.cycles);
        write_register(2, 0x05, 1);
        key_square(1, 0, 400);
        key_square(2, 0, 1000);
        if (second_keyed_off) write_register(2, 0xB0, 0x00);
        Cpu.cycles += 985248 / 2;
        opl3_clock_frame();
        opl3_close();
        std::vector<int16_t> s = read_wav(dir.file("out.wav")).pcm16();
        ASSERT_GE(s.size(), 24000u);
        // A square wave of full level has a fundamental of about 4 / π × 4000.
        EXPECT_GT(wav_tone_level(s, 2000, 24000, 49716, 399), 4000);
        if (second_keyed_off) {
            EXPECT_LT(wav_tone_level(s, 2000, 24000, 49716, 1000), 50);
        } else {
            EXPECT_GT(wav_tone_level(s, 2000, 24000, 49716, 1000), 4000);
        }
    }
}

TEST_F(Opl3StandIn, WritesSoundAtTheirEmulatedMomentAndTheFileHoldsTheEmulatedTime)
{
    write_register(2, 0x05, 1);
    // Nothing for a while, then a note keyed at cycle 300000, keyed off at 600000; the
    // machine goes on to cycle 800000.
    Cpu.cycles = 300000;
    opl3_clock_frame();
    key_square(1, 0, 1000);
    Cpu.cycles = 600000;
    write_register(1, 0xB0, 0x00);
    Cpu.cycles = 800000;
    opl3_clock_frame();
    WavFile w = recording();
    ASSERT_TRUE(wav_header_is_complete(w, WAV_FM));
    std::vector<int16_t> s = w.pcm16();
    // Sample n plays cycle n × 985248 / 49716: the file ends where the machine stood.
    EXPECT_EQ(s.size(), size_t(std::ceil(800000 / CYCLES_PER_SAMPLE)));
    EXPECT_EQ(wav_largest_step(s, 0, size_t(300000 / CYCLES_PER_SAMPLE)), 0) << "silence before the note";
    size_t on = wav_onset(s, 0);
    EXPECT_NEAR(double(on), 300000 / CYCLES_PER_SAMPLE, 4) << "within a few samples of its cycle";
    size_t quiet = size_t(600000 / CYCLES_PER_SAMPLE) + 49716 / 100;
    EXPECT_GT(wav_largest_step(s, size_t(500000 / CYCLES_PER_SAMPLE), size_t(590000 / CYCLES_PER_SAMPLE)), 1000);
    EXPECT_LT(wav_largest_step(s, quiet, s.size()), 200) << "released within 10 ms of the key-off";
}

TEST_F(Opl3StandIn, MachineResetAndCycleRebaseKeepTheStreamGoing)
{
    // The counter restarts at 0 at a reset, is lowered at a rebase and jumps up and
    // down at restores; emulated time runs on, and the file holds all of it from the
    // chip's first access on.
    write_register(1, 0x01, 0x20);
    Cpu.cycles = 400000;
    opl3_clock_frame();
    opl3_clock_restart();
    Cpu.cycles = 0;
    Cpu.cycles = 300000;
    opl3_clock_frame();
    Cpu.cycles -= 0x0FFFFF / 4;
    opl3_clock_rebase(0x0FFFFF / 4);
    Cpu.cycles += 100000;
    opl3_clock_frame();
    for (uint32_t restored : {0x0FFFFF00u, 1000u}) {
        uint32_t before = Cpu.cycles;
        Cpu.cycles = restored;
        opl3_clock_jump(before);
        Cpu.cycles += 50000;
        opl3_clock_frame();
    }
    EXPECT_EQ(recording().pcm16().size(), size_t(std::ceil(900000 / CYCLES_PER_SAMPLE)));
}

TEST_F(Opl3StandIn, CloseIsHarmlessTwiceAndWithoutAChip)
{
    opl3_close();
    EXPECT_FALSE(opl3_playing());
    write_register(1, 0x01, 0x20);
    EXPECT_TRUE(opl3_playing());
    opl3_close();
    opl3_close();
    EXPECT_FALSE(opl3_playing());
    EXPECT_TRUE(wav_header_is_complete(read_wav(dir_.file("out.wav")), WAV_FM));
    EXPECT_EQ(status(), 0xFF) << "a closed chip is gone";
}

TEST_F(Opl3StandIn, PlaysToADeviceFollowingTheMachine)
{
    // ALSA's null device takes the samples without a sound card. The machine runs
    // unpaced, far ahead of the device: the stream skips after it, and the run ends
    // without waiting for the sound.
    setenv("ZUVDSP", "null", 1);
    ASSERT_EQ(open_output(), "");
    EXPECT_TRUE(opl3_playing());
    run_rom("fm_notes");
    Sound->close();
    EXPECT_FALSE(opl3_playing());
    EXPECT_EQ(read_file(dir_.file("out.wav")), "");
}

// The sound hotkey on the emulation thread, in a frame's keyboard poll: everything
// that follows is silence.
int ToggleFrame = 0, FrameCount = 0;
void toggle_at_frame()
{
    if (++FrameCount == ToggleFrame) hotkey_sound_toggle();
}

TEST_F(Opl3StandIn, SilenceAfterTheSoundHotkey)
{
    ASSERT_EQ(open_output(), "");
    void (*saved)() = RetraceHook;
    FrameCount = 0;
    ToggleFrame = 15;  // during the first note, which starts after 5 frames
    RetraceHook = toggle_at_frame;
    run_rom("fm_notes");
    RetraceHook = saved;
    EXPECT_EQ(SidOff, 1);
    std::vector<int16_t> s = recording().pcm16();
    size_t toggle = size_t(15 * 19656 / CYCLES_PER_SAMPLE);
    ASSERT_GT(s.size(), toggle + 49716);
    EXPECT_GT(wav_largest_step(s, toggle - 4000, toggle), 1000) << "the note before";
    // The fastest release takes a few milliseconds; then nothing, not even the 12 Hz tone:
    // the chip's silence, a few units at most.
    EXPECT_LE(wav_largest_step(s, toggle + 49716 / 50, s.size()), 4);
}

}  // namespace
