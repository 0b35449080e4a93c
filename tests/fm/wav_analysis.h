// Measurements on the FM output's 16-bit recordings. The set-up keys on a 12 Hz sine on
// the chip's second bank at the volume's level: the pitch is measured on the signal
// without it, the onsets and silences on the steps between neighbouring samples, in
// which the tone makes at most about 55 (its level changes every few samples, in steps
// of the chip's resolution) against the thousands of a note's edges.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline double wav_correlation(const std::vector<double>& d, size_t lag)
{
    double sum = 0;
    for (size_t i = 0; i + lag < d.size(); i++) sum += d[i] * d[i + lag];
    return sum / double(d.size() - lag);
}

// Two first-order high passes at 40 Hz: the 12 Hz tone falls to a tenth, the notes stay.
inline std::vector<double> wav_high_pass(const std::vector<int16_t>& s, size_t from, size_t to, int rate)
{
    const double a = 1 / (1 + 2 * M_PI * 40 / rate);
    std::vector<double> y;
    double x1 = from < s.size() ? s[from] : 0, y1 = 0, z1 = 0;
    for (size_t i = from; i < to && i < s.size(); i++) {
        double first = a * (y1 + s[i] - x1);
        double second = a * (z1 + first - y1);
        x1 = s[i];
        y1 = first;
        z1 = second;
        y.push_back(second);
    }
    return y;
}

// The fundamental in Hertz of a periodic stretch [from, to) sampled at `rate`, between
// `low` and `high`: the shortest lag at which the signal nearly repeats, refined over
// as many periods as half the stretch holds. 0 for a silent stretch.
inline double wav_fundamental(const std::vector<int16_t>& s, size_t from, size_t to, int rate, double low = 50,
                              double high = 3000)
{
    // The first tenth lets the filter settle.
    std::vector<double> all = wav_high_pass(s, from, to, rate);
    std::vector<double> d(all.begin() + long(all.size() / 10), all.end());
    size_t shortest = size_t(rate / high), longest = size_t(rate / low);
    if (d.size() < 4 * longest) return 0;
    double energy = wav_correlation(d, 0);
    if (energy < 1) return 0;
    std::vector<double> r(longest + 2);
    double best = 0;
    for (size_t lag = shortest; lag <= longest + 1; lag++) {
        r[lag] = wav_correlation(d, lag) / energy;
        if (lag <= longest && r[lag] > best) best = r[lag];
    }
    size_t period = 0;
    for (size_t lag = shortest + 1; lag <= longest && !period; lag++)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) period = lag;
    if (!period) return 0;
    size_t k = d.size() / 2 / period;
    size_t best_lag = k * period;
    double best_r = -1e300;
    for (size_t lag = k * period - k; lag <= k * period + k; lag++) {
        double c = wav_correlation(d, lag);
        if (c > best_r) {
            best_r = c;
            best_lag = lag;
        }
    }
    return double(rate) * double(k) / double(best_lag);
}

// The amplitude of the sine component at `hz` in [from, to).
inline double wav_tone_level(const std::vector<int16_t>& s, size_t from, size_t to, int rate, double hz)
{
    double re = 0, im = 0;
    size_t n = 0;
    for (size_t i = from; i < to && i < s.size(); i++, n++) {
        double phase = 2 * M_PI * hz * double(i) / rate;
        re += s[i] * std::cos(phase);
        im += s[i] * std::sin(phase);
    }
    return n ? 2 * std::sqrt(re * re + im * im) / double(n) : 0;
}

// The first sample at or after `from` where the signal jumps by more than `threshold`
// from its neighbour: a note starting. s.size() when there is none.
inline size_t wav_onset(const std::vector<int16_t>& s, size_t from, int threshold = 200)
{
    for (size_t i = from + 1; i < s.size(); i++)
        if (std::abs(int(s[i]) - int(s[i - 1])) > threshold) return i;
    return s.size();
}

// The largest jump between neighbouring samples in [from, to): a few units for the
// chip's silence, about 55 for the 12 Hz tone alone.
inline int wav_largest_step(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int largest = 0;
    for (size_t i = from + 1; i < to && i < s.size(); i++) largest = std::max(largest, std::abs(int(s[i]) - int(s[i - 1])));
    return largest;
}
