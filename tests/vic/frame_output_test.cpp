// The common end-of-frame work: status message, border colour, per-frame tasks,
// drive indicator, frame skipping, window updates, pacing and the cycle rebase.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"
#include "vic_fixture.h"

namespace {

class FrameOutput : public ::testing::Test {
protected:
    void SetUp() override { vic_machine_init(); }
    // These globals outlive a test, so each one a test sets is put back for the next.
    void TearDown() override
    {
        EmulateRatio = 1;
        UpdateRatio = 1;
        SyncSpeed = 0;
    }
};

TEST_F(FrameOutput, StatusMessageIsErasedAtItsLastFrame)
{
    show_status_message("1/2 emulate", 100);
    for (int frame = 1; frame <= 103; frame++) end_of_frame();
    ASSERT_EQ(Rec.texts.size(), 100u);
    for (int i = 0; i < 99; i++) EXPECT_EQ(Rec.texts[i], "1/2 emulate");
    // A message lasting 100 frames shows for 99, is overwritten with 11 spaces on the 100th, and
    // the last three frame ends draw nothing.
    EXPECT_EQ(Rec.texts[99], std::string(11, ' '));
}

TEST_F(FrameOutput, StatusMessageKeepsFortyCharacters)
{
    show_status_message(std::string(60, 'A').c_str(), 2);
    end_of_frame();
    ASSERT_EQ(Rec.texts.size(), 1u);
    EXPECT_EQ(Rec.texts[0], std::string(40, 'A'));
    // A new message replaces the old one.
    show_status_message("5 fetch", 1);
    end_of_frame();
    end_of_frame();
    ASSERT_EQ(Rec.texts.size(), 2u);
    // A one-frame message is erased at its only frame end (7 spaces), and the second end draws
    // nothing.
    EXPECT_EQ(Rec.texts[1], "       ");
}

TEST_F(FrameOutput, BorderColourPassedOnlyWhenChanged)
{
    mem_write(0xD020, 3);
    // -1 matches no colour, so the next frame end passes the border on.
    LastBorderSent = -1;
    end_of_frame();
    end_of_frame();
    // Only the low four bits count: $1B & $0F = 11.
    mem_write(0xD020, 0x1B);  // colour 11
    end_of_frame();
    end_of_frame();
    EXPECT_EQ(Rec.border_colours, (std::vector<int>{3, 11}));
    LastBorderSent = -1;  // forced again
    end_of_frame();
    EXPECT_EQ(Rec.border_colours, (std::vector<int>{3, 11, 11}));
}

int RetraceCalls;
void counting_hook() { RetraceCalls++; }

TEST_F(FrameOutput, PerFrameTasksRunOnSkippedFramesToo)
{
    void (*saved)() = RetraceHook;
    RetraceHook = counting_hook;
    RetraceCalls = 0;
    // Only every third frame is drawn, yet the hook and the frame input still run on all 9.
    EmulateRatio = 3;
    for (int i = 0; i < 9; i++) end_of_frame();
    RetraceHook = saved;
    EXPECT_EQ(RetraceCalls, 9);
    EXPECT_EQ(Rec.frame_inputs, 9);
}

TEST_F(FrameOutput, DriveIndicatorBlinksFiftyOnFiftyOff)
{
    led_blink();
    for (int i = 0; i < 200; i++) end_of_frame();
    ASSERT_EQ(Rec.leds.size(), 200u);
    for (int i = 0; i < 200; i++) {
        // Frame i + 1: lit for 1-49, dark for 50-99, lit for 100-149 ...
        bool lit = ((i + 1) / 50) % 2 == 0;
        EXPECT_EQ(Rec.leds[i], lit) << "frame " << i + 1;
    }
    led_off();
    end_of_frame();
    end_of_frame();
    // After led_off, only the first frame end draws the indicator.
    ASSERT_EQ(Rec.leds.size(), 201u);  // drawn dark once, then left alone
    EXPECT_FALSE(Rec.leds.back());
    led_on();
    end_of_frame();
    end_of_frame();
    ASSERT_EQ(Rec.leds.size(), 202u);
    EXPECT_TRUE(Rec.leds.back());
}

struct SkipCase {
    int emulate, update;
    // From the counters' reset state (the first frame end after a reset draws).
    const char* drawn;    // per frame end: does the next frame get drawn
    const char* updated;  // per frame end: was the window updated
};

TEST_F(FrameOutput, FrameSkippingAndUpdates)
{
    const SkipCase cases[] = {
        {1, 1, "111111", "111111"},
        {2, 1, "101010", "101010"},
        {1, 3, "111111", "100100"},
        {2, 2, "10101010", "10001000"},
        {0, 1, "1111", "1111"},  // a ratio below 1 draws every frame
    };
    for (const SkipCase& c : cases) {
        // Resets the skip and update counters, so each row starts from the reset state.
        vic_machine_init();
        EmulateRatio = c.emulate;
        UpdateRatio = c.update;
        std::string drawn, updated;
        for (size_t i = 0; i < strlen(c.drawn); i++) {
            int before = Rec.updates;
            drawn += end_of_frame() ? '1' : '0';
            updated += Rec.updates > before ? '1' : '0';
        }
        EXPECT_EQ(drawn, c.drawn) << c.emulate << "/" << c.update;
        EXPECT_EQ(updated, c.updated) << c.emulate << "/" << c.update;
    }
}

TEST_F(FrameOutput, CycleRebaseKeepsDistances)
{
    run_until_line(100);
    mem_write(0xD012, 200);
    uint32_t to_line = Vic.line_action_cycle - Cpu.cycles;
    uint32_t to_irq = Vic.irq_action_cycle - Cpu.cycles;
    // The clock is moved high while the distances are kept, and scheduler_recompute makes the
    // scheduler agree with the new cycle counts.
    Cpu.cycles = 0x10000005;
    Vic.line_action_cycle = Cpu.cycles + to_line;
    Vic.irq_action_cycle = Cpu.cycles + to_irq;
    scheduler_recompute();
    end_of_frame();
    // $10000005 - $FFFFF = $0FF00006; the event cycles must move by the same amount.
    EXPECT_EQ(Cpu.cycles, 0x10000005u - 0xFFFFFu);
    EXPECT_EQ(Vic.line_action_cycle - Cpu.cycles, to_line);
    EXPECT_EQ(Vic.irq_action_cycle - Cpu.cycles, to_irq);
}

TEST_F(FrameOutput, ResetErasesAShownMessage)
{
    show_status_message("SOUND OFF", 50);
    end_of_frame();
    // A reset clears the message, so the next frame end erases it with 9 spaces and the one after
    // draws nothing.
    machine_reset();
    end_of_frame();
    end_of_frame();
    ASSERT_EQ(Rec.texts.size(), 2u);
    EXPECT_EQ(Rec.texts[1], std::string(9, ' '));
}

TEST_F(FrameOutput, Report)
{
    EmulateRatio = 2;
    UpdateRatio = 3;
    SyncSpeed = 100;
    testing::internal::CaptureStdout();
    frame_output_report();
    // Updates reports EmulateRatio and Refreshes reports UpdateRatio.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Updates: 2\tRefreshes: 3\tSyncSpeed: 100\n");
}

}  // namespace
