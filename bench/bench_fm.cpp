// Emulation speed with the FM sound output, as a multiple of the real machine's 985248
// cycles per second: a three-voice tune played on the OPL3 stand-in into a WAV
// recording, beside the same tune with sound off (as with -q). Unpaced, no display.
//
//   BM_FmSoundOff             the machine alone, the FM output switched off
//   BM_FmMachineRecording     the machine while the stand-in records beside it (its
//                             port writes and the other core's work), up to the tune's end
//   BM_FmWholeRecording       until the recording is complete, the chip emulation's
//                             rendering of every emulated second included
//   BM_Opl3ChipAlone          the chip emulation by itself, four channels sounding
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "chips/sid/fm/sid_fm.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "host/opl/opl3_chip.h"
#include "sid_tune.h"
#include "test_support.h"

namespace {

constexpr double MachineClock = 985248;

// Sawtooth, triangle and pulse; all three keyed again every eighth frame.
constexpr uint8_t TuneRegisters[25] = {
    0xD6, 0x1C, 0x00, 0x08, 0x21, 0x09, 0xF0,  // voice 0: sawtooth $1CD6
    0x00, 0x10, 0x00, 0x00, 0x11, 0x00, 0xF0,  // voice 1: triangle $1000
    0x45, 0x23, 0x00, 0x08, 0x41, 0x00, 0xF0,  // voice 2: pulse $2345
    0x00, 0x00, 0x00, 0x0F,                    // volume 15
};

const FmChipHost StandInHost = {
    .frame_end = opl3_clock_frame,
    .clock_restart = opl3_clock_restart,
    .clock_rebase = opl3_clock_rebase,
    .clock_jump = opl3_clock_jump,
    .close = opl3_close,
};

void machine_setup()
{
    test_machine_init(ProgramStart);
    poke_bytes(ProgramStart, sid_tune_program({.registers = TuneRegisters, .regate = true}));
    Sound = &FmSidBackend;
    FmHost = &StandInHost;
}

// Runs the tune from a machine reset until it ends; returns the cycles emulated.
uint64_t run_tune()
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

// The stand-in comes up at the output's set-up, recording into a fresh file.
bool open_recording(const TempDir& directory)
{
    setenv("ZUVDSP", directory.file("bench.wav").c_str(), 1);
    opl3_serve(&Cpu.cycles);
    SidOff = 0;
    Sound->open();
    return SidOff == 0 && opl3_playing();
}

void BM_FmSoundOff(benchmark::State& state)
{
    machine_setup();
    SidOff = 3;
    Sound->open();
    uint64_t cycles = 0;
    for (auto _ : state) cycles += run_tune();
    report(state, cycles);
}
BENCHMARK(BM_FmSoundOff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FmMachineRecording(benchmark::State& state)
{
    machine_setup();
    TempDir directory;
    uint64_t cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool opened = open_recording(directory);
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the WAV recording cannot be opened");
            break;
        }
        cycles += run_tune();
        state.PauseTiming();
        Sound->close();
        state.ResumeTiming();
    }
    report(state, cycles);
}
BENCHMARK(BM_FmMachineRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FmWholeRecording(benchmark::State& state)
{
    machine_setup();
    TempDir directory;
    uint64_t cycles = 0;
    for (auto _ : state) {
        if (!open_recording(directory)) {
            state.SkipWithError("the WAV recording cannot be opened");
            break;
        }
        cycles += run_tune();
        Sound->close();
    }
    report(state, cycles);
}
BENCHMARK(BM_FmWholeRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Opl3ChipAlone(benchmark::State& state)
{
    static opl3_chip chip;
    OPL3_Reset(&chip, 49716);
    OPL3_WriteReg(&chip, 0x105, 1);
    for (int channel = 0; channel < 3; channel++) {
        OPL3_WriteReg(&chip, uint16_t(0xC0 + channel), 0x31);
        OPL3_WriteReg(&chip, uint16_t(0x43 + channel), 0x00);
        OPL3_WriteReg(&chip, uint16_t(0x63 + channel), 0xFF);
        OPL3_WriteReg(&chip, uint16_t(0xA0 + channel), 0x80);
        OPL3_WriteReg(&chip, uint16_t(0xB0 + channel), uint8_t(0x31 + channel * 4));
    }
    OPL3_WriteReg(&chip, 0x1A0, 0xFF);
    OPL3_WriteReg(&chip, 0x1B0, 0x20);
    int16_t frame[2];
    for (auto _ : state) {
        for (int i = 0; i < 49716; i++) OPL3_Generate(&chip, frame);
        benchmark::DoNotOptimize(frame[0]);
    }
    report(state, uint64_t(state.iterations()) * uint64_t(MachineClock));
}
BENCHMARK(BM_Opl3ChipAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
