// How the OPL3 stand-in's stream follows emulated time: exactly, chunk after chunk, to
// a file; to a device, a paced machine modelled against a device that plays in real
// time, measuring how long each register write takes to be heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/opl/opl3_stream.h"

namespace {

constexpr int RATE = 49716;

TEST(OplStream, ExactChunksFollowEachOtherAndEndWhereTheMachineStands)
{
    OplStreamClock clock = opl_stream_start(true, RATE, 1000);
    // Nothing is played before the machine has passed it.
    EXPECT_EQ(opl_stream_next(clock, 1000, 4096).count, 0);
    // Less than the least chunk waits, unless the recording ends.
    EXPECT_EQ(opl_stream_next(clock, 1000 + 5000, 4096, 1024).count, 0);
    uint64_t published = 1000;
    uint64_t next_start = 1000;
    uint64_t samples = 0;
    for (uint64_t step : {300000u, 7u, 19656u, 1000000u, 3u, 123457u}) {
        published += step;
        for (;;) {
            OplSpan span = opl_stream_next(clock, published, 4096, 1);
            if (span.count == 0) break;
            EXPECT_EQ(span.start, next_start) << "no gap, no overlap";
            EXPECT_LT(opl_span_cycle(span, span.count - 1), published) << "every sample before the machine's time";
            next_start = span.end;
            samples += uint64_t(span.count);
        }
        // Sample n plays cycle 1000 + n × 985248 / 49716: all those before `published`.
        uint64_t due = 0;
        while (1000 + due * OPL_MACHINE_CLOCK / RATE < published) due++;
        EXPECT_EQ(samples, due) << published;
    }
}

TEST(OplStream, ExactSpansPlaceTheirSamplesOnTheSampleGrid)
{
    OplStreamClock clock = opl_stream_start(true, RATE, 0);
    OplSpan span = opl_stream_next(clock, 985248, 4096);
    ASSERT_EQ(span.count, 4096);
    for (int i = 0; i < span.count; i += 511)
        EXPECT_NEAR(double(opl_span_cycle(span, i)), i * 985248.0 / RATE, 2) << i;  // a tenth of a sample
    // A flush plays what is left, however little.
    OplStreamClock tail = opl_stream_start(true, RATE, 0);
    EXPECT_EQ(opl_stream_next(tail, 100, 4096, 1024, true).count, 6);
}

// A paced machine against a device that plays in real time. Times in seconds.
struct PacedRun {
    double tick = OPL_FRAME_CYCLES / double(OPL_MACHINE_CLOCK);  // the pacing: a frame's real time at -v 100
    double frame_work = 0.002;     // the machine emulates a frame in this long after its tick
    double jitter = 0;             // the tick comes up to this much late, varying
    double device_rate = RATE;     // the device's clock against the machine's
    int queue = 768;               // the device's queue, samples
    int chunk = 256;               // samples per player write
    double seconds = 20;
    double machine_speed = 1;      // emulated frames per tick
    double stall = 0;              // at 5 s the machine stops this long, then catches up
};

struct PacedResult {
    double worst_latency = 0;      // from the machine making a write to the device playing it
    double worst_late = 0;         // how much later than its emulated place in the stream
    int late_writes = 0;           // played before the machine had made them
    uint64_t worst_lag = 0;        // stream position behind the machine, cycles
};

PacedResult run_paced(const PacedRun& p)
{
    // One register write per frame, at a varying point of it.
    struct Write {
        uint64_t cycle;
        double made;   // real time the machine made it
        double heard = -1;
    };
    std::vector<Write> writes;
    std::vector<double> published_at;  // real time at which frame k's end was published
    int frames = int(p.seconds / p.tick * p.machine_speed) + 2;
    double previous = -1;
    for (int k = 0; k < frames; k++) {
        int tick = int(k / p.machine_speed);
        double late = p.jitter * std::fmod(k * 0.618, 1.0);
        double start = tick * p.tick + late + (k - tick * p.machine_speed) * p.frame_work;
        // Late frames run back to back until the machine is on schedule again.
        if (tick * p.tick >= 5 && (tick - 1) * p.tick < 5) start += p.stall;
        start = std::max(start, previous + p.frame_work);
        previous = start;
        uint64_t offset = uint64_t(k) * 7919 % OPL_FRAME_CYCLES;
        writes.push_back({uint64_t(k) * OPL_FRAME_CYCLES + offset,
                          start + p.frame_work * double(offset) / OPL_FRAME_CYCLES});
        published_at.push_back(start + p.frame_work);
    }
    auto published = [&](double t) {
        uint64_t p_cycles = 0;
        for (size_t k = 0; k < published_at.size() && published_at[k] <= t; k++) p_cycles = (k + 1) * OPL_FRAME_CYCLES;
        return p_cycles;
    };

    OplStreamClock clock = opl_stream_start(false, RATE, 0);
    PacedResult result;
    double queue_end = 0;  // real time at which the device has played all it holds
    double now = 0;
    size_t next_write = 0;
    while (now < p.seconds) {
        // The player's write returns once the queue has room for a chunk.
        now = std::max(now, queue_end - double(p.queue - p.chunk) / p.device_rate);
        uint64_t machine = published(now);
        OplSpan span = opl_stream_next(clock, machine, p.chunk);
        if (now > 1) result.worst_lag = std::max(result.worst_lag, machine - span.end);
        double play_start = std::max(queue_end, now);
        for (int i = 0; i < span.count; i++) {
            uint64_t cycle = opl_span_cycle(span, i);
            while (next_write < writes.size() && writes[next_write].cycle <= cycle) {
                Write& w = writes[next_write++];
                w.heard = play_start + i / p.device_rate;
                if (w.heard < w.made) result.late_writes++;
            }
        }
        queue_end = play_start + span.count / p.device_rate;
        now += 1e-6;
    }
    for (const Write& w : writes) {
        if (w.heard < 0 || w.made < 1) continue;  // beyond the run, or in its first second
        result.worst_latency = std::max(result.worst_latency, w.heard - w.made);
        double place = w.cycle / double(OPL_MACHINE_CLOCK) * (p.tick / (OPL_FRAME_CYCLES / double(OPL_MACHINE_CLOCK)));
        result.worst_late = std::max(result.worst_late, w.heard - place);
    }
    return result;
}

TEST(OplStream, FollowingAPacedMachineEachWriteIsHeardWithin50Ms)
{
    struct Case {
        const char* name;
        double device_rate, jitter, frame_work, stall = 0;
    };
    const Case cases[] = {
        {"clocks in step", RATE, 0, 0.002},
        {"device 0.5 % fast", RATE * 1.005, 0, 0.002},
        {"device 0.5 % slow", RATE * 0.995, 0, 0.002},
        {"late ticks", RATE, 0.005, 0.002},
        {"a slow machine", RATE * 0.995, 0.004, 0.012},
        {"a 60 ms stall, caught up", RATE, 0, 0.002, 0.060},
    };
    for (const Case& c : cases) {
        PacedRun p;
        p.device_rate = c.device_rate;
        p.jitter = c.jitter;
        p.frame_work = c.frame_work;
        p.stall = c.stall;
        PacedResult r = run_paced(p);
        EXPECT_LT(r.worst_latency, 0.050) << c.name;
        EXPECT_EQ(r.late_writes, 0) << c.name;
        // Steady, the stream stays within two frames of the machine.
        if (c.stall == 0) {
            EXPECT_LT(r.worst_lag, 2 * OPL_FRAME_CYCLES) << c.name;
        }
    }
}

TEST(OplStream, FollowingAFasterMachineTheStreamKeepsUp)
{
    // At -v 200 two frames per tick: spans grow wider, the latency stays bounded.
    PacedRun p;
    p.machine_speed = 2;
    PacedResult r = run_paced(p);
    EXPECT_LT(r.worst_latency, 0.050);
    EXPECT_EQ(r.late_writes, 0);
    // Unpaced, far ahead: the stream jumps, at most 8 frames behind the machine.
    p.machine_speed = 50;
    p.seconds = 5;
    r = run_paced(p);
    EXPECT_LE(r.worst_lag, 8 * OPL_FRAME_CYCLES + 2 * OPL_FRAME_CYCLES);
    EXPECT_EQ(r.late_writes, 0);
}

TEST(OplStream, FollowingAMachineThatStandsStillHoldsTheStream)
{
    OplStreamClock clock = opl_stream_start(false, RATE, 5000);
    uint64_t machine = 5000 + 3 * OPL_FRAME_CYCLES;
    uint64_t end = 0;
    for (int i = 0; i < 100; i++) {
        OplSpan span = opl_stream_next(clock, machine, 256);
        EXPECT_EQ(span.count, 256) << "the device is fed all the same";
        EXPECT_LE(span.end, machine);
        EXPECT_GE(span.end, end);
        end = span.end;
    }
    EXPECT_EQ(end, machine) << "caught up, then held where the machine stands";
    // The machine comes back: on from there, no jump.
    OplSpan span = opl_stream_next(clock, machine + OPL_FRAME_CYCLES, 256);
    EXPECT_EQ(span.start, machine);
}

}  // namespace
