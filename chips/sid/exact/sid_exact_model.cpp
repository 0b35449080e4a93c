// The revision model of the exact SID: combined waveforms from the way the selected
// generators' output lines pull on each other, converters from their resistor
// ladders, and the filter's cutoff and resonance curves.
#include "chips/sid/exact/sid_exact_model.h"

#include <cmath>

uint16_t SidWaveforms[8][SID_WAVE_INDEX_COUNT];
float SidWaveLevel[4096];
float SidEnvelopeLevel[256];

namespace {

constexpr int WAVE_TRI = 1, WAVE_SAW = 2, WAVE_PULSE = 4;

// How the output lines of several selected generators settle. Each selected generator
// drives every line through its selector: a 0 bit pulls the line down hard, a 1 bit
// holds it up weakly (NMOS logic). The pulse generator reaches all twelve lines through
// one shared node, so the zeros of the other generator pull that node, and through it
// every line, down. The triangle's bit n and the sawtooth's bit n-1 come from the same
// accumulator bit, which couples neighbouring lines when both are selected. A line
// reads 1 when its voltage stays above the threshold. The older revision's weaker
// pull-ups and stronger couplings lose more bits than the newer's.
struct LineNetwork {
    double pull_up;       // conductance of a driver holding a 1
    double pull_down;     // conductance of a driver holding a 0
    double pulse_line;    // each line to the pulse generator's shared node
    double pulse_drive;   // the pulse generator's high level into its node
    double neighbour;     // triangle/sawtooth coupling of neighbouring lines
    double threshold;     // a line at or below this level reads 0
};
constexpr LineNetwork Networks[2] = {
    {0.2, 12.0, 1.0, 2.5, 0.5, 0.6},  // older revision
    {0.2, 12.0, 1.0, 4.5, 0.2, 0.6},  // newer revision
};

constexpr int LINES = 12;

// Solves the nodal equations G v = i (symmetric, diagonally dominant: no pivoting).
template <int N>
void solve(double (&g)[N][N], double (&i)[N], int n, double (&v)[N])
{
    for (int c = 0; c < n; c++)
        for (int r = c + 1; r < n; r++) {
            double f = g[r][c] / g[c][c];
            if (f == 0) continue;
            for (int k = c; k < n; k++) g[r][k] -= f * g[c][k];
            i[r] -= f * i[c];
        }
    for (int r = n - 1; r >= 0; r--) {
        double sum = i[r];
        for (int k = r + 1; k < n; k++) sum -= g[r][k] * v[k];
        v[r] = sum / g[r][r];
    }
}

// Resistor ladders: the older revision's legs are 2.2 times its series resistors
// instead of twice, and its ladder lacks the terminating leg at the low end, which
// makes its converters non-linear; the newer revision's ladders are ideal.
struct Ladder {
    double leg_ratio;
    bool terminated;
};
constexpr Ladder Ladders[2] = {{2.2, false}, {2.0, true}};

// Output voltage at the top of the ladder with only `bit` at 1 (series resistors 1).
double ladder_weight(const Ladder& ladder, int bits, int bit)
{
    constexpr int MAX_BITS = 12;
    double g[MAX_BITS][MAX_BITS] = {};
    double i[MAX_BITS] = {};
    double v[MAX_BITS] = {};
    double leg = 1.0 / ladder.leg_ratio;
    for (int n = 0; n < bits; n++) {
        g[n][n] += leg;  // the bit's leg, to the bit's level or to ground
        if (n == bit) i[n] += leg;
        if (n + 1 < bits) {
            g[n][n] += 1;
            g[n + 1][n + 1] += 1;
            g[n][n + 1] -= 1;
            g[n + 1][n] -= 1;
        }
    }
    if (ladder.terminated) g[0][0] += leg;
    solve(g, i, bits, v);
    return v[bits - 1];
}

// The level of a waveform's zero for the envelope: the older revision's waveform
// output swings around a point low in its range, so that a voice carries an offset
// that follows its envelope (the click of a gate); the newer one's around the middle.
constexpr double WaveZero[2] = {0.22, 0.5};
// The mixer's own offset, in units of a voice's full swing: large on the older
// revision (a volume write alone is a step in the output, the way $D418 samples play),
// small on the newer.
constexpr double MixerOffset[2] = {1.0, 0.05};

}  // namespace

uint16_t sid_combined_waveform(SidRevision revision, int selection, uint16_t triangle, uint16_t sawtooth)
{
    bool tri = selection & WAVE_TRI, saw = selection & WAVE_SAW, pulse = selection & WAVE_PULSE;
    int generators = tri + saw + pulse;
    if (generators == 0) return 0xFFF;
    if (generators == 1) return tri ? triangle : saw ? sawtooth : 0xFFF;

    const LineNetwork& net = Networks[revision];
    constexpr int NODES = LINES + 1;  // the twelve lines and the pulse node
    double g[NODES][NODES] = {};
    double i[NODES] = {};
    double v[NODES] = {};
    auto drive = [&](int node, bool high) {
        double conductance = high ? net.pull_up : net.pull_down;
        g[node][node] += conductance;
        if (high) i[node] += conductance;
    };
    auto connect = [&](int a, int b, double conductance) {
        g[a][a] += conductance;
        g[b][b] += conductance;
        g[a][b] -= conductance;
        g[b][a] -= conductance;
    };
    for (int line = 0; line < LINES; line++) {
        if (tri) drive(line, (triangle >> line) & 1);
        if (saw) drive(line, (sawtooth >> line) & 1);
        if (pulse) connect(line, LINES, net.pulse_line);
        if (tri && saw && line + 1 < LINES) connect(line, line + 1, net.neighbour);
    }
    int nodes = LINES;
    if (pulse) {
        g[LINES][LINES] += net.pulse_drive;
        i[LINES] += net.pulse_drive;
        nodes = NODES;
    }
    solve(g, i, nodes, v);
    uint16_t out = 0;
    for (int line = 0; line < LINES; line++)
        if (v[line] > net.threshold) out |= uint16_t(1 << line);
    return out;
}

double sid_converter_output(SidRevision revision, int bits, unsigned value)
{
    const Ladder& ladder = Ladders[revision];
    double sum = 0, full = 0;
    for (int bit = 0; bit < bits; bit++) {
        double w = ladder_weight(ladder, bits, bit);
        full += w;
        if ((value >> bit) & 1) sum += w;
    }
    return sum / full;
}

double sid_mixer_offset(SidRevision revision) { return MixerOffset[revision]; }

void sid_exact_build_model(SidRevision revision)
{
    // Each distinct (triangle, sawtooth) pair is settled once per selection.
    for (int index = 0; index < SID_WAVE_INDEX_COUNT; index++) {
        unsigned accumulator = unsigned(index) & 0x1FFF;  // bits 23..11
        bool fold = ((accumulator >> 12) ^ (unsigned(index) >> 13)) & 1;
        uint16_t sawtooth = uint16_t(accumulator >> 1);
        uint16_t triangle = uint16_t((accumulator ^ (fold ? 0xFFFu : 0u)) & 0xFFF);
        for (int selection = 0; selection < 8; selection++)
            SidWaveforms[selection][index] = sid_combined_waveform(revision, selection, triangle, sawtooth);
    }
    double weights12[12], weights8[8];
    for (int bit = 0; bit < 12; bit++) weights12[bit] = sid_converter_output(revision, 12, 1u << bit);
    for (int bit = 0; bit < 8; bit++) weights8[bit] = sid_converter_output(revision, 8, 1u << bit);
    for (unsigned w = 0; w < 4096; w++) {
        double level = 0;
        for (int bit = 0; bit < 12; bit++)
            if ((w >> bit) & 1) level += weights12[bit];
        SidWaveLevel[w] = float(level - WaveZero[revision]);
    }
    for (unsigned e = 0; e < 256; e++) {
        double level = 0;
        for (int bit = 0; bit < 8; bit++)
            if ((e >> bit) & 1) level += weights8[bit];
        SidEnvelopeLevel[e] = float(level);
    }
}

double sid_filter_cutoff_hz(SidRevision revision, unsigned cutoff)
{
    double x = double(cutoff & 0x7FF) / 2047.0;
    if (revision == SID_NEWER) return 30.0 + 5.8 * double(cutoff & 0x7FF);
    // The older revision's curve: a floor of about 220 Hz over the low values, then a
    // rise that steepens toward 18 kHz at the top.
    constexpr double Bend = 4.5;
    return 220.0 + 17800.0 * (std::exp(Bend * x) - 1.0) / (std::exp(Bend) - 1.0);
}

double sid_filter_damping(SidRevision revision, unsigned resonance)
{
    double r = double(resonance & 15);
    double q = revision == SID_NEWER ? 0.707 * std::exp2(r / 7.5) : 0.707 + 1.9 * r / 15.0;
    return 1.0 / q;
}
