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
#include "test_support.h"

namespace {

constexpr double MachineClock = 985248;
constexpr int FramesPerRun = 50;  // about one emulated second
constexpr uint16_t ProgramStart = 0x1000;

constexpr uint8_t SidPage = 0xD4;
constexpr uint8_t RamPage = 0xC4;  // the same stores, into RAM: the SID untouched

// A 6502 program like a music player: sets up three voices, then once per frame
// changes two frequencies and waits out the frame; ends through trap 0. Its register
// stores go to page `page`.
std::vector<uint8_t> player_program(uint8_t page = SidPage)
{
    std::vector<uint8_t> p;
    auto here = [&] { return uint16_t(ProgramStart + p.size()); };
    // Byte by byte: GCC 12 at -O3 misreads a range insert into the growing vector as
    // an overflow.
    auto emit = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) p.push_back(b);
    };
    auto branch = [&](uint8_t opcode, uint16_t target) {
        emit({opcode, uint8_t(target - (here() + 2))});
    };
    const uint8_t registers[25] = {
        0xD6, 0x1C, 0x00, 0x08, 0x41, 0x09, 0xF0,  // voice 0: pulse $1CD6, width $800
        0x00, 0x10, 0x00, 0x00, 0x21, 0x00, 0xF0,  // voice 1: sawtooth $1000
        0x45, 0x23, 0x00, 0x00, 0x11, 0x00, 0xF0,  // voice 2: triangle $2345
        0x00, 0x00, 0x00, 0x0F,                    // volume 15
    };
    emit({0x78});                                  // SEI
    emit({0xA2, 0x18});                            // LDX #$18
    uint16_t copy = here();
    uint16_t table_operand = uint16_t(p.size() + 1);
    emit({0xBD, 0x00, 0x00});                      // LDA registers,X (patched below)
    emit({0x9D, 0x00, page});                      // STA $D400,X
    emit({0xCA});                                  // DEX
    branch(0x10, copy);                            // BPL copy
    emit({0xA9, FramesPerRun, 0x85, 0xFB});        // LDA #frames; STA $FB
    uint16_t frame = here();
    emit({0xE6, 0xFC, 0xA5, 0xFC});                // INC $FC; LDA $FC
    emit({0x8D, 0x01, page, 0x8D, 0x0F, page});    // STA $D401; STA $D40F
    emit({0xA2, 0x0F});                            // LDX #15
    uint16_t outer = here();
    emit({0xA0, 0x00});                            // LDY #0
    uint16_t inner = here();
    emit({0x88});                                  // DEY
    branch(0xD0, inner);                           // BNE inner
    emit({0xCA});                                  // DEX
    branch(0xD0, outer);                           // BNE outer
    emit({0xC6, 0xFB});                            // DEC $FB
    branch(0xD0, frame);                           // BNE frame
    emit({0x02, 0x00});                            // trap 0
    uint16_t table = here();
    p[table_operand] = uint8_t(table);
    p[table_operand + 1] = uint8_t(table >> 8);
    p.insert(p.end(), registers, registers + sizeof registers);
    return p;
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
