#include "sid_log.h"

#include <cstdio>

#include "chips/sid/dsp/sid_dsp.h"
#include "core/cpu.h"

namespace {

FILE* Log;

template <int Offset, void (*SidBackend::*Write)(int voice, uint8_t value)>
void logged_voice_write(int voice, uint8_t value)
{
    fprintf(Log, "%u %d %d\n", Cpu.cycles, 7 * voice + Offset, value);
    (DspSidBackend.*Write)(voice, value);
}

void logged_mode_volume(uint8_t value)
{
    fprintf(Log, "%u 24 %d\n", Cpu.cycles, value);
    DspSidBackend.write_mode_volume(value);
}

void logged_restored(uint32_t cycles_before)
{
    fprintf(Log, "restored %u\n", Cpu.cycles);
    DspSidBackend.restored(cycles_before);
}

void logged_close()
{
    fflush(Log);
    DspSidBackend.close();
}

const SidBackend LoggedBackend = [] {
    SidBackend b = DspSidBackend;
    b.close = logged_close;
    b.write_frequency_low = logged_voice_write<0, &SidBackend::write_frequency_low>;
    b.write_frequency_high = logged_voice_write<1, &SidBackend::write_frequency_high>;
    b.write_pulse_low = logged_voice_write<2, &SidBackend::write_pulse_low>;
    b.write_pulse_high = logged_voice_write<3, &SidBackend::write_pulse_high>;
    b.write_control = logged_voice_write<4, &SidBackend::write_control>;
    b.write_attack_decay = logged_voice_write<5, &SidBackend::write_attack_decay>;
    b.write_sustain_release = logged_voice_write<6, &SidBackend::write_sustain_release>;
    b.write_mode_volume = logged_mode_volume;
    b.restored = logged_restored;
    return b;
}();

}  // namespace

const SidBackend* sid_log_open(const char* path)
{
    Log = fopen(path, "w");
    return Log ? &LoggedBackend : nullptr;
}
