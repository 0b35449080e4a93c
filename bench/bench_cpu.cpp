// Interpreter speed: an instruction mix running from RAM (and one from the Kernel ROM)
// through cpu_run, with only a 63-cycle line slot active, as the VIC's line action keeps
// it. Reported as a multiple of the emulated machine's real speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "test_support.h"

namespace {

constexpr double MACHINE_CYCLES_PER_SECOND = 985248.0;
constexpr uint32_t LINE_CYCLES = 63;
constexpr uint32_t LINES_PER_RUN = 312 * 50;  // one emulated second

uint32_t LinesLeft;

// Stands in for the VIC line action: reschedules itself every line and ends the run
// after the wanted number of lines, without drawing anything.
void bench_line_action()
{
    Vic.line_action_cycle += LINE_CYCLES;
    scheduler_recompute();
    if (--LinesLeft == 0) cpu_stop();
}

// A loop of everyday instructions: indexed copy, zero-page arithmetic and
// read-modify-write, an indirect load, a subroutine, branches.
std::vector<uint8_t> instruction_mix(uint16_t at)
{
    uint16_t sub = uint16_t(at + 31);
    std::vector<uint8_t> code = {
        0xA2, 0x00,                              // LDX #$00
        0xBD, 0x00, 0x20,                        // loop: LDA $2000,X
        0x9D, 0x00, 0x30,                        // STA $3000,X
        0x65, 0x20,                              // ADC $20
        0x85, 0x20,                              // STA $20
        0xE6, 0x21,                              // INC $21
        0xB1, 0x22,                              // LDA ($22),Y
        0x49, 0x5A,                              // EOR #$5A
        0x20, uint8_t(sub), uint8_t(sub >> 8),   // JSR sub
        0xE8,                                    // INX
        0xD0, 0xEA,                              // BNE loop
        0xE6, 0x24,                              // INC $24
        0x4C, uint8_t(at), uint8_t(at >> 8),     // JMP start
        0xEA, 0xEA,                              // (padding)
        0xA8,                                    // sub: TAY
        0xC9, 0x80,                              // CMP #$80
        0x2A,                                    // ROL A
        0x46, 0x25,                              // LSR $25
        0x60,                                    // RTS
    };
    return code;
}

void machine_for_bench()
{
    test_machine_init();
    Scheduler.action[SLOT_VIC_LINE] = bench_line_action;
    Vic.line_action_cycle = Cpu.cycles + LINE_CYCLES;
    scheduler_recompute();
    Ram[0x22] = 0x00;
    Ram[0x23] = 0x40;
}

void run_mix(benchmark::State& state, uint16_t at, bool in_kernel)
{
    machine_for_bench();
    std::vector<uint8_t> code = instruction_mix(at);
    uint8_t* store = in_kernel ? RomSpace : Ram;
    memcpy(store + at, code.data(), code.size());
    Cpu.pc = at;
    uint64_t cycles = 0;
    for (auto _ : state) {
        LinesLeft = LINES_PER_RUN;
        uint32_t start = Cpu.cycles;
        cpu_run();
        cycles += Cpu.cycles - start;
        // Keep the counter far from the rebase limit that the frame tasks would apply.
        Vic.line_action_cycle -= Cpu.cycles;
        Cpu.cycles = 0;
        scheduler_recompute();
    }
    state.counters["x_real"] =
        benchmark::Counter(double(cycles) / MACHINE_CYCLES_PER_SECOND, benchmark::Counter::kIsRate);
    state.counters["cycles"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}

void BM_CpuMixFromRam(benchmark::State& state) { run_mix(state, 0x1000, false); }
void BM_CpuMixFromKernelRom(benchmark::State& state) { run_mix(state, 0xE100, true); }

}  // namespace

BENCHMARK(BM_CpuMixFromRam)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuMixFromKernelRom)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
