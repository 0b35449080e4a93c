// Placeholder until the SID module lands: write-only registers read 0.
#include "chips/sid/sid.h"

#include "chips/sid/sid_backend.h"

uint8_t SidRegisters[32];
SidVoiceState SidVoices[3];
uint32_t Osc3Noise = 0x7FFFF8;
int32_t SidOff = 0;
const uint32_t EnvelopeTimes[16] = {2000,   8000,   16000,  24000,  38000,   56000,   68000,   80000,
                                    100000, 250000, 500000, 800000, 1000000, 3000000, 5000000, 8000000};

namespace {
uint8_t read_zero(uint32_t) { return 0; }
void write_store(uint32_t address, uint8_t value) { SidRegisters[address & 0x1F] = value; }
constexpr RegisterHandlers Plain = {read_zero, write_store};
}  // namespace

const RegisterHandlers SidRegisterTable[SID_REGISTER_COUNT] = {
    Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain,
    Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain,
    Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain, Plain,
};

int sid_envelope_output(int) { return 0; }
int sid_frequency_hz(uint32_t value) { return int(double(value) * 985248.0 / 16777216.0); }
void sid_reset()
{
    SidOff &= 2;
    Sound->reset_clock();
}
void sid_report() {}
void sid_rebase(uint32_t) {}
