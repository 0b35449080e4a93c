#include "chips/sid/exact/sid_resampler.h"

#include <cmath>
#include <cstring>
#include <numbers>

SidResampler Resampler;
int16_t SidPcmBuffer[SID_PCM_BUFFER_SAMPLES];
int32_t SidPcmCount;

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double MachineClock = 985248;
constexpr double DecimatedRate = MachineClock / SID_DECIMATION;
constexpr int HALF = SID_RESAMPLE_TAPS / 2;
constexpr double CombGain = SID_DECIMATION * SID_DECIMATION * SID_DECIMATION * SID_DECIMATION;
// The output's pass band ends this far below its Nyquist frequency.
constexpr double TransitionHz = 5000;
constexpr double HighpassHz = 16;
// Kaiser window shape for about 80 dB outside the pass band.
constexpr double KaiserBeta = 8.1;

static_assert(SID_RESAMPLE_TAPS % 4 == 0, "the dot products take four taps at a time");
static_assert(SID_RESAMPLE_HISTORY > 2 * SID_RESAMPLE_TAPS);

// Row j holds the kernel for an output instant j / PHASES of a value past a history
// value; row PHASES closes the last interval.
alignas(16) float Kernel[SID_RESAMPLE_PHASES + 1][SID_RESAMPLE_TAPS];

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; k++) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

// The low-pass prototype at distance d (in history values), cutoff `fc` in cycles per
// value, windowed over |d| <= width.
double prototype(double d, double fc, double width)
{
    if (std::fabs(d) >= width) return 0;
    double x = 2 * fc * d;
    double sinc = x == 0 ? 1 : std::sin(Pi * x) / (Pi * x);
    double w = d / width;
    return 2 * fc * sinc * bessel_i0(KaiserBeta * std::sqrt(1 - w * w)) / bessel_i0(KaiserBeta);
}

// Gain of the fourth-order comb filter at f Hertz.
double comb_gain(double f)
{
    double s = std::sin(Pi * f / MachineClock);
    if (s == 0) return 1;
    return std::pow(std::sin(Pi * f * SID_DECIMATION / MachineClock) / (SID_DECIMATION * s), 4);
}

using Floats4 = float __attribute__((vector_size(16)));

float sum4(Floats4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }

// The window against two neighbouring kernel rows.
void dot2(const float* x, const float* h0, const float* h1, float& y0, float& y1)
{
    Floats4 a0 = {0, 0, 0, 0}, a1 = {0, 0, 0, 0};
    for (int k = 0; k < SID_RESAMPLE_TAPS; k += 4) {
        Floats4 xv, v0, v1;
        memcpy(&xv, x + k, sizeof xv);
        memcpy(&v0, h0 + k, sizeof v0);
        memcpy(&v1, h1 + k, sizeof v1);
        a0 += xv * v0;
        a1 += xv * v1;
    }
    y0 = sum4(a0);
    y1 = sum4(a1);
}

// The comb stages on the last integrator's sum: the first stage's output value.
float comb(SidResampler& r, uint32_t integrated)
{
    uint32_t x = integrated;
    for (uint32_t& delayed : r.comb) {
        uint32_t y = x - delayed;
        delayed = x;
        x = y;
    }
    return float(double(int32_t(x)) / CombGain);
}

void emit(SidResampler& r, double value)
{
    // The output capacitor: a one-pole high pass.
    double out = r.highpass_pole * (r.highpass_out + value - r.highpass_in);
    r.highpass_in = value;
    r.highpass_out = out;
    double s = std::nearbyint(out * r.output_scale);
    if (s > 32767) s = 32767;
    if (s < -32768) s = -32768;
    // Beyond the buffer the samples are dropped; the device takes them every frame.
    if (SidPcmCount < SID_PCM_BUFFER_SAMPLES) SidPcmBuffer[SidPcmCount++] = int16_t(s);
}

}  // namespace

void sid_resampler_start(int rate, double input_full_scale)
{
    double pass = rate / 2.0 - TransitionHz;
    if (pass > 20000) pass = 20000;
    double stop = rate / 2.0;
    double fc = (pass + stop) / 2 / DecimatedRate;
    double width = HALF - 1;
    // A three-tap correction (-a, 1 + 2a, -a) lifts the top of the pass band by what the
    // comb filter takes away there.
    double lift = 2 * (1 - std::cos(2 * Pi * pass / DecimatedRate));
    double a = (1 / comb_gain(pass) - 1) / lift;
    for (int j = 0; j <= SID_RESAMPLE_PHASES; j++) {
        double sum = 0;
        double row[SID_RESAMPLE_TAPS];
        for (int k = 0; k < SID_RESAMPLE_TAPS; k++) {
            double d = double(j) / SID_RESAMPLE_PHASES + HALF - 1 - k;
            row[k] = (1 + 2 * a) * prototype(d, fc, width) - a * (prototype(d - 1, fc, width) + prototype(d + 1, fc, width));
            sum += row[k];
        }
        // Every phase passes a constant unchanged.
        for (int k = 0; k < SID_RESAMPLE_TAPS; k++) Kernel[j][k] = float(row[k] / sum);
    }
    Resampler.rate = rate;
    Resampler.step = uint64_t(std::llround(DecimatedRate / rate * 4294967296.0));
    Resampler.highpass_pole = 1 / (1 + 2 * Pi * HighpassHz / rate);
    Resampler.output_scale = 32767.0 / input_full_scale;
    sid_resampler_clear();
}

void sid_resampler_clear()
{
    SidResampler& r = Resampler;
    r.cic = {};
    memset(r.comb, 0, sizeof r.comb);
    // The window starts on silence, a whole kernel long.
    memset(r.history, 0, sizeof r.history);
    r.fill = SID_RESAMPLE_TAPS;
    r.position = uint64_t(HALF - 1) << 32;
    r.highpass_in = r.highpass_out = 0;
}

void sid_resampler_settle(int32_t value)
{
    SidResampler& r = Resampler;
    sid_resampler_clear();
    // The first stage's response to a step is over within 4 (SID_DECIMATION - 1) + 1
    // cycles: five groups of the value leave every stage on it.
    for (int group = 0; group < 5; group++) {
        for (int k = 0; k < SID_DECIMATION; k++) sid_cic_integrate(r.cic, value);
        comb(r, r.cic.integrator[3]);
    }
    r.cic.phase = 0;
    for (float& h : r.history) h = float(value);
    r.highpass_in = value;
}

void sid_resampler_decimated(uint32_t integrated)
{
    SidResampler& r = Resampler;
    r.history[r.fill++] = comb(r, integrated);
    // Every output instant whose window is complete.
    for (;;) {
        int64_t whole = int64_t(r.position >> 32);
        if (whole + HALF >= r.fill) break;
        uint32_t fraction = uint32_t(r.position);
        // 7 bits of phase, 25 bits of interpolation between two phases.
        uint32_t j = fraction >> 25;
        float t = float(fraction & 0x1FFFFFF) * (1.0f / 33554432.0f);
        float y0, y1;
        dot2(r.history + (whole - HALF + 1), Kernel[j], Kernel[j + 1], y0, y1);
        emit(r, double(y0 + t * (y1 - y0)));
        r.position += r.step;
    }
    if (r.fill == SID_RESAMPLE_HISTORY) {
        // Move the values still needed to the front.
        int64_t keep = int64_t(r.position >> 32) - HALF + 1;
        int64_t count = r.fill - keep;
        memmove(r.history, r.history + keep, size_t(count) * sizeof(float));
        r.fill = int32_t(count);
        r.position -= uint64_t(keep) << 32;
    }
}
