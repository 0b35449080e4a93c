// The SID register model: what reads return, the forwarding of writes to the sound
// output, OSC3, ENV3, the active flags, the volume while sound is off and the report.
#include <string>
#include <vector>

#include "core/scheduler.h"
#include "sid_fixture.h"

namespace {

// A sound output that notes each call together with the byte still stored in the
// register the call is about.
struct BackendCall {
    std::string op;
    int voice;
    int value;
    int stored;
};
std::vector<BackendCall> Calls;

void note(const char* op, int voice, uint8_t value, int offset)
{
    Calls.push_back({op, voice, value, offset >= 0 ? SidRegisters[offset] : -1});
}

const SidBackend RecordingBackend = {
    .report_title = "Sid emulation for the test",
    .open = [] {},
    .close = [] {},
    .pause = [] {},
    .resume = [] {},
    .toggle = [] {},
    .end_of_frame = [] {},
    .write_frequency_low = [](int v, uint8_t b) { note("frequency_low", v, b, 7 * v); },
    .write_frequency_high = [](int v, uint8_t b) { note("frequency_high", v, b, 7 * v + 1); },
    .write_pulse_low = [](int v, uint8_t b) { note("pulse_low", v, b, 7 * v + 2); },
    .write_pulse_high = [](int v, uint8_t b) { note("pulse_high", v, b, 7 * v + 3); },
    .write_control = [](int v, uint8_t b) { note("control", v, b, 7 * v + 4); },
    .write_attack_decay = [](int v, uint8_t b) { note("attack_decay", v, b, 7 * v + 5); },
    .write_sustain_release = [](int v, uint8_t b) { note("sustain_release", v, b, 7 * v + 6); },
    .write_mode_volume = [](uint8_t b) { note("mode_volume", -1, b, 24); },
    .before_read = [] { note("before_read", -1, 0, -1); },
    .restored = [](uint32_t) { note("restored", -1, 0, -1); },
    .reset_clock = [] { note("reset_clock", -1, 0, -1); },
    .rebase = [](uint32_t amount) { note("rebase", -1, uint8_t(amount), -1); },
    .envelope_report = nullptr,
};

class SidRegisterModel : public SidMachine {
protected:
    void SetUp() override
    {
        SidMachine::SetUp();
        Calls.clear();
        Sound = &RecordingBackend;
    }
};

TEST_F(SidRegisterModel, ReadsOfEachRegisterKind)
{
    // Write-only registers read 0 whatever was written; the paddles read 255.
    for (uint16_t a = 0xD400; a <= 0xD418; a++) poke(a, 0x5A);
    struct Case {
        uint16_t address;
        int expected;
    };
    const Case cases[] = {
        {0xD400, 0}, {0xD404, 0},   {0xD40B, 0},   {0xD414, 0},   {0xD415, 0},   {0xD417, 0},
        {0xD418, 0}, {0xD419, 255}, {0xD41A, 255}, {0xD41D, 255}, {0xD41F, 255},  // unmapped I/O
        {0xD420, 0}, {0xD439, 255}, {0xD5F9, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(peek(c.address), c.expected) << std::hex << c.address;
    for (int i = 0; i <= 24; i++) EXPECT_EQ(SidRegisters[i], 0x5A) << i;
}

TEST_F(SidRegisterModel, ReadOnlyRegistersIgnoreWrites)
{
    uint8_t before[32];
    memcpy(before, SidRegisters, sizeof before);
    for (uint16_t a : {0xD419, 0xD41A, 0xD41B, 0xD41C}) poke(a, 0x77);
    EXPECT_EQ(memcmp(before, SidRegisters, sizeof before), 0);
    EXPECT_TRUE(Calls.empty());
    // OSC3 was not clocked by the write.
    EXPECT_EQ(Osc3Noise, 0x7FFFF8u);
}

TEST_F(SidRegisterModel, RegistersRepeatEveryThirtyTwoBytes)
{
    poke(0xD420, 0x12);  // frequency low of voice 0
    poke(0xD5F8, 0x34);  // mode/volume
    EXPECT_EQ(SidRegisters[0], 0x12);
    EXPECT_EQ(SidRegisters[24], 0x34);
    // $D5FB is OSC3: it clocks the same noise register.
    EXPECT_EQ(peek(0xD5FB), 254);
    EXPECT_EQ(peek(0xD41B), 254);
    EXPECT_EQ(peek(0xD43B), 252);
}

TEST_F(SidRegisterModel, MirrorOptionExtendsTheBlockToD7FF)
{
    MemoryMirrors = true;
    memory_build();
    poke(0xD7F8, 0x0F);
    EXPECT_EQ(SidRegisters[24], 0x0F);
    EXPECT_EQ(peek(0xD7FB), 254);
    MemoryMirrors = false;
    memory_build();
    poke(0xD7F8, 0x03);
    EXPECT_EQ(SidRegisters[24], 0x0F);
}

TEST_F(SidRegisterModel, EveryWriteReachesTheSoundOutputBeforeItIsStored)
{
    struct Case {
        uint16_t address;
        const char* op;
        int voice;
    };
    const Case cases[] = {
        {0xD400, "frequency_low", 0},  {0xD401, "frequency_high", 0}, {0xD402, "pulse_low", 0},
        {0xD403, "pulse_high", 0},     {0xD404, "control", 0},        {0xD405, "attack_decay", 0},
        {0xD406, "sustain_release", 0}, {0xD407, "frequency_low", 1}, {0xD40B, "control", 1},
        {0xD40D, "sustain_release", 1}, {0xD40E, "frequency_low", 2}, {0xD411, "pulse_high", 2},
        {0xD412, "control", 2},        {0xD413, "attack_decay", 2},   {0xD418, "mode_volume", -1},
    };
    for (const Case& c : cases) {
        int offset = c.address & 0x1F;
        SidRegisters[offset] = 0x11;
        Calls.clear();
        poke(c.address, 0x22);
        ASSERT_EQ(Calls.size(), 1u) << c.op;
        EXPECT_EQ(Calls[0].op, c.op);
        EXPECT_EQ(Calls[0].voice, c.voice) << c.op;
        EXPECT_EQ(Calls[0].value, 0x22) << c.op;
        EXPECT_EQ(Calls[0].stored, 0x11) << c.op << ": the old byte is still stored during the call";
        EXPECT_EQ(SidRegisters[offset], 0x22) << c.op;
    }
    // The filter registers are stored without a call.
    for (uint16_t a : {0xD415, 0xD416, 0xD417}) {
        Calls.clear();
        poke(a, 0x99);
        EXPECT_TRUE(Calls.empty());
        EXPECT_EQ(SidRegisters[a & 0x1F], 0x99);
    }
}

TEST_F(SidRegisterModel, Osc3AndEnv3BringTheOutputUpToDateFirst)
{
    peek(0xD41B);
    peek(0xD41C);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].op, "before_read");
    EXPECT_EQ(Calls[1].op, "before_read");
    Calls.clear();
    peek(0xD419);
    peek(0xD400);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(SidRegisterModel, Osc3SequenceFromProgramStartIgnoresVoice2)
{
    // Voice 2 playing noise at full frequency changes nothing.
    poke(0xD40E, 0xFF);
    poke(0xD40F, 0xFF);
    poke(0xD412, 0x81);
    const int expected[] = {254, 254, 252, 252};
    for (int e : expected) EXPECT_EQ(peek(0xD41B), e);
}

TEST_F(SidRegisterModel, Osc3IsATwentyThreeBitShiftRegister)
{
    // An independent model: the register as a list of bits, 23 wide; the feedback is
    // bit 22 XOR bit 17; the output taps bits 22, 20, 16, 13, 11, 7, 4, 2.
    std::vector<int> bits(23);
    for (int i = 0; i < 23; i++) bits[size_t(i)] = (0x7FFFF8 >> i) & 1;
    const int taps[8] = {22, 20, 16, 13, 11, 7, 4, 2};
    for (int step = 0; step < 5000; step++) {
        int expected = 0;
        for (int t : taps) expected = expected << 1 | bits[size_t(t)];
        ASSERT_EQ(peek(0xD41B), expected) << "read " << step;
        int feedback = bits[22] ^ bits[17];
        for (int i = 22; i > 0; i--) bits[size_t(i)] = bits[size_t(i - 1)];
        bits[0] = feedback;
    }
}

// ENV3 at moments after a gate-on at cycle 1000 (and optionally a gate-off).
struct EnvelopeCase {
    const char* name;
    uint8_t attack_decay, sustain_release;
    int gate_off_after;  // cycles after gate-on, or -1
    std::vector<std::pair<uint32_t, int>> reads;  // (cycles after gate-on, ENV3)
};

TEST_F(SidRegisterModel, Env3ThroughAttackDecaySustainAndRelease)
{
    const EnvelopeCase cases[] = {
        // Attack 0 (2000 cycles), sustain 15: a rise 0..255 that stays at 255.
        {"rise to full", 0x00, 0xF0, -1, {{0, 0}, {1000, 127}, {2000, 255}, {2001, 255}, {50000, 255}}},
        // Sustain 8 (136): the decay of 6000 cycles falls linearly from 255 to 136.
        {"decay to sustain 8", 0x00, 0x80, -1, {{1000, 127}, {3000, 236}, {5000, 196}, {7000, 156}, {8000, 136}, {8001, 136}}},
        // Attack 1 (8000 cycles), decay 1 (24000 cycles), sustain 0.
        {"slower rates", 0x11, 0x00, -1, {{4000, 127}, {8000, 255}, {20000, 128}, {32001, 0}}},
        // Release 0 (2000 cycles) after reaching sustain 8: from 136 down to 0.
        {"release", 0x00, 0x80, 20000, {{20000, 136}, {21000, 68}, {22000, 0}, {22001, 0}, {30000, 0}}},
        // A gate-off during the attack still releases from the sustain level.
        {"release during attack", 0x90, 0xA0, 100, {{100, 170}, {1100, 85}, {2101, 0}}},
    };
    for (const EnvelopeCase& c : cases) {
        sid_fresh_state();
        poke(0xD413, c.attack_decay);
        poke(0xD414, c.sustain_release);
        Cpu.cycles = 1000;
        poke(0xD412, 0x11);
        for (auto [after, expected] : c.reads) {
            if (c.gate_off_after >= 0 && after >= uint32_t(c.gate_off_after) && SidRegisters[18] & 1) {
                Cpu.cycles = 1000 + uint32_t(c.gate_off_after);
                poke(0xD412, 0x10);
            }
            Cpu.cycles = 1000 + after;
            EXPECT_EQ(peek(0xD41C), expected) << c.name << " at +" << after;
        }
    }
}

TEST_F(SidRegisterModel, Env3NeverBelowSustainWhileTheGateIsHeld)
{
    poke(0xD413, 0x00);
    poke(0xD414, 0x80);
    poke(0xD412, 0x11);
    int previous = 0;
    bool falling = false;
    for (uint32_t t = 0; t < 20000; t += 50) {
        Cpu.cycles = 1000 + t;
        int level = peek(0xD41C);
        EXPECT_GE(level, t > 2000 ? 136 : 0) << t;
        if (falling) {
            EXPECT_LE(level, previous) << t;
        }
        falling = falling || level == 255;
        previous = level;
    }
    // Read first only after 10000 cycles: the sustain level at once.
    sid_fresh_state();
    poke(0xD413, 0x00);
    poke(0xD414, 0x80);
    Cpu.cycles = 1000;
    poke(0xD412, 0x11);
    Cpu.cycles = 11000;
    EXPECT_EQ(peek(0xD41C), 136);
    EXPECT_EQ(SidVoices[2].phase, ENV_SUSTAIN);
}

TEST_F(SidRegisterModel, OnlyAGateEdgeRestartsTheEnvelope)
{
    Cpu.cycles = 5000;
    poke(0xD404, 0x21);
    EXPECT_EQ(SidVoices[0].phase, ENV_ATTACK);
    EXPECT_EQ(SidVoices[0].start, 5000u);
    Cpu.cycles = 9000;
    poke(0xD404, 0x21);  // the same byte again
    poke(0xD404, 0x41);  // another waveform, gate still on
    EXPECT_EQ(SidVoices[0].start, 5000u);
    Cpu.cycles = 9100;
    poke(0xD404, 0x40);
    EXPECT_EQ(SidVoices[0].phase, ENV_RELEASE);
    EXPECT_EQ(SidVoices[0].start, 9100u);
    Cpu.cycles = 9200;
    poke(0xD404, 0x41);
    EXPECT_EQ(SidVoices[0].phase, ENV_ATTACK);
    EXPECT_EQ(SidVoices[0].start, 9200u);
}

TEST_F(SidRegisterModel, ActiveFlags)
{
    struct Case {
        int voice;
        uint8_t control;
        uint8_t mode_volume;
        int active;
    };
    const Case cases[] = {
        {0, 0x00, 0x0F, 0}, {0, 0x01, 0x0F, 0}, {0, 0x10, 0x0F, 1}, {0, 0x80, 0x8F, 1}, {0, 0x18, 0x0F, 0},
        {1, 0x41, 0x8F, 1}, {1, 0x49, 0x0F, 0}, {2, 0x21, 0x0F, 1}, {2, 0x21, 0x8F, 0}, {2, 0x28, 0x0F, 0},
        {2, 0x06, 0x0F, 0},
    };
    for (const Case& c : cases) {
        sid_fresh_state();
        // Register 24 written before and after the control register.
        poke(0xD418, c.mode_volume);
        poke(uint16_t(0xD404 + 7 * c.voice), c.control);
        EXPECT_EQ(SidVoices[c.voice].active, c.active) << c.voice << " " << int(c.control) << " " << int(c.mode_volume);
        poke(0xD418, uint8_t(c.mode_volume ^ 0x80));
        poke(0xD418, c.mode_volume);
        EXPECT_EQ(SidVoices[c.voice].active, c.active) << c.voice << " " << int(c.control) << " after $D418";
    }
}

TEST_F(SidRegisterModel, VolumeWrittenWhileSoundIsOffIsLost)
{
    SidOff = 1;
    poke(0xD418, 0x1F);
    EXPECT_EQ(SidRegisters[24], 0x10);
    testing::internal::CaptureStdout();
    sid_report();
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Overall volume 0\n"), std::string::npos) << report;
    // Sound back on: the volume stays 0 until the program writes it again.
    SidOff = 0;
    EXPECT_EQ(SidRegisters[24], 0x10);
    poke(0xD418, 0x1F);
    EXPECT_EQ(SidRegisters[24], 0x1F);
    SidOff = 3;
    poke(0xD418, 0x8C);
    EXPECT_EQ(SidRegisters[24], 0x80);
}

TEST_F(SidRegisterModel, FrequencyInWholeHertz)
{
    struct Case {
        uint32_t value;
        int hz;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {0x1CD6, 433}, {0x1000, 240}, {0x8000, 3848 / 2}, {0xFFFF, 3848}};
    for (const Case& c : cases) EXPECT_EQ(sid_frequency_hz(c.value), c.hz) << c.value;
}

TEST_F(SidRegisterModel, ResetKeepsAnUnavailableDeviceOff)
{
    struct Case {
        int32_t before, after;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 2}}) {
        SidOff = c.before;
        poke(0xD400, 0x42);
        Calls.clear();
        sid_reset();
        EXPECT_EQ(SidOff, c.after);
        EXPECT_EQ(SidRegisters[0], 0x42);
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_EQ(Calls[0].op, "reset_clock");
    }
}

TEST_F(SidRegisterModel, RebaseLowersTheVoiceStartsWithTheCycleCounter)
{
    Cpu.cycles = REBASE_LIMIT + 100;
    poke(0xD404, 0x11);
    poke(0xD40B, 0x11);
    SidVoices[2].start = 500;  // a phase that began minutes ago
    SidVoices[2].phase = ENV_RELEASE;
    Calls.clear();
    scheduler_rebase();
    EXPECT_EQ(Cpu.cycles, REBASE_LIMIT + 100 - REBASE_AMOUNT);
    EXPECT_EQ(SidVoices[0].start, Cpu.cycles);
    EXPECT_EQ(SidVoices[1].start, Cpu.cycles);
    // It does not wrap into the future: its release is long over.
    EXPECT_EQ(SidVoices[2].start, 0u);
    EXPECT_EQ(sid_envelope_output(2), 0);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].op, "rebase");
}

TEST_F(SidRegisterModel, ReportText)
{
    // Voice 0: $1CD6, pulse width $800, PUL+GATE, A2 D9 S10 R15, gated at cycle 1000.
    const std::vector<std::pair<uint16_t, uint8_t>> writes = {
        {0xD400, 0xD6}, {0xD401, 0x1C}, {0xD402, 0x00}, {0xD403, 0xF8}, {0xD405, 0x29}, {0xD406, 0xAF},
        {0xD404, 0x41}, {0xD40B, 0xFE}, {0xD40E, 0xFF}, {0xD40F, 0xFF}, {0xD412, 0x20}, {0xD418, 0x8B},
    };
    Cpu.cycles = 1000;
    for (auto [a, v] : writes) poke(a, v);
    // 19000 cycles after the gate: past the attack of 16000 cycles, early in the decay.
    Cpu.cycles = 20000;
    testing::internal::CaptureStdout();
    sid_report();
    std::string text = testing::internal::GetCapturedStdout();
    // Voice 0 decays from 255 towards 170 over 750000 cycles: 3000 cycles in, still 255.
    // The cycle shown is the start before the report moves it to the decay's start.
    const std::string expected =
        "Sid emulation for the test SidOff: 0\n"
        "Overall volume 11\n"
        "Voice 0:\n"
        "Frequency: $1CD6=7382 = 433 Hz, Pulsewidth: $0800 = 2048 = 49 %\n"
        "Control: PUL GATE \n"
        "Attack 2=16ms Decay 9=750ms Sustain 10 Release 15=24s\n"
        "Emulation: Voice: YES Cycle: 1000 State: Decay\tEnvelope 255\n"
        "\n"
        "Voice 1:\n"
        "Frequency: $0000=0 = 0 Hz, Pulsewidth: $0000 = 0 = 0 %\n"
        "Control: NSE PUL SAW TRI TEST RING SYNC \n"
        "Attack 0=2ms Decay 0=6ms Sustain 0 Release 0=6ms\n"
        "Emulation: Voice: NO Cycle: 0 State: Off\tEnvelope 0\n"
        "\n"
        "Voice 2:\n"
        "Frequency: $FFFF=65535 = 3848 Hz, Pulsewidth: $0000 = 0 = 0 %\n"
        "Control: SAW \n"
        "Attack 0=2ms Decay 0=6ms Sustain 0 Release 0=6ms\n"
        "Emulation: Voice: NO Cycle: 0 State: Off\tEnvelope 0\n"
        "\n";
    EXPECT_EQ(text, expected);
    // The report advanced voice 0 into its decay; the state line said so before.
    EXPECT_EQ(SidVoices[0].phase, ENV_DECAY);
    EXPECT_EQ(SidVoices[0].start, 17000u);
}

TEST_F(SidRegisterModel, ReportJudgesThePhaseWithoutAdvancingIt)
{
    poke(0xD405, 0x00);
    poke(0xD406, 0xF0);
    Cpu.cycles = 1000;
    poke(0xD404, 0x11);
    struct Case {
        uint32_t now;
        const char* state;
    };
    // Attack 2000 cycles, decay 6000: Attack, then Decay, then Sustain (strictly after).
    for (Case c : {Case{2000, "Attack"}, Case{3000, "Attack"}, Case{3001, "Decay"}, Case{9000, "Decay"},
                   Case{9001, "Sustain"}}) {
        SidVoices[0].phase = ENV_ATTACK;
        SidVoices[0].start = 1000;
        Cpu.cycles = c.now;
        testing::internal::CaptureStdout();
        sid_report();
        std::string text = testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find(std::string("Cycle: 1000 State: ") + c.state + "\t"), std::string::npos)
            << c.now << "\n" << text;
    }
}

}  // namespace
