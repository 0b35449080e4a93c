// The 6510 interpreter: fetch through the current AccessMap, one indexed call per
// opcode, base cycle counts added after the accesses, timed actions between instructions.
#include "core/cpu.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/cpu_alu.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"

Cpu6510 Cpu;
bool CpuInAccess = false;
CpuEventState CpuEvents;
WaitLoopState CpuWaitLoop;
bool CpuInWaitLoopRound = false;

namespace {

void force_action_check()
{
    CpuEvents.pending = true;
    Scheduler.next_action_cycle = 0;
}

// ---------------------------------------------------------------------------------
// Memory paths. Zero page and stack are RAM in every configuration; everything else
// goes through the AccessMap, RAM straight, other kinds through their handlers.

// A chip handler runs with CpuInAccess set: an interrupt it requests is made after the
// instruction (see interrupt_after_instruction). A handler may also have recomputed the
// scheduler after a stop was raised; the check is forced again so the stop is not left
// for the next timed action.
[[gnu::noinline]] uint8_t read_handler_path(uint8_t kind, uint32_t address)
{
    CpuInAccess = true;
    uint8_t value = ReadHandlers[kind](address);
    CpuInAccess = false;
    if (CpuEvents.pending) [[unlikely]] force_action_check();
    return value;
}

[[gnu::noinline]] void write_handler_path(uint8_t kind, uint32_t address, uint8_t value)
{
    CpuInAccess = true;
    WriteHandlers[kind](address, value);
    CpuInAccess = false;
    if (CpuEvents.pending) [[unlikely]] force_action_check();
}

inline uint8_t read_mem(uint32_t address)
{
    uint8_t kind = CurrentMap[address];
    if (kind == KIND_RAM) return Ram[address];
    return read_handler_path(kind, address);
}

inline void write_mem(uint32_t address, uint8_t value)
{
    uint8_t kind = CurrentMap[address];
    if (kind == KIND_RAM)
        Ram[address] = value;
    else
        write_handler_path(kind, address, value);
}

// $00 and $01 are the processor port: a store there reselects the bank configuration.
inline void write_zero_page(uint32_t address, uint8_t value)
{
    if (address < 2)
        port_write(address, value);
    else
        Ram[address] = value;
}

inline void push(uint8_t value)
{
    Ram[0x100 + Cpu.sp] = value;
    Cpu.sp = uint8_t(Cpu.sp - 1);
}

inline uint8_t pull()
{
    Cpu.sp = uint8_t(Cpu.sp + 1);
    return Ram[0x100 + Cpu.sp];
}

// ---------------------------------------------------------------------------------
// Flags and the shift, compare and count operations: core/cpu_alu.h.
using namespace cpu_alu;

// ---------------------------------------------------------------------------------
// Addressing modes. Each gives the instruction length and, where it has one, the
// effective address; `zero_page` modes reach RAM directly.

inline uint32_t o8(uint32_t w) { return (w >> 8) & 0xFF; }
inline uint32_t o16(uint32_t w) { return (w >> 8) & 0xFFFF; }

struct Imp { static constexpr int length = 1; };
struct Acc { static constexpr int length = 1; };
struct Imm { static constexpr int length = 2; };
struct Rel { static constexpr int length = 2; };

struct Zp {
    static constexpr int length = 2;
    static constexpr bool zero_page = true;
    static uint32_t address(uint32_t w) { return o8(w); }
};
struct ZpX {
    static constexpr int length = 2;
    static constexpr bool zero_page = true;
    static uint32_t address(uint32_t w) { return (o8(w) + Cpu.x) & 0xFF; }
};
struct ZpY {
    static constexpr int length = 2;
    static constexpr bool zero_page = true;
    static uint32_t address(uint32_t w) { return (o8(w) + Cpu.y) & 0xFF; }
};
struct Abs {
    static constexpr int length = 3;
    static constexpr bool zero_page = false;
    static uint32_t address(uint32_t w) { return o16(w); }
};
// Indexed addresses are not wrapped: they reach $100FE, which the maps cover.
struct AbsX {
    static constexpr int length = 3;
    static constexpr bool zero_page = false;
    static uint32_t address(uint32_t w) { return o16(w) + Cpu.x; }
};
struct AbsY {
    static constexpr int length = 3;
    static constexpr bool zero_page = false;
    static uint32_t address(uint32_t w) { return o16(w) + Cpu.y; }
};
// The pointer lives in the zero page and wraps inside it.
struct IndX {
    static constexpr int length = 2;
    static constexpr bool zero_page = false;
    static uint32_t address(uint32_t w)
    {
        uint32_t p = (o8(w) + Cpu.x) & 0xFF;
        return Ram[p] | Ram[(p + 1) & 0xFF] << 8;
    }
};
struct IndY {
    static constexpr int length = 2;
    static constexpr bool zero_page = false;
    static uint32_t address(uint32_t w)
    {
        uint32_t p = o8(w);
        return (Ram[p] | Ram[(p + 1) & 0xFF] << 8) + Cpu.y;
    }
};
// JMP only: the high byte comes from the pointer's own page (the 6502's page wrap).
struct Ind { [[maybe_unused]] static constexpr int length = 3; };

template <class M>
inline uint8_t operand(uint32_t w)
{
    if constexpr (std::is_same_v<M, Imm>)
        return uint8_t(o8(w));
    else if constexpr (M::zero_page)
        return Ram[M::address(w)];
    else
        return read_mem(M::address(w));
}

template <class M>
inline void store(uint32_t w, uint8_t value)
{
    if constexpr (M::zero_page)
        write_zero_page(M::address(w), value);
    else
        write_mem(M::address(w), value);
}

// Read-modify-write: one lookup of the AccessKind, one read, one write of the new value.
template <class M, class F>
inline void modify(uint32_t w, F f)
{
    if constexpr (std::is_same_v<M, Acc>) {
        Cpu.a = f(Cpu.a);
    } else if constexpr (M::zero_page) {
        uint32_t address = M::address(w);
        write_zero_page(address, f(Ram[address]));
    } else {
        uint32_t address = M::address(w);
        uint8_t kind = CurrentMap[address];
        if (kind == KIND_RAM) {
            Ram[address] = f(Ram[address]);
        } else {
            uint8_t value = read_handler_path(kind, address);
            write_handler_path(kind, address, f(value));
        }
    }
}

// The undocumented combined opcodes: modify and write back once, then read the byte
// back through the same path (the ROM byte when the write went to the RAM under it).
template <class M, class F>
inline uint8_t modify_and_read_back(uint32_t w, F f)
{
    uint32_t address = M::address(w);
    if constexpr (M::zero_page) {
        write_zero_page(address, f(Ram[address]));
        return Ram[address];
    } else {
        uint8_t kind = CurrentMap[address];
        if (kind == KIND_RAM) {
            Ram[address] = f(Ram[address]);
            return Ram[address];
        }
        uint8_t value = read_handler_path(kind, address);
        write_handler_path(kind, address, f(value));
        return read_handler_path(CurrentMap[address], address);
    }
}

template <class M, int N>
inline void step()
{
    Cpu.pc = uint16_t(Cpu.pc + M::length);
    Cpu.cycles += N;
}

// ---------------------------------------------------------------------------------
// Arithmetic.

void adc(uint8_t m)
{
    uint32_t a = Cpu.a;
    uint32_t c = carry();
    uint32_t sum = a + m + c;
    set_v(((a ^ ~uint32_t(m)) & (a ^ sum)) & 0x80);
    if (Cpu.status & FLAG_D) {
        // Digit by digit; a digit above 9 is corrected by 6 and carries into the next.
        uint32_t low = (a & 0x0F) + (m & 0x0F) + c;
        if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
        uint32_t bcd = (a & 0xF0) + (m & 0xF0) + low;
        if (bcd >= 0xA0) bcd += 0x60;
        uint32_t decimal_carry = bcd >= 0x100 ? 1 : 0;
        Cpu.a = uint8_t(bcd);
        set_nzc(decimal_carry << 8 | (bcd & 0xFF));
        return;
    }
    Cpu.a = uint8_t(sum);
    set_nzc(sum);
}

void sbc(uint8_t m)
{
    uint32_t a = Cpu.a;
    uint32_t c = carry();
    uint32_t sum = a + (m ^ 0xFF) + c;  // bit 8 is the no-borrow
    set_v(((a ^ m) & (a ^ sum)) & 0x80);
    if (Cpu.status & FLAG_D) {
        int low = int(a & 0x0F) - int(m & 0x0F) + int(c) - 1;
        if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
        int bcd = int(a & 0xF0) - int(m & 0xF0) + low;
        if (bcd < 0) bcd -= 0x60;
        Cpu.a = uint8_t(bcd);
        set_nzc((sum & 0x100) | uint8_t(bcd));
        return;
    }
    Cpu.a = uint8_t(sum);
    set_nzc(sum & 0x1FF);
}

// ---------------------------------------------------------------------------------
// Opcode handlers, each a template over its addressing mode and cycle count.
// An operation reads or writes its operand, sets registers and flags, then steps.

#define READ_OP(name, body)                  \
    template <class M, int N>                \
    void name(uint32_t w)                    \
    {                                        \
        uint8_t m = operand<M>(w);           \
        body;                                \
        step<M, N>();                        \
    }

READ_OP(lda, set_nz(Cpu.a = m))
READ_OP(ldx, set_nz(Cpu.x = m))
READ_OP(ldy, set_nz(Cpu.y = m))
READ_OP(ora, set_nz(Cpu.a |= m))
READ_OP(and_, set_nz(Cpu.a &= m))
READ_OP(eor, set_nz(Cpu.a ^= m))
READ_OP(adc_, adc(m))
READ_OP(sbc_, sbc(m))
READ_OP(cmp, compare(Cpu.a, m))
READ_OP(cpx, compare(Cpu.x, m))
READ_OP(cpy, compare(Cpu.y, m))
READ_OP(bit, bit_test(m))
// LDAX: A and X both take the byte.
READ_OP(ldax, set_nz(Cpu.a = Cpu.x = m))
// $BB: the byte AND A goes to A, X and the stack pointer.
READ_OP(andsp, set_nz(Cpu.a = Cpu.x = Cpu.sp = m & Cpu.a))
// $AB ANDTAX: the low byte of the cycle counter stands in for the chip's unstable bits.
READ_OP(andtax, set_nz(Cpu.a = Cpu.x = uint8_t(m & Cpu.a & Cpu.cycles)))
// $0B ANDN->C: AND, then C takes bit 7 of the result (which is also N).
READ_OP(andnc, {
    Cpu.a &= m;
    set_nzc(uint32_t(Cpu.a) | uint32_t(Cpu.a >> 7) << 8);
})
// $4B ANDLSR: AND with the immediate byte, then shift A right.
READ_OP(andlsr, Cpu.a = shift_right(Cpu.a & m))
// $CB: X := (A AND X) - operand; the flags come from X + 1.
READ_OP(andxsub, {
    Cpu.x = uint8_t((Cpu.a & Cpu.x) - m);
    set_nzc(uint32_t(Cpu.x) + 1);
})
#undef READ_OP

#define STORE_OP(name, value)                \
    template <class M, int N>                \
    void name(uint32_t w)                    \
    {                                        \
        store<M>(w, value);                  \
        step<M, N>();                        \
    }

STORE_OP(sta, Cpu.a)
STORE_OP(stx, Cpu.x)
STORE_OP(sty, Cpu.y)
// The high byte of the operand plus 1, ANDed with registers; no flags.
STORE_OP(andyhi, uint8_t(Cpu.y & uint8_t((w >> 16) + 1)))
STORE_OP(andxhi, uint8_t(Cpu.x & uint8_t((w >> 16) + 1)))
STORE_OP(andaxhi, uint8_t(Cpu.a & Cpu.x & uint8_t((w >> 16) + 1)))
#undef STORE_OP

// STANDX: stores A AND X and sets N and Z from it.
template <class M, int N>
void standx(uint32_t w)
{
    uint8_t v = Cpu.a & Cpu.x;
    store<M>(w, v);
    set_nz(v);
    step<M, N>();
}

#define MODIFY_OP(name, f)                   \
    template <class M, int N>                \
    void name(uint32_t w)                    \
    {                                        \
        modify<M>(w, f);                     \
        step<M, N>();                        \
    }

MODIFY_OP(asl, shift_left)
MODIFY_OP(rol, rotate_left)
MODIFY_OP(lsr, shift_right)
MODIFY_OP(ror, rotate_right)
MODIFY_OP(inc, increment)
MODIFY_OP(dec, decrement)
#undef MODIFY_OP

// Combined opcodes: the plain read-modify-write, then an operation on the byte read
// back. ORA, AND and EOR keep the C of the shift or rotate; ADC and SBC take the C the
// modify step left as their carry in.
#define COMBINED_OP(name, f, combine)                        \
    template <class M, int N>                                \
    void name(uint32_t w)                                    \
    {                                                        \
        uint8_t m = modify_and_read_back<M>(w, f);           \
        combine;                                             \
        step<M, N>();                                        \
    }

COMBINED_OP(aslora, shift_left, set_nz(Cpu.a |= m))
COMBINED_OP(roland, rotate_left, set_nz(Cpu.a &= m))
COMBINED_OP(lsreor, shift_right, set_nz(Cpu.a ^= m))
COMBINED_OP(roradc, rotate_right, adc(m))
COMBINED_OP(deccmp, decrement, compare(Cpu.a, m))
COMBINED_OP(incsbc, increment, sbc(m))
#undef COMBINED_OP

// Implied operations.
#define IMPLIED_OP(name, body)               \
    template <class M, int N>                \
    void name(uint32_t)                      \
    {                                        \
        body;                                \
        step<M, N>();                        \
    }

IMPLIED_OP(nop, (void)0)
IMPLIED_OP(clc, Cpu.result &= 0xFF)
IMPLIED_OP(sec, Cpu.result = (Cpu.result & 0xFF) | 0x100)
IMPLIED_OP(cld, Cpu.status &= uint8_t(~FLAG_D))
IMPLIED_OP(sed, Cpu.status |= FLAG_D)
IMPLIED_OP(sei, Cpu.status |= FLAG_I)
IMPLIED_OP(clv, Cpu.status &= uint8_t(~FLAG_V))
IMPLIED_OP(tax, set_nz(Cpu.x = Cpu.a))
IMPLIED_OP(tay, set_nz(Cpu.y = Cpu.a))
IMPLIED_OP(txa, set_nz(Cpu.a = Cpu.x))
IMPLIED_OP(tya, set_nz(Cpu.a = Cpu.y))
IMPLIED_OP(tsx, set_nz(Cpu.x = Cpu.sp))
IMPLIED_OP(txs, Cpu.sp = Cpu.x)
IMPLIED_OP(inx, set_nz(++Cpu.x))
IMPLIED_OP(iny, set_nz(++Cpu.y))
IMPLIED_OP(dex, set_nz(--Cpu.x))
IMPLIED_OP(dey, set_nz(--Cpu.y))
IMPLIED_OP(pha, push(Cpu.a))
IMPLIED_OP(php, push(cpu_status_byte()))
IMPLIED_OP(pla, set_nz(Cpu.a = pull()))
#undef IMPLIED_OP

// The undocumented no-operations: the mode gives only the length, nothing is read.
template <class M, int N>
void noop(uint32_t)
{
    step<M, N>();
}

// CLI and PLP can unmask an IRQ whose line is already asserted: it is entered at once.
template <class M, int N>
void cli(uint32_t)
{
    Cpu.status &= uint8_t(~FLAG_I);
    step<M, N>();
    cpu_check_irq();
}
template <class M, int N>
void plp(uint32_t)
{
    cpu_set_status(pull());
    step<M, N>();
    cpu_check_irq();
}

void idle_branch_back(uint32_t branch_word);
void idle_jump_to_itself(uint32_t jump_cycles);

// The branch offsets that may close a wait loop: back over up to seven instructions.
constexpr uint8_t WAIT_LOOP_FARTHEST = 0xE9, WAIT_LOOP_SPAN = 0xFE - WAIT_LOOP_FARTHEST;

// Branches: the taken form costs one cycle more, also across a page. A short branch
// back may close a wait loop.
#define BRANCH_OP(name, condition)                                        \
    template <class M, int N>                                             \
    void name(uint32_t w)                                                 \
    {                                                                     \
        if (condition) {                                                  \
            Cpu.pc = uint16_t(Cpu.pc + 2 + int8_t(uint8_t(o8(w))));       \
            Cpu.cycles += N + 1;                                          \
            if (uint8_t(o8(w) - WAIT_LOOP_FARTHEST) <= WAIT_LOOP_SPAN)    \
                [[unlikely]] idle_branch_back(w);                         \
        } else {                                                          \
            step<M, N>();                                                 \
        }                                                                 \
    }

BRANCH_OP(bpl, !(Cpu.sign & 0x80))
BRANCH_OP(bmi, Cpu.sign & 0x80)
BRANCH_OP(bvc, !(Cpu.status & FLAG_V))
BRANCH_OP(bvs, Cpu.status & FLAG_V)
BRANCH_OP(bcc, !(Cpu.result & 0x100))
BRANCH_OP(bcs, Cpu.result & 0x100)
BRANCH_OP(bne, Cpu.result & 0xFF)
BRANCH_OP(beq, !(Cpu.result & 0xFF))
#undef BRANCH_OP

template <class M, int N>
void jmp(uint32_t w)
{
    if constexpr (std::is_same_v<M, Ind>) {
        uint32_t pointer = o16(w);
        uint8_t low = read_mem(pointer);
        uint8_t high = read_mem((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
        Cpu.pc = uint16_t(low | high << 8);
        Cpu.cycles += N;
    } else {
        bool to_itself = Cpu.pc == o16(w);
        Cpu.pc = uint16_t(o16(w));
        Cpu.cycles += N;
        if (to_itself) idle_jump_to_itself(N);
    }
}

template <class M, int N>
void jsr(uint32_t w)
{
    uint16_t last = uint16_t(Cpu.pc + 2);  // the address of the operand's last byte
    push(uint8_t(last >> 8));
    push(uint8_t(last));
    Cpu.pc = uint16_t(o16(w));
    Cpu.cycles += N;
}

template <class M, int N>
void rts(uint32_t)
{
    uint8_t low = pull();
    uint8_t high = pull();
    Cpu.pc = uint16_t((low | high << 8) + 1);
    Cpu.cycles += N;
}

template <class M, int N>
void rti(uint32_t)
{
    cpu_set_status(pull());
    uint8_t low = pull();
    uint8_t high = pull();
    Cpu.pc = uint16_t(low | high << 8);
    Cpu.cycles += N;
    cpu_check_irq();
}

// BRK pushes the address two past the opcode and P with bit 4 set.
template <class M, int N>
void brk(uint32_t)
{
    uint16_t ret = uint16_t(Cpu.pc + 2);
    push(uint8_t(ret >> 8));
    push(uint8_t(ret));
    push(cpu_status_byte());
    Cpu.status |= FLAG_I;
    Cpu.pc = memory_vector(0xFFFE);
    Cpu.cycles += N;
}

// $02 n: the emulator trap. Number 0 ends the run; the others set pc themselves.
template <class M, int N>
void trap(uint32_t w)
{
    uint8_t number = uint8_t(o8(w));
    if (number == 0) {
        cpu_stop();
        return;
    }
    trap_dispatch(number);
    Cpu.cycles += N;
}

// The opcodes that hang a real 6502 reset the machine instead.
template <class M, int N>
void halt(uint32_t w)
{
    if (Front->reports_halt_opcodes) {
        printf("Illegal instruction at $%04X: $%02X\n", Cpu.pc, unsigned(w & 0xFF));
        fflush(stdout);
    }
    machine_reset();
}

// The five opcodes the interpreter does not run: reported with their disassembly, then
// the monitor takes over as for an unknown trap. PC stays on the opcode, so continuing
// meets it again; the program never ends the emulator this way.
template <class M, int N>
void fatal(uint32_t w)
{
    printf("Illegal instruction at $%04X: $%02X\n", Cpu.pc, unsigned(w & 0xFF));
    Hooks.disassemble(Cpu.pc);
    printf("\n");
    fflush(stdout);
    Hooks.monitor_request();
    Cpu.cycles += N;
}

using OpcodeHandler = void (*)(uint32_t opword);

// One entry per opcode: handler, addressing mode, base cycles. Branches add one cycle
// when taken; no opcode adds a cycle for crossing a page.
#define E(name, mode, cycles) &name<mode, cycles>

// clang-format off
constexpr OpcodeHandler Opcodes[256] = {
//          x0               x1                 x2                x3                  x4               x5               x6                x7                  x8               x9                 xA                xB                  xC                xD                xE                xF
/* 0x */ E(brk,Imp,7),   E(ora,IndX,6),   E(trap,Imm,3),   E(aslora,IndX,8), E(noop,Zp,3),   E(ora,Zp,3),    E(asl,Zp,5),     E(aslora,Zp,5),   E(php,Imp,3),   E(ora,Imm,2),    E(asl,Acc,2),    E(andnc,Imm,2),   E(noop,Abs,4),   E(ora,Abs,4),    E(asl,Abs,6),    E(aslora,Abs,6),
/* 1x */ E(bpl,Rel,2),   E(ora,IndY,5),   E(halt,Imp,0),   E(aslora,IndY,8), E(noop,ZpX,4),  E(ora,ZpX,4),   E(asl,ZpX,6),    E(aslora,ZpX,6),  E(clc,Imp,2),   E(ora,AbsY,4),   E(noop,Imp,2),   E(aslora,AbsY,7), E(noop,AbsX,5),  E(ora,AbsX,4),   E(asl,AbsX,7),   E(aslora,AbsX,7),
/* 2x */ E(jsr,Abs,6),   E(and_,IndX,6),  E(halt,Imp,0),   E(roland,IndX,8), E(bit,Zp,3),    E(and_,Zp,3),   E(rol,Zp,5),     E(roland,Zp,5),   E(plp,Imp,4),   E(and_,Imm,2),   E(rol,Acc,2),    E(fatal,Imp,2),   E(bit,Abs,4),    E(and_,Abs,4),   E(rol,Abs,6),    E(roland,Abs,6),
/* 3x */ E(bmi,Rel,2),   E(and_,IndY,5),  E(halt,Imp,0),   E(roland,IndY,8), E(noop,ZpX,4),  E(and_,ZpX,4),  E(rol,ZpX,6),    E(roland,ZpX,6),  E(sec,Imp,2),   E(and_,AbsY,4),  E(noop,Imp,2),   E(roland,AbsY,7), E(noop,AbsX,5),  E(and_,AbsX,4),  E(rol,AbsX,7),   E(roland,AbsX,7),
/* 4x */ E(rti,Imp,6),   E(eor,IndX,6),   E(halt,Imp,0),   E(lsreor,IndX,8), E(noop,Zp,3),   E(eor,Zp,3),    E(lsr,Zp,5),     E(lsreor,Zp,5),   E(pha,Imp,3),   E(eor,Imm,2),    E(lsr,Acc,2),    E(andlsr,Imm,2),  E(jmp,Abs,3),    E(eor,Abs,4),    E(lsr,Abs,6),    E(lsreor,Abs,6),
/* 5x */ E(bvc,Rel,2),   E(eor,IndY,5),   E(halt,Imp,0),   E(lsreor,IndY,8), E(noop,ZpX,4),  E(eor,ZpX,4),   E(lsr,ZpX,6),    E(lsreor,ZpX,6),  E(cli,Imp,2),   E(eor,AbsY,4),   E(noop,Imp,2),   E(lsreor,AbsY,7), E(noop,AbsX,5),  E(eor,AbsX,4),   E(lsr,AbsX,7),   E(lsreor,AbsX,7),
/* 6x */ E(rts,Imp,6),   E(adc_,IndX,6),  E(halt,Imp,0),   E(roradc,IndX,8), E(noop,Zp,3),   E(adc_,Zp,3),   E(ror,Zp,5),     E(roradc,Zp,5),   E(pla,Imp,4),   E(adc_,Imm,2),   E(ror,Acc,2),    E(fatal,Imp,2),   E(jmp,Ind,5),    E(adc_,Abs,4),   E(ror,Abs,6),    E(roradc,Abs,6),
/* 7x */ E(bvs,Rel,2),   E(adc_,IndY,5),  E(halt,Imp,0),   E(roradc,IndY,8), E(noop,ZpX,4),  E(adc_,ZpX,4),  E(ror,ZpX,6),    E(roradc,ZpX,6),  E(sei,Imp,2),   E(adc_,AbsY,4),  E(noop,Imp,2),   E(roradc,AbsY,7), E(noop,AbsX,5),  E(adc_,AbsX,4),  E(ror,AbsX,7),   E(roradc,AbsX,7),
/* 8x */ E(noop,Imm,2),  E(sta,IndX,6),   E(noop,Imm,2),   E(standx,IndX,6), E(sty,Zp,3),    E(sta,Zp,3),    E(stx,Zp,3),     E(standx,Zp,2),   E(dey,Imp,2),   E(noop,Imm,2),   E(txa,Imp,2),    E(fatal,Imp,2),   E(sty,Abs,4),    E(sta,Abs,4),    E(stx,Abs,4),    E(standx,Abs,3),
/* 9x */ E(bcc,Rel,2),   E(sta,IndY,6),   E(halt,Imp,0),   E(fatal,Imp,2),   E(sty,ZpX,4),   E(sta,ZpX,4),   E(stx,ZpY,4),    E(standx,ZpY,4),  E(tya,Imp,2),   E(sta,AbsY,5),   E(txs,Imp,2),    E(fatal,Imp,2),   E(andyhi,AbsX,5), E(sta,AbsX,5),   E(andxhi,AbsY,5), E(andaxhi,AbsY,5),
/* Ax */ E(ldy,Imm,2),   E(lda,IndX,6),   E(ldx,Imm,2),    E(ldax,IndX,6),   E(ldy,Zp,3),    E(lda,Zp,3),    E(ldx,Zp,3),     E(ldax,Zp,3),     E(tay,Imp,2),   E(lda,Imm,2),    E(tax,Imp,2),    E(andtax,Imm,2),  E(ldy,Abs,4),    E(lda,Abs,4),    E(ldx,Abs,4),    E(ldax,Abs,4),
/* Bx */ E(bcs,Rel,2),   E(lda,IndY,5),   E(halt,Imp,0),   E(ldax,IndY,5),   E(ldy,ZpX,4),   E(lda,ZpX,4),   E(ldx,ZpY,4),    E(ldax,ZpY,4),    E(clv,Imp,2),   E(lda,AbsY,4),   E(tsx,Imp,2),    E(andsp,AbsY,4),  E(ldy,AbsX,4),   E(lda,AbsX,4),   E(ldx,AbsY,4),   E(ldax,AbsY,5),
/* Cx */ E(cpy,Imm,2),   E(cmp,IndX,6),   E(noop,Imm,2),   E(deccmp,IndX,8), E(cpy,Zp,3),    E(cmp,Zp,3),    E(dec,Zp,5),     E(deccmp,Zp,5),   E(iny,Imp,2),   E(cmp,Imm,2),    E(dex,Imp,2),    E(andxsub,Imm,2), E(cpy,Abs,4),    E(cmp,Abs,4),    E(dec,Abs,6),    E(deccmp,Abs,6),
/* Dx */ E(bne,Rel,2),   E(cmp,IndY,5),   E(halt,Imp,0),   E(deccmp,IndY,8), E(noop,ZpX,4),  E(cmp,ZpX,4),   E(dec,ZpX,6),    E(deccmp,ZpX,6),  E(cld,Imp,2),   E(cmp,AbsY,4),   E(noop,Imp,2),   E(deccmp,AbsY,7), E(noop,AbsX,5),  E(cmp,AbsX,4),   E(dec,AbsX,7),   E(deccmp,AbsX,7),
/* Ex */ E(cpx,Imm,2),   E(sbc_,IndX,6),  E(noop,Imm,2),   E(incsbc,IndX,8), E(cpx,Zp,3),    E(sbc_,Zp,3),   E(inc,Zp,5),     E(incsbc,Zp,5),   E(inx,Imp,2),   E(sbc_,Imm,2),   E(nop,Imp,2),    E(sbc_,Imm,2),    E(cpx,Abs,4),    E(sbc_,Abs,4),   E(inc,Abs,6),    E(incsbc,Abs,6),
/* Fx */ E(beq,Rel,2),   E(sbc_,IndY,5),  E(halt,Imp,0),   E(incsbc,IndY,8), E(noop,ZpX,4),  E(sbc_,ZpX,4),  E(inc,ZpX,6),    E(incsbc,ZpX,6),  E(sed,Imp,2),   E(sbc_,AbsY,4),  E(noop,Imp,2),   E(incsbc,AbsY,7), E(noop,AbsX,5),  E(sbc_,AbsX,4),  E(inc,AbsX,7),   E(incsbc,AbsX,7),
};
// clang-format on
#undef E

// ---------------------------------------------------------------------------------
// The loop.

// Instruction fetch straight from a store: RAM, Basic ROM and Kernel ROM (kinds 3-5).
constexpr auto FetchStore = [] {
    std::array<const uint8_t*, ACCESS_KIND_COUNT> stores{};
    stores[KIND_RAM] = Ram;
    stores[KIND_BASIC] = RomSpace;
    stores[KIND_KERNEL] = RomSpace;
    return stores;
}();

// ---------------------------------------------------------------------------------
// Wait loops. A program waiting for an interrupt to change a byte spins in a loop of a
// load and a branch back to it; a program polling the keyboard rewrites port A and
// reads port B in a short loop; a program with nothing left to do jumps to itself.
// Such a loop repeats itself exactly until the next timed action when every read in it
// changes nothing and gives the same value each time (RAM, ROM, registers marked
// stable in AccessPurity; zero-page reads reach RAM, $00/$01 its copy, directly),
// every write stores the value already held where a write only stores (RAM, latches
// marked there), and a round leaves the registers and flags as it found them. A read
// that records something besides (a keyboard scan) is allowed once a round; what the
// skipped reads would have recorded is recorded at their cycles.
//
// The interpreter runs one round for real, checking each access before it is made;
// when the round closes with the branch taken back to the state it started from, every
// later round repeats it, and the interpreter goes to the end of the first of its
// instructions that ends at or after the due action, in the state the round had
// there. Any other outcome leaves the processor where the real run has got to. A loop
// entered at its branch, with flags its load does not give (as on the return from the
// interrupt that changed the byte), closes only if its round gives them again.
// Nothing is skipped while a check is forced (next_action_cycle 0): the monitor's
// stepping and breakpoints, and interrupts made after an instruction. The loop's
// instructions must come straight from a store, as a fetch through a handler may read
// a chip register.

enum WaitAccess : uint8_t {
    WAIT_NOT_ALLOWED,
    WAIT_NO_ACCESS,  // immediate or implied: registers and flags only
    WAIT_READ_ZP,
    WAIT_READ_ABS,
    WAIT_WRITE_ZP,
    WAIT_WRITE_ABS,
};
struct WaitOp {
    WaitAccess access;
    uint8_t reg;  // of a store: 0 A, 1 X, 2 Y
};

// The instructions a wait loop may consist of: no stack, no read-modify-write, no jump,
// no change to I, and only addresses that do not depend on the registers.
constexpr auto WaitLoopOps = [] {
    std::array<WaitOp, 256> ops{};
    // LDA LDX LDY AND ORA EOR CMP CPX CPY ADC SBC immediate; TAX TAY TXA TYA CLC SEC CLV NOP.
    for (uint8_t op : {0xA9, 0xA2, 0xA0, 0x29, 0x09, 0x49, 0xC9, 0xE0, 0xC0, 0x69, 0xE9, 0xAA, 0xA8, 0x8A, 0x98,
                       0x18, 0x38, 0xB8, 0xEA})
        ops[op] = {WAIT_NO_ACCESS, 0};
    // The same loads, logic, compares and arithmetic, and BIT, in the zero page and absolute.
    for (uint8_t op : {0xA5, 0xA6, 0xA4, 0x25, 0x05, 0x45, 0xC5, 0xE4, 0xC4, 0x24, 0x65, 0xE5})
        ops[op] = {WAIT_READ_ZP, 0};
    for (uint8_t op : {0xAD, 0xAE, 0xAC, 0x2D, 0x0D, 0x4D, 0xCD, 0xEC, 0xCC, 0x2C, 0x6D, 0xED})
        ops[op] = {WAIT_READ_ABS, 0};
    ops[0x85] = {WAIT_WRITE_ZP, 0};  // STA
    ops[0x86] = {WAIT_WRITE_ZP, 1};  // STX
    ops[0x84] = {WAIT_WRITE_ZP, 2};  // STY
    ops[0x8D] = {WAIT_WRITE_ABS, 0};
    ops[0x8E] = {WAIT_WRITE_ABS, 1};
    ops[0x8C] = {WAIT_WRITE_ABS, 2};
    return ops;
}();

// True when the instruction, run now, changes nothing but registers and flags and reads
// what it would read in any later round.
bool wait_access_repeats(uint32_t word)
{
    WaitOp op = WaitLoopOps[word & 0xFF];
    uint8_t value = op.reg == 0 ? Cpu.a : op.reg == 1 ? Cpu.x : Cpu.y;
    switch (op.access) {
    case WAIT_NO_ACCESS:
    case WAIT_READ_ZP: return true;  // zero-page reads reach RAM ($00/$01: its copy) directly
    case WAIT_READ_ABS: {
        return AccessPurity[CurrentMap[o16(word)]].read_repeats;
    }
    case WAIT_WRITE_ZP: return o8(word) >= 2 && Ram[o8(word)] == value;
    case WAIT_WRITE_ABS: {
        uint8_t* (*latch)(uint32_t) = AccessPurity[CurrentMap[o16(word)]].write_latch;
        return latch && *latch(o16(word)) == value;
    }
    default: return false;
    }
}

bool same_registers(const Cpu6510& a, const Cpu6510& b)
{
    return a.a == b.a && a.x == b.x && a.y == b.y && a.sp == b.sp && a.status == b.status &&
           a.result == b.result && a.sign == b.sign;
}


bool same_state(const Cpu6510& a, const Cpu6510& b)
{
    return a.pc == b.pc && a.opword == b.opword && same_registers(a, b);
}

// From the end of instruction `CpuWaitLoop.at`, which the processor has reached: every
// instruction that ends before the due action is gone through, and the processor is
// left at the end of the first that ends at or after it.
void wait_loop_skip(uint32_t due)
{
    uint32_t now = Cpu.cycles;
    uint32_t round = CpuWaitLoop.round;
    uint32_t at_end = CpuWaitLoop.after[CpuWaitLoop.at].cycles;  // 1 .. round
    // Position from the start of the round the processor is in.
    uint32_t target = due - now + at_end;
    uint32_t rounds = (target - 1) / round;
    uint32_t rest = target - rounds * round;  // 1 .. round
    int land = 0;
    while (CpuWaitLoop.after[land].cycles < rest) land++;
    uint32_t landing = rounds * round + CpuWaitLoop.after[land].cycles - at_end;
    if (CpuWaitLoop.noted >= 0) {
        // The noted instruction's reads that start before the landing instruction ends.
        uint32_t start = CpuWaitLoop.noted ? CpuWaitLoop.after[CpuWaitLoop.noted - 1].cycles : 0;
        uint32_t first = start >= at_end ? start - at_end : start + round - at_end;
        if (first < landing) CpuWaitLoop.note(CpuWaitLoop.noted_address, now + first, round, (landing - 1 - first) / round + 1);
    }
    Cpu = CpuWaitLoop.after[land];
    Cpu.cycles = now + landing;
    CpuWaitLoop.at = land;
}

// Called with PC at the target of a branch taken back.
void io_wait_loop(uint32_t branch_word)
{
    uint16_t top = Cpu.pc;
    uint16_t branch_pc = uint16_t(top - 2 - int8_t(uint8_t(o8(branch_word))));
    Cpu6510 start = Cpu;
    int n = 0;
    bool closed = false;
    CpuWaitLoop.active = false;
    CpuWaitLoop.noted = -1;
    CpuInWaitLoopRound = true;
    // The same fetch and the same check for due actions as cpu_run, instruction by
    // instruction: what runs here is the real run.
    while (n < WAIT_LOOP_LENGTH) {
        uint32_t pc = Cpu.pc;
        const uint8_t* store = FetchStore[CurrentMap[pc]];
        if (!store || pc >= 0xFFFE) break;
        uint32_t word;
        memcpy(&word, store + pc, sizeof word);
        word &= 0xFFFFFF;
        bool last = pc == branch_pc;
        if (last ? (word & 0x1F) != 0x10 : !wait_access_repeats(word)) break;
        if (WaitLoopOps[word & 0xFF].access == WAIT_READ_ABS) {
            const RegisterPurity& purity = AccessPurity[CurrentMap[o16(word)]];
            if (purity.read_note) {
                if (CpuWaitLoop.noted >= 0) break;
                CpuWaitLoop.noted = n;
                CpuWaitLoop.noted_address = o16(word);
                CpuWaitLoop.note = purity.read_note;
            }
        }
        Cpu.opword = word;
        Opcodes[word & 0xFF](word);
        CpuWaitLoop.after[n] = Cpu;
        CpuWaitLoop.after[n++].cycles -= start.cycles;
        if (Cpu.cycles >= Scheduler.next_action_cycle) break;
        if (last) {
            closed = true;
            break;
        }
    }
    CpuInWaitLoopRound = false;
    uint32_t due = Scheduler.next_action_cycle;
    if (!closed || Cpu.pc != top || !same_registers(Cpu, start) || due == CYCLE_IDLE) return;
    CpuWaitLoop.active = true;
    CpuWaitLoop.at = n - 1;
    CpuWaitLoop.round = CpuWaitLoop.after[n - 1].cycles;
    CpuWaitLoop.map = CurrentMap;
    wait_loop_skip(due);
}

// After the due actions have run: when the processor stands where the last skip left
// it, in the same state and memory map, the loop goes on to the next action.
bool wait_loop_resume()
{
    uint32_t due = Scheduler.next_action_cycle;
    if (!same_state(Cpu, CpuWaitLoop.after[CpuWaitLoop.at]) || CpuWaitLoop.map != CurrentMap || due == CYCLE_IDLE || due <= Cpu.cycles) {
        CpuWaitLoop.active = false;
        return false;
    }
    wait_loop_skip(due);
    return true;
}

// Called with PC at the target of a short branch taken back.
[[gnu::noinline]] void idle_branch_back(uint32_t branch_word)
{
    uint32_t due = Scheduler.next_action_cycle;
    // A check forced, no action at all, or the branch of the round being run.
    if (due <= Cpu.cycles || due == CYCLE_IDLE || CpuInWaitLoopRound) return;
    io_wait_loop(branch_word);
}

// Called with PC at a JMP that has just jumped to itself: the rounds up to the first
// that ends at or after the due cycle.
[[gnu::noinline]] void idle_jump_to_itself(uint32_t jump_cycles)
{
    uint32_t due = Scheduler.next_action_cycle;
    uint32_t pc = Cpu.pc;
    if (due <= Cpu.cycles || due == CYCLE_IDLE || pc >= 0xFFFE || !FetchStore[CurrentMap[pc]]) return;
    Cpu.cycles += (due - Cpu.cycles + jump_cycles - 1) / jump_cycles * jump_cycles;
}

[[gnu::noinline]] uint32_t fetch_through_handlers(uint32_t pc)
{
    // Each byte through the handler of its own address; after $FFFF comes $0000.
    uint32_t b0 = mem_read(pc);
    uint32_t b1 = mem_read((pc + 1) & 0xFFFF);
    uint32_t b2 = mem_read((pc + 2) & 0xFFFF);
    return b0 | b1 << 8 | b2 << 16;
}

// Runs the due actions; true when the run is to end. The loop's own events come first,
// also when an action raised one and then recomputed the scheduler.
[[gnu::noinline]] bool run_due_actions()
{
    for (;;) {
        // A quit signal: the program ends through its normal way out. Checked at every
        // action (every raster line at the latest), so a forced check that the scheduler
        // overwrote at the moment of the signal costs at most 63 cycles.
        if (quit_signal_pending()) return true;
        if (CpuEvents.pending) {
            CpuEvents.pending = false;
            scheduler_recompute();
            if (void (*task)() = CpuEvents.boundary_task) {
                CpuEvents.boundary_task = nullptr;
                task();
            }
            if (CpuEvents.stop) {
                CpuEvents.stop = false;
                return true;
            }
        } else {
            Scheduler.next_action();
        }
        if (!CpuEvents.pending && Cpu.cycles < Scheduler.next_action_cycle) {
            if (!CpuWaitLoop.active || !wait_loop_resume()) return false;
        }
    }
}

void run_standard()
{
    CpuWaitLoop.active = false;
    for (;;) {
        uint32_t pc = Cpu.pc;
        const uint8_t* store = FetchStore[CurrentMap[pc]];
        uint32_t word;
        // The stores carry padding, but an instruction at $FFFE or $FFFF must take its
        // operand bytes from $0000 onwards.
        if (store && pc < 0xFFFE) [[likely]] {
            memcpy(&word, store + pc, sizeof word);
            word &= 0xFFFFFF;
        } else {
            word = fetch_through_handlers(pc);
        }
        Cpu.opword = word;
        Opcodes[word & 0xFF](word);
        if (Cpu.cycles >= Scheduler.next_action_cycle) [[unlikely]] {
            if (run_due_actions()) return;
        }
    }
}

constexpr CpuBehaviour StandardBehaviour = {run_standard, irq_request_standard, nmi_request_standard,
                                            cpu_reset_standard};

}  // namespace

CpuBehaviour CpuMode = StandardBehaviour;

void cpu_select_standard() { CpuMode = StandardBehaviour; }

void cpu_run() { CpuMode.run(); }

void cpu_forget_wait_loop() { CpuWaitLoop.active = false; }

void cpu_stop_from_signal()
{
    // Plain stores only, safe in a signal handler.
    CpuEvents.pending = true;
    Scheduler.next_action_cycle = 0;
}

void cpu_at_next_boundary(void (*task)())
{
    CpuEvents.boundary_task = task;
    force_action_check();
}

void cpu_stop()
{
    CpuEvents.stop = true;
    force_action_check();
}

uint8_t cpu_status_byte()
{
    return uint8_t((Cpu.status & 0x7C) | ((Cpu.result >> 8) & 1) | (Cpu.sign & 0x80) |
                   ((Cpu.result & 0xFF) == 0 ? FLAG_Z : 0) | 0x30);
}

void cpu_set_status(uint8_t value)
{
    Cpu.status = value;
    Cpu.result = uint32_t(value & 1) << 8 | ((value & 2) ^ 2);
    Cpu.sign = value;
}

void cpu_push(uint8_t value) { push(value); }
uint8_t cpu_pull() { return pull(); }

void cpu_check_irq()
{
    if (Scheduler.irq_line && !(Cpu.status & FLAG_I)) irq_enter();
}
