// Whole-machine speed with the picture drawn every frame: 25 text rows with eight
// sprites, the interpreter running a loop from RAM, the VIC line action rendering each
// line and a front end copying every row into a 328 x 264 image as the X11 output
// does. Reported as a multiple of the emulated machine's real speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "core/frontend.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "test_support.h"

namespace {

constexpr double MACHINE_CYCLES_PER_SECOND = 985248.0;
constexpr int FRAMES_PER_RUN = 50;  // one emulated second

uint8_t Image[264][328];
int FramesLeft;

void bench_border_line(int line, uint8_t border, RowZone)
{
    int row = line - 19;
    if (row >= 0 && row < 264) memset(Image[row], border, 328);
}

void bench_picture_line(int line, const uint8_t* pixels, uint8_t border, RowZone)
{
    int row = line - 19;
    if (row < 0 || row >= 264) return;
    memset(Image[row], border, 4);
    memcpy(Image[row] + 4, pixels, 320);
    memset(Image[row] + 324, border, 4);
}

void bench_frame_input()
{
    if (--FramesLeft == 0) cpu_stop();
}

const FrontEnd BenchFront = [] {
    FrontEnd front = NullFrontEnd;
    front.emit_border_line = bench_border_line;
    front.emit_picture_line = bench_picture_line;
    front.frame_input = bench_frame_input;
    return front;
}();

// A busy program: copies, zero-page arithmetic, an indirect load and a subroutine.
constexpr uint8_t Program[] = {
    0xA2, 0x00,        // $1000 LDX #$00
    0xBD, 0x00, 0x20,  // $1002 loop: LDA $2000,X
    0x9D, 0x00, 0x30,  // $1005 STA $3000,X
    0x65, 0x20,        // $1008 ADC $20
    0x85, 0x20,        // $100A STA $20
    0xE6, 0x21,        // $100C INC $21
    0xB1, 0x22,        // $100E LDA ($22),Y
    0x20, 0x1C, 0x10,  // $1010 JSR $101C
    0xE8,              // $1013 INX
    0xD0, 0xEC,        // $1014 BNE loop
    0xE6, 0x24,        // $1016 INC $24
    0x4C, 0x00, 0x10,  // $1018 JMP $1000
    0xEA,              // $101B
    0xA8,              // $101C TAY
    0xC9, 0x80,        // $101D CMP #$80
    0x2A,              // $101F ROL A
    0x46, 0x25,        // $1020 LSR $25
    0x60,              // $1022 RTS
};

void poke(uint16_t address, uint8_t value) { mem_write(address, value); }

void machine_for_bench()
{
    test_machine_init();
    Front = &BenchFront;
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i * 37 + (i >> 3) * 11);
    SyncSpeed = 0;
    EmulateRatio = 1;
    UpdateRatio = 1;
    memcpy(Ram + 0x1000, Program, sizeof Program);
    Cpu.pc = 0x1000;
    Ram[0x22] = 0x00;
    Ram[0x23] = 0x40;

    // Text screen: codes and colours all different, 25 rows, 40 columns.
    for (int i = 0; i < 1000; i++) {
        Ram[0x0400 + i] = uint8_t(i);
        poke(uint16_t(0xD800 + i), uint8_t(i / 7));
    }
    poke(0xD011, 0x1B);
    poke(0xD016, 0x08);
    poke(0xD018, 0x14);
    poke(0xD020, 14);
    poke(0xD021, 6);
    // Eight sprites down the screen, every second one multicolour, wide and tall.
    for (int n = 0; n < 8; n++) {
        Ram[0x07F8 + n] = uint8_t(0x80 + (n & 1));
        poke(uint16_t(0xD000 + 2 * n), uint8_t(30 + 36 * n));
        poke(uint16_t(0xD001 + 2 * n), uint8_t(60 + 20 * n));
        poke(uint16_t(0xD027 + n), uint8_t(n + 1));
    }
    for (int i = 0; i < 128; i++) Ram[0x2000 + i] = uint8_t(i * 73 + 0x5A);
    poke(0xD01C, 0xAA);
    poke(0xD01D, 0xAA);
    poke(0xD017, 0xAA);
    poke(0xD01B, 0x0F);
    poke(0xD015, 0xFF);
}

void BM_VicFramesDrawn(benchmark::State& state)
{
    machine_for_bench();
    uint64_t cycles = 0;
    for (auto _ : state) {
        FramesLeft = FRAMES_PER_RUN;
        uint32_t start = Cpu.cycles;
        cpu_run();
        // The frame end's rebase may have lowered the counter meanwhile.
        uint32_t end = Cpu.cycles;
        cycles += end >= start ? end - start : end + REBASE_AMOUNT - start;
    }
    state.counters["x_real"] =
        benchmark::Counter(double(cycles) / MACHINE_CYCLES_PER_SECOND, benchmark::Counter::kIsRate);
    state.counters["frames"] =
        benchmark::Counter(double(cycles) / VIC_CYCLES_PER_FRAME, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_VicFramesDrawn)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
