/*
 * logged<Base>() copies a backend's table and replaces its register writes, restore and close
 * hooks with wrappers that print one line to Log and then call the same hook of Base; every other
 * hook stays Base's own. Both logged backends share Log, which sid_log_open must open before any
 * wrapped hook runs.
 */
#include "sid_log.h"

#include <cstdio>

#include "chips/sid/dsp/sid_dsp.h"
#include "chips/sid/pcm/sid_pcm.h"
#include "core/cpu.h"

namespace {

FILE* Log;

template <const SidBackend& Base, int Offset, void (*SidBackend::*Write)(int voice, uint8_t value)>
void logged_voice_write(int voice, uint8_t value)
{
    // Register number 7 * voice + Offset: voice 2's control write (Offset 4) is logged as register
    // 18, and mode and volume as 24.
    fprintf(Log, "%u %d %d\n", Cpu.cycles, 7 * voice + Offset, value);
    (Base.*Write)(voice, value);
}

template <const SidBackend& Base>
void logged_mode_volume(uint8_t value)
{
    fprintf(Log, "%u 24 %d\n", Cpu.cycles, value);
    Base.write_mode_volume(value);
}

template <const SidBackend& Base>
void logged_restored(uint32_t cycles_before)
{
    // The cycle count after the restore, not cycles_before.
    fprintf(Log, "restored %u\n", Cpu.cycles);
    Base.restored(cycles_before);
}

template <const SidBackend& Base>
void logged_close()
{
    // Only flushed: the file stays open.
    fflush(Log);
    Base.close();
}

template <const SidBackend& Base>
SidBackend logged()
{
    SidBackend b = Base;
    b.close = logged_close<Base>;
    b.write_frequency_low = logged_voice_write<Base, 0, &SidBackend::write_frequency_low>;
    b.write_frequency_high = logged_voice_write<Base, 1, &SidBackend::write_frequency_high>;
    b.write_pulse_low = logged_voice_write<Base, 2, &SidBackend::write_pulse_low>;
    b.write_pulse_high = logged_voice_write<Base, 3, &SidBackend::write_pulse_high>;
    b.write_control = logged_voice_write<Base, 4, &SidBackend::write_control>;
    b.write_attack_decay = logged_voice_write<Base, 5, &SidBackend::write_attack_decay>;
    b.write_sustain_release = logged_voice_write<Base, 6, &SidBackend::write_sustain_release>;
    b.write_mode_volume = logged_mode_volume<Base>;
    b.restored = logged_restored<Base>;
    return b;
}

}  // namespace

const SidBackend LoggedDspBackend = logged<DspSidBackend>();
const SidBackend LoggedPcmBackend = logged<PcmSidBackend>();

bool sid_log_open(const char* path)
{
    Log = fopen(path, "w");
    return Log != nullptr;
}
