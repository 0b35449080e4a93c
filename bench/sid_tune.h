// The 6502 music player the sound benchmarks run: sets up three voices from a table
// of the 25 SID registers, then once per frame changes two frequencies (and, when
// asked, keys all three voices again every eighth frame) and waits out the frame;
// ends through trap 0 after FramesPerRun frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

constexpr int FramesPerRun = 50;  // about one emulated second
constexpr uint16_t ProgramStart = 0x1000;

struct SidTune {
    const uint8_t* registers;  // $D400-$D418 as set up at the start
    uint8_t page = 0xD4;       // where the register stores go
    bool regate = false;       // every eighth frame, each voice's gate off and on again
};

inline std::vector<uint8_t> sid_tune_program(const SidTune& tune)
{
    const uint8_t page = tune.page;
    std::vector<uint8_t> p;
    auto here = [&] { return uint16_t(ProgramStart + p.size()); };
    // Byte by byte: GCC 12 at -O3 misreads a range insert into the growing vector as
    // an overflow.
    auto emit = [&](std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) p.push_back(b);
    };
    auto branch = [&](uint8_t opcode, uint16_t target) { emit({opcode, uint8_t(target - (here() + 2))}); };
    emit({0x78});                                  // SEI
    emit({0xA2, 0x18});                            // LDX #$18
    uint16_t copy = here();
    size_t table_operand = p.size() + 1;
    emit({0xBD, 0x00, 0x00});                      // LDA registers,X (patched below)
    emit({0x9D, 0x00, page});                      // STA $D400,X
    emit({0xCA});                                  // DEX
    branch(0x10, copy);                            // BPL copy
    emit({0xA9, FramesPerRun, 0x85, 0xFB});        // LDA #frames; STA $FB
    uint16_t frame = here();
    emit({0xE6, 0xFC, 0xA5, 0xFC});                // INC $FC; LDA $FC
    emit({0x8D, 0x01, page, 0x8D, 0x0F, page});    // STA $D401; STA $D40F
    if (tune.regate) {
        emit({0x29, 0x07});                        // AND #7
        size_t no_gate_operand = p.size() + 1;
        emit({0xD0, 0x00});                        // BNE no_gate (patched below)
        for (uint8_t control : {0x04, 0x0B, 0x12}) {
            uint8_t wave = tune.registers[control] & 0xF0;
            emit({0xA9, wave, 0x8D, control, page});                 // gate off
            emit({0xA9, uint8_t(wave | 1), 0x8D, control, page});    // and on again
        }
        p[no_gate_operand] = uint8_t(p.size() - (no_gate_operand + 1));
    }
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
    for (int i = 0; i < 25; i++) p.push_back(tune.registers[i]);
    return p;
}
