#include "host/opl/opl3_stream.h"

#include <algorithm>

namespace {

// Farther behind the machine than this, the following stream jumps (about 160 ms).
constexpr uint64_t JumpLag = 8 * OPL_FRAME_CYCLES;

// Exact: the cycle of sample n.
uint64_t exact_cycle(const OplStreamClock& c, uint64_t n)
{
    return c.origin + n * OPL_MACHINE_CLOCK / uint64_t(c.rate);
}

OplSpan exact_next(OplStreamClock& c, uint64_t published, int count, int least, bool flush)
{
    // Samples n with origin + n × clock / rate < published: n < (published − origin) × rate / clock.
    uint64_t elapsed = published > c.origin ? published - c.origin : 0;
    uint64_t due = (elapsed * uint64_t(c.rate) + OPL_MACHINE_CLOCK - 1) / OPL_MACHINE_CLOCK;
    uint64_t ready = due > c.samples ? due - c.samples : 0;
    int n = int(std::min<uint64_t>(ready, uint64_t(count)));
    if (n == 0 || (n < least && !flush)) return {0, c.position, c.position};
    OplSpan span = {n, exact_cycle(c, c.samples), exact_cycle(c, c.samples + uint64_t(n))};
    c.samples += uint64_t(n);
    c.position = span.end;
    return span;
}

OplSpan following_next(OplStreamClock& c, uint64_t published, int count)
{
    uint64_t chunk = uint64_t(count) * OPL_MACHINE_CLOCK / uint64_t(c.rate);
    uint64_t lag = published > c.position ? published - c.position : 0;
    uint64_t start = c.position;
    if (lag > JumpLag) {
        start = published - OPL_FRAME_CYCLES;
        lag = OPL_FRAME_CYCLES;
    }
    // The machine is at most a frame ahead after each of its paced frames; more than a
    // frame and a chunk means it runs faster than the device: take a quarter of the
    // excess into this chunk.
    uint64_t limit = OPL_FRAME_CYCLES + chunk;
    uint64_t step = chunk + (lag > limit ? (lag - limit) / 4 : 0);
    uint64_t end = std::min(start + step, std::max(published, start));
    c.position = end;
    return {count, start, end};
}

}  // namespace

OplStreamClock opl_stream_start(bool exact, int rate, uint64_t now) { return {exact, rate, now, 0, now}; }

OplSpan opl_stream_next(OplStreamClock& clock, uint64_t published, int count, int least, bool flush)
{
    if (clock.exact) return exact_next(clock, published, count, least, flush);
    return following_next(clock, published, count);
}
