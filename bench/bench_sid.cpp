// Emulation speed with the sampled sound output, as a multiple of the real machine's
// 985248 cycles per second: three voices playing into a WAV recording, beside the
// same program with sound off (as with -q) and the same program writing its register
// bytes to RAM instead of the SID. Unpaced, no display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chips/sid/dsp/sid_dsp.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "sid_tune.h"
#include "test_support.h"

namespace {

constexpr double MachineClock = 985248;

constexpr uint8_t SidPage = 0xD4;
constexpr uint8_t RamPage = 0xC4;  // the same stores, into RAM: the SID untouched

constexpr uint8_t TuneRegisters[25] = {
    0xD6, 0x1C, 0x00, 0x08, 0x41, 0x09, 0xF0,  // voice 0: pulse $1CD6, width $800
    0x00, 0x10, 0x00, 0x00, 0x21, 0x00, 0xF0,  // voice 1: sawtooth $1000
    0x45, 0x23, 0x00, 0x00, 0x11, 0x00, 0xF0,  // voice 2: triangle $2345
    0x00, 0x00, 0x00, 0x0F,                    // volume 15
};

std::vector<uint8_t> player_program(uint8_t page = SidPage)
{
    return sid_tune_program({.registers = TuneRegisters, .page = page});
}

void machine_setup(uint8_t page = SidPage)
{
    test_machine_init(ProgramStart);
    poke_bytes(ProgramStart, player_program(page));
}

// Runs the player from a machine reset until it ends; returns the cycles emulated.
uint64_t run_player()
{
    machine_reset();
    uint32_t start = Cpu.cycles;
    cpu_run();
    return Cpu.cycles - start;
}

void report(benchmark::State& state, uint64_t cycles)
{
    state.counters["x_real"] = benchmark::Counter(double(cycles) / MachineClock, benchmark::Counter::kIsRate);
}

void BM_EmulationSoundToWavFile(benchmark::State& state)
{
    machine_setup();
    TempDir directory;
    Sound = &DspSidBackend;
    SidOff = 0;
    setenv("ZUVDSP", directory.file("bench.wav").c_str(), 1);
    Sound->open();
    if (SidOff == 0) {
        uint64_t cycles = 0;
        for (auto _ : state) cycles += run_player();
        report(state, cycles);
    } else {
        state.SkipWithError("the WAV recording cannot be opened");
    }
    Sound->close();
}
BENCHMARK(BM_EmulationSoundToWavFile)->Unit(benchmark::kMillisecond);

void BM_EmulationSoundOff(benchmark::State& state)
{
    machine_setup();
    Sound = &DspSidBackend;
    SidOff = 3;
    uint64_t cycles = 0;
    for (auto _ : state) cycles += run_player();
    report(state, cycles);
}
BENCHMARK(BM_EmulationSoundOff)->Unit(benchmark::kMillisecond);

// What sound off is measured against: no SID access at all.
void BM_EmulationSidUntouched(benchmark::State& state)
{
    machine_setup(RamPage);
    Sound = &DspSidBackend;
    SidOff = 3;
    uint64_t cycles = 0;
    for (auto _ : state) cycles += run_player();
    report(state, cycles);
}
BENCHMARK(BM_EmulationSidUntouched)->Unit(benchmark::kMillisecond);

// The per-sample work alone: three voices with their envelopes.
void BM_MixSampleThreeVoices(benchmark::State& state)
{
    machine_setup();
    Sound = &DspSidBackend;
    sid_build_tables();
    const std::vector<uint8_t> program = player_program();
    SidOff = 0;
    Cpu.cycles = 0;
    SampleClock = {};
    for (int r = 24; r >= 0; r--) mem_write(uint16_t(0xD400 + r), program[program.size() - 25 + size_t(r)]);
    for (auto _ : state) {
        SampleCount = 0;
        for (int i = 0; i < 1000; i++) sid_mix_sample();
        benchmark::DoNotOptimize(SampleBuffer[999]);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MixSampleThreeVoices);

}  // namespace

BENCHMARK_MAIN();
