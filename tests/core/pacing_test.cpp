// Pacing on the monotonic clock: the due times of the paced points for the speeds and
// ratios, catching up after a late frame, starting over after a long gap, and the real
// programs paced in real time.
#include <gtest/gtest.h>

#include <chrono>

#include "chips/vic/frame_output.h"
#include "host/interval_timer.h"
#include "test_support.h"

namespace {

constexpr int64_t T0 = 1'000'000'000'000;  // an arbitrary start on the clock
constexpr int64_t MS = 1'000'000;

class PacingSchedules : public ::testing::Test {
protected:
    void TearDown() override { SyncSpeed = 0; }
    static void start_at(int64_t origin, int speed)
    {
        SyncSpeed = speed;
        Pacing = {origin, 0, speed};
    }
};

TEST_F(PacingSchedules, DueTimesFollowTheRealMachinesFrameAtTheSpeed)
{
    // A frame of the real machine is 19656 cycles of 985248 a second: 19.950307 ms.
    struct Case {
        int speed, frames;
        int64_t after;  // nanoseconds from the start to the due time
    };
    const Case cases[] = {
        {100, 1, 19'950'306},         {100, 2, 39'900'613},   {100, 3, 59'850'920},
        {50, 1, 39'900'613},          {200, 1, 9'975'153},    {200, 3, 29'925'460},
        {1000, 1, 1'995'030},         {1, 1, 1'995'030'692},  {100, 50, 997'515'346},
        {2'000'000'000, 1, 0},  // far beyond any use: no time at all
    };
    for (const Case& c : cases) {
        start_at(T0, c.speed);
        EXPECT_EQ(interval_timer_schedule(T0, c.frames, SyncSpeed) - T0, c.after) << c.speed << " " << c.frames;
    }
    // The fraction of a nanosecond is carried: 985248 frames at 100 % take 19656 s
    // exactly, 985248 frames at 50 % twice as long, one paced point at a time.
    for (int speed : {100, 50}) {
        start_at(T0, speed);
        int64_t due = T0;
        for (int frame = 0; frame < 985248; frame++) due = interval_timer_schedule(due, 1, SyncSpeed);
        EXPECT_EQ(due - T0, 19656LL * 1'000'000'000 * 100 / speed) << speed;
    }
}

TEST_F(PacingSchedules, LateFramesRunWithoutWaitingUntilBackOnSchedule)
{
    start_at(T0, 100);
    int64_t first = interval_timer_schedule(T0, 1, SyncSpeed);
    // A frame finished 200 ms late: nothing to wait for, and the schedule stays.
    int64_t now = first + 200 * MS;
    EXPECT_EQ(interval_timer_schedule(now, 1, SyncSpeed), first + 19'950'307);
    // Paced points up to the 11th are due by then and run without waiting; the 12th is
    // still to come.
    int behind = 1;
    for (int64_t due = first + 19'950'307; due <= now; due = interval_timer_schedule(now, 1, SyncSpeed)) behind++;
    EXPECT_EQ(behind, 11);
}

TEST_F(PacingSchedules, AGapLongerThanTheLimitStartsTheScheduleOver)
{
    struct Case {
        int64_t late;
        bool over;
    };
    for (Case c : {Case{PACING_RESET_LIMIT, false}, Case{PACING_RESET_LIMIT + 1, true}, Case{60'000 * MS, true}}) {
        start_at(T0, 100);
        int64_t due = interval_timer_schedule(T0, 1, SyncSpeed);
        int64_t now = due + 19'950'307 + c.late;
        int64_t next = interval_timer_schedule(now, 1, SyncSpeed);
        if (c.over) {
            // Given up: due now, and the next one period later.
            EXPECT_EQ(next, now) << c.late;
            EXPECT_EQ(interval_timer_schedule(now, 1, SyncSpeed), now + 19'950'306) << c.late;
        } else {
            EXPECT_EQ(next, due + 19'950'307) << c.late;
        }
    }
}

TEST_F(PacingSchedules, ANewSpeedStartsTheScheduleOver)
{
    start_at(T0, 100);
    interval_timer_schedule(T0, 1, SyncSpeed);
    SyncSpeed = 200;
    EXPECT_EQ(interval_timer_schedule(T0 + 5 * MS, 1, SyncSpeed), T0 + 5 * MS + 9'975'153);
}

TEST_F(PacingSchedules, RestartBeginsAtThePresent)
{
    SyncSpeed = 100;
    interval_timer_start(SyncSpeed);
    ASSERT_TRUE(interval_timer_running());
    int64_t before = interval_timer_now();
    interval_timer_restart();
    EXPECT_GE(Pacing.due, before);
    EXPECT_LE(Pacing.due, interval_timer_now());
    // Unpaced: nothing runs.
    SyncSpeed = 0;
    interval_timer_start(SyncSpeed);
    EXPECT_FALSE(interval_timer_running());
}

// Frame ends paced at 1000 %: every drawn frame in EmulateRatio, every UpdateRatio drawn
// frames, the emulation waits for the periods of the drawn frames. A loaded host can
// make it late, never early.
TEST_F(PacingSchedules, FrameEndsWaitForTheirDueTimes)
{
    struct Case {
        int emulate, update, frames, periods;
    };
    const Case cases[] = {{1, 1, 100, 100}, {2, 1, 100, 50}, {1, 3, 99, 99}};
    for (const Case& c : cases) {
        test_machine_init();
        EmulateRatio = c.emulate;
        UpdateRatio = c.update;
        SyncSpeed = 1000;
        interval_timer_start(SyncSpeed);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < c.frames; i++) end_of_frame();
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(elapsed, c.periods * 0.0019950) << c.emulate << "/" << c.update;
    }
    EmulateRatio = 1;
    UpdateRatio = 1;
}

// The console program paces too: 50 frames of a ROM at -v 100 last a second of the real
// machine, against milliseconds unpaced.
TEST_F(PacingSchedules, ConsoleProgramRunsInRealTime)
{
    auto timed = [](std::vector<std::string> options) {
        auto start = std::chrono::steady_clock::now();
        ProcessResult r = run_rom(test_rom("sid_frames"), options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // 50 frames from the reset to the end, give or take the first.
    EXPECT_GE(timed({"-v", "100"}), 48 * 0.019950);
    EXPECT_GE(timed({"-v", "200"}), 48 * 0.019950 / 2);
}

}  // namespace
