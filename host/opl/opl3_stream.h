// How the emulated OPL3's output stream follows emulated time. Each chunk of samples
// plays a span of emulated cycles; a register write takes effect at the first sample
// whose cycle is not before the write's.
//
// To a file the stream is exact: sample n plays cycle origin + n × 985248 / rate, a
// chunk is made only once the machine has passed all of it, and the file holds the
// emulated seconds exactly, however fast or slow the machine runs.
//
// To a device the stream follows the machine at a short distance: the device's queue
// sets the pace, and each chunk plays the cycles from where the last one ended up to at
// most the machine's time. A machine that stands still (monitor, pause) holds the
// stream where it is: the chip goes on sounding as it was left. A machine that runs
// ahead by more than a frame and a chunk is caught up by wider spans (its notes come
// closer together, as they do in the faster machine), and one that runs far ahead
// (unpaced) is jumped to: the writes in between take effect at once.
#pragma once

#include <cstdint>

constexpr uint64_t OPL_MACHINE_CLOCK = 985248;  // emulated cycles per second
constexpr uint64_t OPL_FRAME_CYCLES = 19656;

struct OplStreamClock {
    bool exact;          // a file: every cycle played, in step
    int rate;            // samples per second
    uint64_t origin;     // exact: the cycle of sample 0
    uint64_t samples;    // exact: samples made so far
    uint64_t position;   // the cycle of the next sample
};

// A chunk: `count` samples playing the cycles [start, end).
struct OplSpan {
    int count;
    uint64_t start, end;
};

// A stream starting at emulated cycle `now`.
OplStreamClock opl_stream_start(bool exact, int rate, uint64_t now);

// The next chunk of at most `count` samples when the machine's time is `published`
// (every write before it is known). Exact: the samples whose cycles lie before
// `published`, but no fewer than `least` unless `flush` (returns a count of 0: wait).
// Following: always `count` samples.
OplSpan opl_stream_next(OplStreamClock& clock, uint64_t published, int count, int least = 1, bool flush = false);

// The cycle of sample i of a span.
inline uint64_t opl_span_cycle(const OplSpan& span, int i)
{
    return span.start + (span.end - span.start) * uint64_t(i) / uint64_t(span.count);
}
