// A machine for interpreter tests: RAM programs ending in the trap $02 $00, no timed
// actions unless a test asks for them, so cycle counts are the instructions' own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "test_support.h"

// The trap that ends a run.
constexpr uint8_t TRAP0[] = {0x02, 0x00};

// A program followed by the trap that ends the run.
inline std::vector<uint8_t> with_stop(std::vector<uint8_t> program)
{
    program.insert(program.end(), std::begin(TRAP0), std::end(TRAP0));
    return program;
}

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_machine_init(0x1000);
        park_actions();
        Cpu.a = Cpu.x = Cpu.y = 0;
        Cpu.sp = 0xFF;
        cpu_set_status(FLAG_I);
    }

    // Every slot idle: nothing runs between instructions.
    static void park_actions()
    {
        Vic.line_action_cycle = CYCLE_IDLE;
        scheduler_recompute();
    }

    // Points an interrupt or reset vector ($FFFA, $FFFC, $FFFE) of the Kernel ROM.
    static void set_vector(uint16_t vector, uint16_t target)
    {
        KernelRom[vector - 0xE000] = uint8_t(target);
        KernelRom[vector - 0xE000 + 1] = uint8_t(target >> 8);
    }

    // Pokes a program, runs it from its first byte until trap 0; returns the cycles.
    static uint32_t run(uint16_t address, const std::vector<uint8_t>& program)
    {
        poke_bytes(address, program);
        Cpu.pc = address;
        uint32_t start = Cpu.cycles;
        cpu_run();
        return Cpu.cycles - start;
    }

    static bool flag_c() { return cpu_status_byte() & FLAG_C; }
    static bool flag_z() { return cpu_status_byte() & FLAG_Z; }
    static bool flag_n() { return cpu_status_byte() & FLAG_N; }
    static bool flag_v() { return cpu_status_byte() & FLAG_V; }
    static uint8_t stack(int offset) { return Ram[0x100 + uint8_t(Cpu.sp + offset)]; }
};
