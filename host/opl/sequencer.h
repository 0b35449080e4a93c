// The sound driver's sequencer device, asked only which synthesizers it knows. Where
// the device file does not exist (no machine today has the old sound driver), a
// stand-in answers for one FM synthesizer: the emulated OPL3 chip behind the ports.
#pragma once

#include <cstdint>

// Request numbers of the OSS sequencer in the Linux ioctl encoding: the count of
// synthesizers (read, int) and the description of one (read-write, SynthInfo).
constexpr unsigned long SNDCTL_SEQ_NRSYNTHS = 0x8004510Aul;
constexpr unsigned long SNDCTL_SYNTH_INFO = 0xC08C5102ul;
constexpr int SYNTH_TYPE_FM = 0;
constexpr int FM_TYPE_OPL3 = 1;

// A synthesizer's description as the driver fills it in; `device` is set by the caller.
struct SynthInfo {
    char name[30];
    int32_t device;
    int32_t synth_type;
    int32_t synth_subtype;
    int32_t perc_mode;
    int32_t nr_voices;
    int32_t nr_drums;
    int32_t instr_bank_size;
    uint32_t capabilities;
    int32_t dummies[19];
};
static_assert(sizeof(SynthInfo) == ((SNDCTL_SYNTH_INFO >> 16) & 0x3FFF), "the request encodes the record's size");

// The device the FM output probes.
constexpr const char* SEQUENCER_DEVICE = "/dev/sequencer";

// Opens the device write-only; SEQUENCER_DEVICE that does not exist opens the stand-in.
// On failure returns false with errno set.
bool sequencer_open(const char* name);
// One request with its argument (an int for the count, a SynthInfo for the
// description): 0, or -1 with errno set.
int sequencer_ioctl(unsigned long request, void* argument);
void sequencer_close();
