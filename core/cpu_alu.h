// The processor's flag layout and the operations both processors share: N is bit 7 of
// sign, Z is "low byte of result is 0", C is bit 8 of result.
#pragma once

#include <cstdint>

#include "core/cpu.h"

namespace cpu_alu {

inline uint32_t carry() { return (Cpu.result >> 8) & 1; }

inline void set_nz(uint8_t value)
{
    Cpu.sign = value;
    Cpu.result = (Cpu.result & 0xFF00) | value;
}

// A 9-bit result: bit 8 is the carry.
inline void set_nzc(uint32_t value)
{
    Cpu.sign = uint8_t(value);
    Cpu.result = value;
}

inline void set_v(bool v) { Cpu.status = uint8_t((Cpu.status & ~FLAG_V) | (v ? FLAG_V : 0)); }

// BIT: N and V from the operand, Z from A AND the operand.
inline void bit_test(uint8_t m)
{
    Cpu.sign = m;
    Cpu.result = (Cpu.result & 0xFF00) | (Cpu.a & m);
    set_v(m & 0x40);
}

// Register + NOT operand + 1: the carry is set exactly when register >= operand.
inline void compare(uint8_t reg, uint8_t m) { set_nzc(uint32_t(reg) + (m ^ 0xFF) + 1); }

inline uint8_t shift_left(uint8_t v)
{
    set_nzc(uint32_t(v) << 1);
    return uint8_t(v << 1);
}
inline uint8_t rotate_left(uint8_t v)
{
    uint32_t r = uint32_t(v) << 1 | carry();
    set_nzc(r);
    return uint8_t(r);
}
inline uint8_t shift_right(uint8_t v)
{
    uint8_t r = uint8_t(v >> 1);
    Cpu.sign = r;
    Cpu.result = uint32_t(v & 1) << 8 | r;
    return r;
}
inline uint8_t rotate_right(uint8_t v)
{
    uint8_t r = uint8_t(v >> 1 | carry() << 7);
    Cpu.sign = r;
    Cpu.result = uint32_t(v & 1) << 8 | r;
    return r;
}
inline uint8_t increment(uint8_t v)
{
    set_nz(uint8_t(v + 1));
    return uint8_t(v + 1);
}
inline uint8_t decrement(uint8_t v)
{
    set_nz(uint8_t(v - 1));
    return uint8_t(v - 1);
}

}  // namespace cpu_alu
