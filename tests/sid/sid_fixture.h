// A machine with a fresh SID: registers, voice records, noise register, sample output.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "chips/sid/dsp/sid_dsp.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "test_support.h"

inline void sid_fresh_state()
{
    memset(SidRegisters, 0, sizeof SidRegisters);
    memset(SidVoices, 0, sizeof SidVoices);
    Osc3Noise = 0x7FFFF8;
    SidOff = 0;
    memset(DspVoices, 0, sizeof DspVoices);
    SampleCount = 0;
    SampleClock = {};
}

class SidMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_machine_init();
        sid_fresh_state();
        Cpu.cycles = 1000;
    }
    void TearDown() override { Sound = &SilentSidBackend; }

    static void poke(uint16_t address, uint8_t value) { mem_write(address, value); }
    static uint8_t peek(uint16_t address) { return mem_read(address); }
};

// The sampled output without a device: its tables built, the noise registers set.
class DspMachine : public SidMachine {
protected:
    void SetUp() override
    {
        SidMachine::SetUp();
        sid_build_tables();
        for (DspVoice& d : DspVoices) d.noise_register = 0x7FFFF8;
        Sound = &DspSidBackend;
        Cpu.cycles = 0;
    }
    // Samples made from now until `cycles` more have passed.
    static void run_cycles(uint32_t cycles)
    {
        Cpu.cycles += cycles;
        sid_catch_up();
    }
};
