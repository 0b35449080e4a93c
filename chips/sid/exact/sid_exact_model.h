// What differs between the two SID revisions and is the same for every machine: the
// waveform outputs with their combinations, the digital-to-analog converters and the
// filter's curves. Built once at start for the revision in use.
#pragma once

#include <cstdint>

enum SidRevision : int32_t { SID_OLDER = 0, SID_NEWER = 1 };

// A waveform table is indexed by the accumulator's bits 23..11 (bits 0-12 of the index)
// and, in bit 13, the ring modulator's flip of the triangle's fold (the source voice's
// top bit while RING is set). It gives the 12-bit output of the triangle, sawtooth and
// pulse generators selected by the control register's bits 4-6, the pulse taken as high:
// a low pulse, like the noise, only takes bits away (see sid_exact.cpp).
constexpr int SID_WAVE_INDEX_BITS = 14;
constexpr int SID_WAVE_INDEX_COUNT = 1 << SID_WAVE_INDEX_BITS;
extern uint16_t SidWaveforms[8][SID_WAVE_INDEX_COUNT];

// The converters' outputs, full scale 1: the waveform converter less the level the
// envelope multiplies around (so a voice's output is SidWaveLevel[w] × SidEnvelopeLevel[e]),
// and the envelope converter.
extern float SidWaveLevel[4096];
extern float SidEnvelopeLevel[256];

// The constant the mixer adds before the volume: the offset through which writes of the
// volume alone are heard.
double sid_mixer_offset(SidRevision revision);

// Builds SidWaveforms, SidWaveLevel and SidEnvelopeLevel for a revision.
void sid_exact_build_model(SidRevision revision);

// The 12-bit output of the selected triangle/sawtooth/pulse generators for one
// triangle and sawtooth value, as the output lines settle when several are selected
// (`pulse_high` for a selected pulse): used to build SidWaveforms.
uint16_t sid_combined_waveform(SidRevision revision, int selection, uint16_t triangle, uint16_t sawtooth);

// Output of an R-2R converter of `bits` bits for `value`, full scale 1, as the
// revision's resistor ladder gives it.
double sid_converter_output(SidRevision revision, int bits, unsigned value);

// The filter: cutoff frequency in Hertz of the 11-bit cutoff register value, and the
// damping (1 / Q) of the 4-bit resonance value.
double sid_filter_cutoff_hz(SidRevision revision, unsigned cutoff);
double sid_filter_damping(SidRevision revision, unsigned resonance);
