// The register stream of the FM output: what reaches the chip's ports when 6502
// programs on the real interpreter write the SID registers, recorded by a chip that
// answers the detection as an OPL3 or an OPL2.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/hotkeys.h"
#include "chips/sid/fm/sid_fm.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "fm_machine.h"

namespace {

using Stores = std::vector<std::pair<int, uint8_t>>;
using Texts = std::vector<std::string>;

// The set-up after the detection, from the chip reset to the 12 Hz channel of bank 2.
Texts setup_after_detection(bool opl3)
{
    Texts t = {"1:01=20", "1:04=00", "1:08=00", "1:BD=00"};
    if (opl3) t.insert(t.end(), {"2:05=01", "2:04=00"});
    for (int bank = 1; bank <= (opl3 ? 2 : 1); bank++) {
        for (int i = 0; i < 9; i++) {
            t.push_back(std::to_string(bank) + ":8" + std::to_string(i) + "=0F");
            t.push_back(std::to_string(bank) + ":B" + std::to_string(i) + "=00");
        }
    }
    t.insert(t.end(), {"1:C0=31", "1:C1=31", "1:C2=31", "1:23=21", "1:24=21", "1:25=21", "1:43=00", "1:44=00",
                       "1:45=00", "1:E3=00", "1:E4=00", "1:E5=00", "1:63=FF", "1:64=FF", "1:65=FF", "1:83=0F",
                       "1:84=0F", "1:85=0F"});
    t.insert(t.end(), {"2:C0=31", "2:20=21", "2:23=21", "2:40=3F", "2:43=3F", "2:E0=00", "2:E3=00", "2:60=FF",
                       "2:63=FF", "2:80=0F", "2:83=0F", "2:A0=FF", "2:B0=20"});
    return t;
}

const Texts Detection = {"1:04=60", "1:04=80", "1:02=FF", "1:04=21"};

std::string write_text(int bank, int reg, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%d:%02X=%02X", bank, reg, value);
    return text;
}

Texts silence(bool opl3)
{
    Texts t;
    for (int bank = 1; bank <= (opl3 ? 2 : 1); bank++) {
        for (int i = 0; i < 9; i++) {
            t.push_back(std::to_string(bank) + ":8" + std::to_string(i) + "=0F");
            t.push_back(std::to_string(bank) + ":B" + std::to_string(i) + "=00");
        }
    }
    return t;
}

class FmRegisters : public FmMachine {};

TEST_F(FmRegisters, Opl3SetUpAfterDetectionWithTheShortDelays)
{
    EXPECT_EQ(open(RecordedChip::Opl3), "");
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(OplIsOpl3, 1);
    Texts expected = Detection;
    Texts setup = setup_after_detection(true);
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(describe(Recorder.writes), expected);
    // The detection runs with the OPL2's delays (6 reads after the register number, 36
    // after the value); the status is read once after the reset and, after a delay of
    // 144 reads, once after timer 1 started. Every later write waits 2 and 2.
    const std::vector<OplRecord>& w = Recorder.writes;
    ASSERT_GT(w.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(w[i].reads_before, 6) << i;
    EXPECT_EQ(w[0].reads_after, 36);
    EXPECT_EQ(w[1].reads_after, 36 + 1);
    EXPECT_EQ(w[2].reads_after, 36);
    EXPECT_EQ(w[3].reads_after, 36 + 144 + 1);
    for (size_t i = 4; i < w.size(); i++) {
        EXPECT_EQ(w[i].reads_before, 2) << i;
        EXPECT_EQ(w[i].reads_after, 2) << i;
    }
}

TEST_F(FmRegisters, Opl2SetUpWritesBank2AlsoAndKeepsTheLongDelays)
{
    EXPECT_EQ(open(RecordedChip::Opl2), "");
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(OplIsOpl3, 0);
    Texts expected = Detection;
    Texts setup = setup_after_detection(false);
    expected.insert(expected.end(), setup.begin(), setup.end());
    EXPECT_EQ(describe(Recorder.writes), expected);
    for (size_t i = 4; i < Recorder.writes.size(); i++) {
        EXPECT_EQ(Recorder.writes[i].reads_before, 6) << i;
        EXPECT_EQ(Recorder.writes[i].reads_after, 36) << i;
    }
}

TEST_F(FmRegisters, NoChipLeavesTheRunWithoutSound)
{
    EXPECT_EQ(open(RecordedChip::None), "No opl2 or opl3 present!\n");
    EXPECT_EQ(SidOff, 3);
    // Nothing more goes to the ports: a chip put there now hears nothing.
    recorder_serve(RecordedChip::Opl3);
    run_stores({{24, 0x0F}, {1, 0x20}, {4, 0x21}});
    Sound->toggle();
    Sound->pause();
    Sound->resume();
    Sound->close();
    EXPECT_TRUE(Recorder.writes.empty());
    EXPECT_EQ(Recorder.status_reads, 0);
}

TEST_F(FmRegisters, QuitOptionTouchesNoPort)
{
    SidOff = 3;
    EXPECT_EQ(open(RecordedChip::Opl3), "");
    run_stores({{24, 0x0F}, {1, 0x20}, {4, 0x21}});
    Sound->close();
    EXPECT_EQ(SidOff, 3);
    EXPECT_TRUE(Recorder.writes.empty());
    EXPECT_EQ(Recorder.status_reads, 0);
}

TEST_F(FmRegisters, VolumeSetsEveryCarrierAndTheBank2Channel)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    const uint8_t levels[16] = {63, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (int volume = 0; volume < 16; volume++) {
        auto writes = run_stores({{24, uint8_t(volume)}});
        int l = levels[volume];
        EXPECT_EQ(describe(writes[0]), Texts({write_text(1, 0x43, l), write_text(1, 0x44, l), write_text(1, 0x45, l),
                                              write_text(2, 0x40, l), write_text(2, 0x43, l)}))
            << "volume " << volume;
    }
    // Bit 7 silences the third voice's carrier only.
    auto writes = run_stores({{24, 0x8F}});
    EXPECT_EQ(describe(writes[0]), Texts({"1:43=00", "1:44=00", "1:45=3F", "2:40=00", "2:43=00"}));
}

TEST_F(FmRegisters, EnvelopeNibblesThroughTheirTables)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    struct Case {
        int offset;       // SID register
        uint8_t value;
        std::string write;
    };
    const Case cases[] = {
        {6, 0x20, "1:83=6F"},   // sustain 2 → level 6, release 0 → rate 15
        {6, 0x30, "1:83=6F"},   // sustain 3 → level 6
        {6, 0x00, "1:83=FF"},   // sustain 0 → level 15
        {6, 0xFF, "1:83=01"},   // sustain 15 → level 0 (loudest), release 15 → rate 1
        {6, 0x12, "1:83=EE"},   // sustain 1 → 14, release 2 → 14
        {13, 0x45, "1:84=5B"},  // voice 1: sustain 4 → 5, release 5 → 11
        {20, 0xA7, "1:85=29"},  // voice 2: sustain 10 → 2, release 7 → 9
        {5, 0x00, "1:63=FF"},   // attack 0 → 15, decay 0 → 15
        {5, 0x1F, "1:63=F1"},   // attack 1 → 15, decay 15 → 1
        {5, 0xF3, "1:63=1D"},   // attack 15 → 1, decay 3 → 13
        {12, 0x82, "1:64=8E"},  // voice 1: attack 8 → 8, decay 2 → 14
        {19, 0x29, "1:65=E7"},  // voice 2: attack 2 → 14, decay 9 → 7
    };
    for (const Case& c : cases) {
        auto writes = run_stores({{c.offset, c.value}});
        EXPECT_EQ(describe(writes[0]), Texts({c.write})) << c.offset << " " << int(c.value);
    }
}

TEST_F(FmRegisters, FrequencySetsBlockAndFNumber)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    struct Case {
        uint16_t frequency;
        int block, fnum;
    };
    const Case cases[] = {
        {0x0000, 0, 1},     // 0 Hz: block 0, the smallest F-number
        {0x0100, 0, 316},   // 15 Hz
        {0x1CD6, 5, 285},   // 433 Hz
        {0x0AD0, 4, 213},   // 162 Hz
        {0x2000, 5, 317},   // 481 Hz: block 5 from 261 Hz up to 493 Hz
        {0x8000, 7, 317},   // 1924 Hz
        {0xFFFF, 7, 634},   // 3848 Hz: the top block
    };
    for (const Case& c : cases) {
        auto writes = run_stores({{0, uint8_t(c.frequency)}, {1, uint8_t(c.frequency >> 8)}});
        // Each byte alone sets the channel; the second gives the whole value.
        ASSERT_EQ(writes[1].size(), 2u);
        EXPECT_EQ(writes[1][0].reg, 0xA0);
        EXPECT_EQ(writes[1][1].reg, 0xB0);
        int fnum = writes[1][0].value | (writes[1][1].value & 3) << 8;
        int block = (writes[1][1].value >> 2) & 7;
        EXPECT_EQ(block, c.block) << std::hex << c.frequency;
        EXPECT_EQ(fnum, c.fnum) << std::hex << c.frequency;
        EXPECT_EQ(writes[1][1].value & 0x20, 0) << "no gate, no key";
    }
    // Across the range the chip plays the SID's frequency, F-number × 49716 / 2^(20 −
    // block), short of it by no more than the whole Hertz it is worked out in and the
    // F-number's step (at least 172 of them per octave).
    for (uint32_t f = 0x0400; f <= 0xFFFF; f += 0x0123) {
        auto writes = run_stores({{0, uint8_t(f)}, {1, uint8_t(f >> 8)}});
        int fnum = writes[1][0].value | (writes[1][1].value & 3) << 8;
        int block = (writes[1][1].value >> 2) & 7;
        double played = fnum * 49716.0 / double(1 << (20 - block));
        double wanted = f * 985248.0 / 16777216.0;
        EXPECT_LE(played, wanted) << std::hex << f;
        EXPECT_GE(played, (wanted - 1) * (1 - 1.0 / 172)) << std::hex << f;
    }
}

TEST_F(FmRegisters, GateAndFrequencyWritesKeyTheChannel)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    auto writes = run_stores({{7, 0xD6}, {8, 0x1C}, {11, 0x21}, {8, 0x1D}, {11, 0x20}, {7, 0x00}, {11, 0x21}});
    auto key = [](const std::vector<OplRecord>& group) {
        for (const OplRecord& w : group)
            if (w.bank == 1 && w.reg == 0xB1) return (w.value & 0x20) != 0;
        ADD_FAILURE() << "no key write";
        return false;
    };
    EXPECT_FALSE(key(writes[1])) << "frequency, gate off";
    EXPECT_TRUE(key(writes[2])) << "gate on";
    EXPECT_TRUE(key(writes[3])) << "frequency, gate on: keyed again";
    EXPECT_FALSE(key(writes[4])) << "gate off";
    EXPECT_FALSE(key(writes[5])) << "frequency, gate off";
    EXPECT_TRUE(key(writes[6])) << "gate on";
}

struct WaveCase {
    uint8_t control;
    Texts opl3, opl2;  // the writes before the frequency pair
};

const WaveCase WaveCases[] = {
    {0x81,
     {"1:43=00", "1:60=FF", "1:80=0F", "1:20=2B", "1:E0=00", "1:40=00", "1:C0=3E", "1:E3=01", "1:23=21"},
     {"1:43=00", "1:60=FF", "1:80=0F", "1:20=2B", "1:E0=00", "1:40=00", "1:C0=3E", "1:E3=01", "1:23=21"}},
    {0x41, {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=06", "1:23=21"},
     {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=01", "1:23=21"}},
    {0x21, {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=07", "1:23=21"},
     {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=03", "1:23=20"}},
    // The pulse sine at half the multiplier: its notes at their pitch.
    {0x11, {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=03", "1:23=20"},
     {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=03", "1:23=20"}},
    // Priority: noise before pulse before saw before triangle.
    {0xF1,
     {"1:43=00", "1:60=FF", "1:80=0F", "1:20=2B", "1:E0=00", "1:40=00", "1:C0=3E", "1:E3=01", "1:23=21"},
     {"1:43=00", "1:60=FF", "1:80=0F", "1:20=2B", "1:E0=00", "1:40=00", "1:C0=3E", "1:E3=01", "1:23=21"}},
    {0x71, {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=06", "1:23=21"},
     {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=01", "1:23=21"}},
    {0x31, {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=07", "1:23=21"},
     {"1:43=00", "1:40=3F", "1:C0=30", "1:E3=03", "1:23=20"}},
    // TEST, or no waveform: the carrier silent.
    {0x29, {"1:43=3F"}, {"1:43=3F"}},
    {0x01, {"1:43=3F"}, {"1:43=3F"}},
};

class FmWaveforms : public FmMachine, public ::testing::WithParamInterface<RecordedChip> {};

TEST_P(FmWaveforms, ChoiceByPriorityThenTheFrequencyWithTheKey)
{
    bool opl3 = GetParam() == RecordedChip::Opl3;
    ASSERT_EQ(open(GetParam()), "");
    for (const WaveCase& c : WaveCases) {
        auto writes = run_stores({{24, 0x0F}, {4, c.control}});
        Texts expected = opl3 ? c.opl3 : c.opl2;
        expected.insert(expected.end(), {"1:A0=01", "1:B0=20"});
        EXPECT_EQ(describe(writes[1]), expected) << std::hex << int(c.control);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, FmWaveforms, ::testing::Values(RecordedChip::Opl3, RecordedChip::Opl2),
                         [](const auto& info) { return info.param == RecordedChip::Opl3 ? "Opl3" : "Opl2"; });

TEST_F(FmRegisters, VoicesUseTheirOwnSlots)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    auto writes = run_stores({{24, 0x05}, {11, 0x21}, {18, 0x41}});
    EXPECT_EQ(describe(writes[1]),
              Texts({"1:44=0A", "1:41=3F", "1:C1=30", "1:E4=07", "1:24=21", "1:A1=01", "1:B1=20"}));
    EXPECT_EQ(describe(writes[2]),
              Texts({"1:45=0A", "1:42=3F", "1:C2=30", "1:E5=06", "1:25=21", "1:A2=01", "1:B2=20"}));
}

TEST_F(FmRegisters, Voice2OffKeepsItsLevelAndWaveformButNotItsFrequencyAndGate)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    auto writes = run_stores({{24, 0x8F}, {18, 0x21}, {14, 0x00}, {15, 0x20}, {18, 0x29}, {18, 0x20}});
    EXPECT_EQ(describe(writes[1]), Texts({"1:A2=01", "1:B2=20"})) << "gate on: no level, no waveform";
    EXPECT_EQ(describe(writes[3]), Texts({"1:A2=3D", "1:B2=35"})) << "frequency $2000 still reaches the chip";
    EXPECT_EQ(describe(writes[4]), Texts({"1:45=3F", "1:A2=3D", "1:B2=35"})) << "TEST still silences";
    EXPECT_EQ(describe(writes[5]), Texts({"1:A2=3D", "1:B2=15"})) << "gate off";
    // Voice 2 back: its control writes set level and waveform again.
    writes = run_stores({{24, 0x0F}, {18, 0x21}});
    EXPECT_EQ(describe(writes[1]),
              Texts({"1:45=00", "1:42=3F", "1:C2=30", "1:E5=07", "1:25=21", "1:A2=3D", "1:B2=35"}));
}

TEST_F(FmRegisters, VolumeWriteGivesATestSilencedCarrierItsLevelAgain)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    auto writes = run_stores({{24, 0x0F}, {4, 0x29}, {24, 0x0C}});
    EXPECT_EQ(values_of(writes[1], 1, 0x43), std::vector<uint8_t>({0x3F}));
    EXPECT_EQ(values_of(writes[2], 1, 0x43), std::vector<uint8_t>({3}));
}

TEST_F(FmRegisters, PulseWidthWritesReachNothing)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    auto writes = run_stores({{2, 0x00}, {3, 0x08}, {9, 0x55}, {17, 0x0F}, {21, 0x12}, {22, 0x34}, {23, 0xF7}});
    for (const auto& group : writes) EXPECT_TRUE(group.empty());
}

TEST_F(FmRegisters, SoundHotkeySilencesEveryChannelBothWays)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    run_stores({{24, 0x0F}, {0, 0xD6}, {1, 0x1C}, {4, 0x21}});
    size_t before = Recorder.writes.size();
    hotkey_sound_toggle();
    EXPECT_EQ(SidOff, 1);
    EXPECT_EQ(describe(std::vector<OplRecord>(Recorder.writes.begin() + long(before), Recorder.writes.end())),
              silence(true));
    // Off: the registers change, the chip hears nothing.
    before = Recorder.writes.size();
    auto writes = run_stores({{1, 0x1D}, {4, 0x20}, {4, 0x21}, {24, 0x0E}});
    for (const auto& group : writes) EXPECT_TRUE(group.empty());
    EXPECT_EQ(Recorder.writes.size(), before);
    EXPECT_EQ(SidRegisters[24], 0x00) << "a volume written while off is lost";
    // On again: silence once more; the held note comes back with its next frequency
    // write, at the frequency it has now.
    hotkey_sound_toggle();
    EXPECT_EQ(SidOff, 0);
    EXPECT_EQ(describe(std::vector<OplRecord>(Recorder.writes.begin() + long(before), Recorder.writes.end())),
              silence(true));
    writes = run_stores({{0, 0xD6}});
    EXPECT_EQ(describe(writes[0]), Texts({"1:A0=27", "1:B0=35"})) << "$1DD6: 448 Hz";
}

TEST_F(FmRegisters, SoundHotkeyDoesNothingWhenSoundIsUnavailable)
{
    SidOff = 3;
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    hotkey_sound_toggle();
    EXPECT_EQ(SidOff, 3);
    EXPECT_TRUE(Recorder.writes.empty());
}

TEST_F(FmRegisters, PauseSilencesAndResumeRestoresTheVolume)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    run_stores({{24, 0x89}, {4, 0x21}});
    size_t before = Recorder.writes.size();
    Sound->pause();
    EXPECT_EQ(describe(std::vector<OplRecord>(Recorder.writes.begin() + long(before), Recorder.writes.end())),
              silence(true));
    before = Recorder.writes.size();
    Sound->resume();
    EXPECT_EQ(describe(std::vector<OplRecord>(Recorder.writes.begin() + long(before), Recorder.writes.end())),
              Texts({"1:43=06", "1:44=06", "1:45=3F", "2:40=06", "2:43=06"}));
    // The close silences as well.
    before = Recorder.writes.size();
    Sound->close();
    EXPECT_EQ(describe(std::vector<OplRecord>(Recorder.writes.begin() + long(before), Recorder.writes.end())),
              silence(true));
}

TEST_F(FmRegisters, ARestoredMachineIsPlayedAnewFromItsRegisters)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    // The SID as a snapshot leaves it: volume 5, voice 1 a gated sawtooth note with
    // attack 2 and decay 3, voices 0 and 2 not gated.
    SidRegisters[7] = 0xD6;
    SidRegisters[8] = 0x1C;
    SidRegisters[11] = 0x21;
    SidRegisters[12] = 0x23;
    SidRegisters[24] = 0x05;
    size_t before = Recorder.writes.size();
    Sound->restored(Cpu.cycles);
    std::vector<OplRecord> writes(Recorder.writes.begin() + long(before), Recorder.writes.end());
    Texts texts = describe(writes);
    auto wrote = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(wrote(write_text(1, 0x64, FmAttackRates[2] << 4 | FmDecayRates[3]))) << "voice 1's envelope";
    EXPECT_TRUE(wrote("1:44=0A") && wrote("1:E4=07")) << "voice 1's level at volume 5 and its sawtooth";
    EXPECT_TRUE(wrote("2:40=0A")) << "the volume";
    // The key of each voice's channel follows its GATE.
    for (int voice = 0; voice < 3; voice++) {
        std::vector<uint8_t> keys = values_of(writes, 1, uint8_t(0xB0 + voice));
        ASSERT_FALSE(keys.empty()) << voice;
        EXPECT_EQ((keys.back() & 0x20) != 0, voice == 1) << voice;
    }
}

TEST_F(FmRegisters, PauseAndResumeWhileSwitchedOffWriteNothing)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    Sound->toggle();
    size_t before = Recorder.writes.size();
    Sound->pause();
    Sound->resume();
    EXPECT_EQ(Recorder.writes.size(), before);
}

// A 6502 program of the tests' SID player (tests/roms/fm_notes.s): every register write
// reaches the chip in the order the program makes it, at the cycle it makes it.
TEST_F(FmRegisters, ProgramNotesReachTheChipInOrder)
{
    ASSERT_EQ(open(RecordedChip::Opl3), "");
    size_t first = Recorder.writes.size();
    run_rom("fm_notes");
    std::vector<OplRecord> w(Recorder.writes.begin() + long(first), Recorder.writes.end());
    // Three notes keyed on and off on channel 0, in the program's frame rhythm.
    std::vector<uint32_t> on, off;
    bool keyed = false;
    for (const OplRecord& r : w) {
        if (r.bank != 1 || r.reg != 0xB0) continue;
        bool k = r.value & 0x20;
        if (k && !keyed) on.push_back(r.cycle);
        if (!k && keyed) off.push_back(r.cycle);
        keyed = k;
    }
    ASSERT_EQ(on.size(), 3u);
    ASSERT_EQ(off.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(double(off[size_t(i)] - on[size_t(i)]) / 19656, 20, 1) << "held for 20 frames";
        if (i > 0) {
            EXPECT_NEAR(double(on[size_t(i)] - off[size_t(i) - 1]) / 19656, 5, 1) << "5 frames apart";
        }
    }
    // Gate on and gate off each set the waveform.
    EXPECT_EQ(values_of(w, 1, 0xE3), std::vector<uint8_t>({7, 7, 3, 3, 6, 6})) << "saw, triangle, pulse";
}

}  // namespace
