// The hardware-exact 6510: one function per opcode making its bus cycles in the chip's
// order through inline read and write steps; interrupts, halts and resets between the
// instructions. The cycle sequences are those of the published NMOS timing tables and
// bus traces; see core/cpu_exact.h for the time convention.
#include "core/cpu_exact.h"

#include <array>
#include <iterator>
#include <type_traits>

#include "core/cpu.h"
#include "core/cpu_alu.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"

CpuExactState CpuExact;
CpuExactWatchState CpuExactWatch;
void (*CpuExactWatchHook)(uint16_t address, uint8_t value);

namespace {

using namespace cpu_alu;

// ---------------------------------------------------------------------------------
// Bus cycles.

// The stores a read reaches directly, by AccessKind: RAM and the three ROMs. A write to
// a ROM lands in the RAM underneath. Null: the kind's handler.
constexpr auto ReadStore = [] {
    std::array<const uint8_t*, ACCESS_KIND_COUNT> stores{};
    stores[KIND_RAM] = Ram;
    stores[KIND_BASIC] = RomSpace;
    stores[KIND_KERNEL] = RomSpace;
    stores[KIND_CHARROM] = RomSpace;
    return stores;
}();
constexpr auto WritesRam = [] {
    std::array<bool, ACCESS_KIND_COUNT> ram{};
    ram[KIND_RAM] = ram[KIND_BASIC] = ram[KIND_KERNEL] = ram[KIND_CHARROM] = true;
    return ram;
}();

template <bool Inside>
void run_actions();
template <bool Last>
void stall_reads();

// Every timed action due at or before this cycle, before the cycle's access.
inline void actions_due()
{
    if (Cpu.cycles >= Scheduler.next_action_cycle) [[unlikely]] run_actions<true>();
}

inline uint8_t access_read(uint16_t address)
{
    uint8_t kind = CurrentMap[address];
    if (const uint8_t* store = ReadStore[kind]) return store[address];
    return ReadHandlers[kind](address);
}

// The interrupt lines as the processor looks at them: an NMI edge, or IRQ low with I clear.
inline bool interrupt_seen()
{
    return CpuExact.nmi_edge || (Scheduler.irq_line && !(Cpu.status & FLAG_I));
}

inline void look_at_lines() { CpuExact.interrupt_due = interrupt_seen(); }

// A read cycle. In an instruction's last cycle (Last) the lines are looked at before
// the cycle's actions run.
template <bool Last>
inline uint8_t read_cycle(uint16_t address)
{
    if constexpr (Last) look_at_lines();
    actions_due();
    if (Cpu.cycles < CpuExact.read_stall_until) [[unlikely]] stall_reads<Last>();
    uint8_t value = access_read(address);
    Cpu.cycles++;
    return value;
}

inline uint8_t read(uint16_t address) { return read_cycle<false>(address); }
inline uint8_t read_last(uint16_t address) { return read_cycle<true>(address); }

inline void write(uint16_t address, uint8_t value)
{
    actions_due();
    uint8_t kind = CurrentMap[address];
    if (WritesRam[kind]) {
        if (CpuExactWatch.pages[address >> 8]) [[unlikely]]
            CpuExactWatchHook(address, value);
        Ram[address] = value;
    } else
        WriteHandlers[kind](address, value);
    Cpu.cycles++;
}

inline void write_last(uint16_t address, uint8_t value)
{
    look_at_lines();
    write(address, value);
}

// Cycles pass without an access while BA holds the bus; actions run in each. In an
// instruction's last read, the look in the cycle that reads counts.
template <bool Last>
[[gnu::noinline]] void stall_reads()
{
    CpuExact.stalled = true;
    do {
        Cpu.cycles++;
        if constexpr (Last) look_at_lines();
        actions_due();
    } while (Cpu.cycles < CpuExact.read_stall_until);
}

inline void push(uint8_t value)
{
    write(uint16_t(0x100 | Cpu.sp), value);
    Cpu.sp = uint8_t(Cpu.sp - 1);
}

// The stack as the chip addresses it before pulling: a read at S, thrown away.
inline void peek_stack() { read(uint16_t(0x100 | Cpu.sp)); }

inline uint8_t pull()
{
    Cpu.sp = uint8_t(Cpu.sp + 1);
    return read(uint16_t(0x100 | Cpu.sp));
}

inline uint8_t pull_last()
{
    Cpu.sp = uint8_t(Cpu.sp + 1);
    return read_last(uint16_t(0x100 | Cpu.sp));
}

// The address an indexed access reads first, before the carry reaches the high byte.
inline uint16_t unfixed(uint16_t base, uint16_t address) { return uint16_t((base & 0xFF00) | (address & 0xFF)); }

inline bool page_crossed(uint16_t base, uint16_t address) { return (base ^ address) & 0xFF00; }

// ---------------------------------------------------------------------------------
// Addressing modes, from the byte after the opcode (PC + 1) on. `load` makes the cycles
// up to the operand byte and reads it as the last cycle; `address` makes the cycles a
// store or read-modify-write makes before its accesses at the address: indexed modes
// always read once at the unfixed address then.

// Implied and accumulator: the byte after the opcode is read and thrown away.
struct Imp {
    static constexpr int length = 1;
};
struct Acc {
    static constexpr int length = 1;
};
// Branches and JMP indirect make their own cycles.
struct Rel {};
struct Ind {};

struct Imm {
    static constexpr int length = 2;
    static uint8_t load(uint16_t pc) { return read_last(uint16_t(pc + 1)); }
};

struct Zp {
    static constexpr int length = 2;
    static uint16_t address(uint16_t pc) { return read(uint16_t(pc + 1)); }
    static uint8_t load(uint16_t pc) { return read_last(address(pc)); }
};

// Zero page indexed: the base is read once while the index is added; the sum wraps in
// the zero page.
template <int Index>
struct ZpIndexed {
    static constexpr int length = 2;
    static uint16_t address(uint16_t pc)
    {
        uint8_t base = read(uint16_t(pc + 1));
        read(base);
        return uint8_t(base + (Index ? Cpu.y : Cpu.x));
    }
    static uint8_t load(uint16_t pc) { return read_last(address(pc)); }
};
using ZpX = ZpIndexed<0>;
using ZpY = ZpIndexed<1>;

struct Abs {
    static constexpr int length = 3;
    static uint16_t address(uint16_t pc)
    {
        uint8_t low = read(uint16_t(pc + 1));
        return uint16_t(low | read(uint16_t(pc + 2)) << 8);
    }
    static uint8_t load(uint16_t pc) { return read_last(address(pc)); }
};

// Absolute indexed and (zero page),Y: `base` makes the cycles up to the 16-bit base.
template <class Mode>
struct Indexed {
    static uint16_t address(uint16_t pc)
    {
        uint16_t base = Mode::base(pc);
        uint16_t address = uint16_t(base + Mode::index());
        read(unfixed(base, address));
        return address;
    }
    // A read crossing a page takes one more cycle: the first read is then thrown away.
    static uint8_t load(uint16_t pc)
    {
        uint16_t base = Mode::base(pc);
        uint16_t address = uint16_t(base + Mode::index());
        if (page_crossed(base, address)) read(unfixed(base, address));
        return read_last(address);
    }
};

template <int Index>
struct AbsIndexed : Indexed<AbsIndexed<Index>> {
    static constexpr int length = 3;
    static uint8_t index() { return Index ? Cpu.y : Cpu.x; }
    static uint16_t base(uint16_t pc) { return Abs::address(pc); }
};
using AbsX = AbsIndexed<0>;
using AbsY = AbsIndexed<1>;

// The pointer in the zero page, its high byte wrapping inside it.
inline uint16_t zero_page_pointer(uint8_t at)
{
    uint8_t low = read(at);
    return uint16_t(low | read(uint8_t(at + 1)) << 8);
}

struct IndY : Indexed<IndY> {
    static constexpr int length = 2;
    static uint8_t index() { return Cpu.y; }
    static uint16_t base(uint16_t pc) { return zero_page_pointer(read(uint16_t(pc + 1))); }
};

// (zero page,X): the pointer's address is read once while X is added.
struct IndX {
    static constexpr int length = 2;
    static uint16_t address(uint16_t pc)
    {
        uint8_t at = read(uint16_t(pc + 1));
        read(at);
        return zero_page_pointer(uint8_t(at + Cpu.x));
    }
    static uint8_t load(uint16_t pc) { return read_last(address(pc)); }
};

inline void step(int length) { Cpu.pc = uint16_t(Cpu.pc + length); }

// The idle cycle of an implied or accumulator opcode, its last.
inline void idle_last() { read_last(uint16_t(Cpu.pc + 1)); }

// Read-modify-write: the byte read, written back unchanged (the chip's first write),
// then the new byte written.
template <class M, class F>
inline uint8_t modify(F f)
{
    uint16_t address = M::address(Cpu.pc);
    uint8_t old = read(address);
    write(address, old);
    uint8_t value = f(old);
    write_last(address, value);
    return value;
}

// ---------------------------------------------------------------------------------
// Arithmetic with the NMOS decimal mode.

void adc(uint8_t m)
{
    uint32_t a = Cpu.a;
    uint32_t c = carry();
    uint32_t sum = a + m + c;
    if (!(Cpu.status & FLAG_D)) {
        set_v(((a ^ ~uint32_t(m)) & (a ^ sum)) & 0x80);
        Cpu.a = uint8_t(sum);
        set_nzc(sum);
        return;
    }
    // The adder corrects a low digit above 9 by 6 and carries into the high digit; N and
    // V come from the high digit before its own correction, Z from the binary sum, C
    // from the corrected high digit. Digits that are no BCD go through the same steps.
    uint32_t low = (a & 0x0F) + (m & 0x0F) + c;
    if (low > 0x09) low += 0x06;
    uint32_t high = (a & 0xF0) + (m & 0xF0) + (low > 0x0F ? 0x10 : 0);
    set_v(((a ^ ~uint32_t(m)) & (a ^ high)) & 0x80);
    Cpu.sign = uint8_t(high);
    if (high > 0x90) high += 0x60;
    Cpu.a = uint8_t((high & 0xF0) | (low & 0x0F));
    Cpu.result = (high > 0xFF ? 0x100 : 0) | (sum & 0xFF);
}

void sbc(uint8_t m)
{
    uint32_t a = Cpu.a;
    uint32_t c = carry();
    uint32_t sum = a + (m ^ 0xFF) + c;  // bit 8 is the no-borrow
    // Every flag comes from the binary difference, in decimal mode too.
    set_v(((a ^ m) & (a ^ sum)) & 0x80);
    set_nzc(sum & 0x1FF);
    if (!(Cpu.status & FLAG_D)) {
        Cpu.a = uint8_t(sum);
        return;
    }
    // A digit that borrowed is corrected by 6; the low digit's borrow goes to the high one.
    int low = int(a & 0x0F) - int(m & 0x0F) - int(c ^ 1);
    int high = int(a & 0xF0) - int(m & 0xF0);
    if (low < 0) {
        low -= 0x06;
        high -= 0x10;
    }
    if (high < 0) high -= 0x60;
    Cpu.a = uint8_t((high & 0xF0) | (low & 0x0F));
}

// ARR: AND, then ROR with the carry. In binary mode C is bit 6 of the result and V is
// bit 6 XOR bit 5. In decimal mode N and Z come from the rotated byte, V from bit 6
// changing, and the ALU's decimal correction is applied to the AND's digits.
void arr(uint8_t m)
{
    uint8_t t = Cpu.a & m;
    uint8_t r = uint8_t(t >> 1 | carry() << 7);
    Cpu.sign = r;
    if (!(Cpu.status & FLAG_D)) {
        Cpu.result = uint32_t((r >> 6) & 1) << 8 | r;
        set_v(((r >> 6) ^ (r >> 5)) & 1);
        Cpu.a = r;
        return;
    }
    uint8_t rotated = r;
    set_v((t ^ r) & 0x40);
    if ((t & 0x0F) + (t & 0x01) > 0x05) r = uint8_t((r & 0xF0) | ((r + 0x06) & 0x0F));
    bool c = (t & 0xF0) + (t & 0x10) > 0x50;
    if (c) r = uint8_t(r + 0x60);
    Cpu.result = (c ? 0x100 : 0) | rotated;
    Cpu.a = r;
}

// ANE and LXA put A on an internal bus that other drivers pull up at the same time;
// the bits that survive are the chip's "magic" constant, which varies between chips and
// with temperature ($EE, $EF, $FE, $FF are seen). $EE is the value measured most often
// on the machine's processor; the constant's bits 0 and 4 dropping while RDY is low is
// left out.
constexpr uint8_t UNSTABLE_BUS_BITS = 0xEE;

// ---------------------------------------------------------------------------------
// Opcodes. Each makes cycles 2 onwards of its instruction (the loop fetched the opcode).

#define LOAD_OP(name, body)                  \
    template <class M>                       \
    void name()                              \
    {                                        \
        uint8_t m = M::load(Cpu.pc);         \
        body;                                \
        step(M::length);                     \
    }

LOAD_OP(lda, set_nz(Cpu.a = m))
LOAD_OP(ldx, set_nz(Cpu.x = m))
LOAD_OP(ldy, set_nz(Cpu.y = m))
LOAD_OP(ora, set_nz(Cpu.a |= m))
LOAD_OP(and_, set_nz(Cpu.a &= m))
LOAD_OP(eor, set_nz(Cpu.a ^= m))
LOAD_OP(adc_, adc(m))
LOAD_OP(sbc_, sbc(m))
LOAD_OP(cmp, compare(Cpu.a, m))
LOAD_OP(cpx, compare(Cpu.x, m))
LOAD_OP(cpy, compare(Cpu.y, m))
LOAD_OP(bit, bit_test(m))
LOAD_OP(lax, set_nz(Cpu.a = Cpu.x = m))
LOAD_OP(las, set_nz(Cpu.a = Cpu.x = Cpu.sp = m & Cpu.sp))
// ANC: C takes bit 7 of the result, as N does.
LOAD_OP(anc, {
    Cpu.a &= m;
    set_nzc(Cpu.a | uint32_t(Cpu.a >> 7) << 8);
})
LOAD_OP(alr, Cpu.a = shift_right(Cpu.a & m))
LOAD_OP(arr_, arr(m))
LOAD_OP(ane, set_nz(Cpu.a = (Cpu.a | UNSTABLE_BUS_BITS) & Cpu.x & m))
LOAD_OP(lxa, set_nz(Cpu.a = Cpu.x = (Cpu.a | UNSTABLE_BUS_BITS) & m))
// SBX: X := (A AND X) - operand, the carry as a compare gives it; no decimal mode, V kept.
LOAD_OP(sbx, {
    uint8_t ax = Cpu.a & Cpu.x;
    compare(ax, m);
    Cpu.x = uint8_t(ax - m);
})
#undef LOAD_OP

// NOP: the implied forms idle, the others read their operand like a load.
template <class M>
void nop()
{
    if constexpr (std::is_same_v<M, Imp>)
        idle_last();
    else
        (void)M::load(Cpu.pc);
    step(M::length);
}

#define STORE_OP(name, value)                           \
    template <class M>                                  \
    void name()                                         \
    {                                                   \
        write_last(M::address(Cpu.pc), value);          \
        step(M::length);                                \
    }

STORE_OP(sta, Cpu.a)
STORE_OP(stx, Cpu.x)
STORE_OP(sty, Cpu.y)
STORE_OP(sax, uint8_t(Cpu.a & Cpu.x))
#undef STORE_OP

// SHA, SHX, SHY, TAS: the register meets the high byte of the base address plus 1 on the
// internal bus, so the byte stored is their AND; with a page crossed, that byte is also
// the page written to. When DMA took the cycle before the write (a read that waited on
// BA), the high byte is gone from the bus and the register is stored as it is.
template <class M>
void store_high_and(uint8_t reg)
{
    uint16_t base = M::base(Cpu.pc);
    uint16_t address = uint16_t(base + M::index());
    CpuExact.stalled = false;
    read(unfixed(base, address));
    uint8_t value = CpuExact.stalled ? reg : uint8_t(reg & ((base >> 8) + 1));
    if (page_crossed(base, address)) address = uint16_t(value << 8 | (address & 0xFF));
    write_last(address, value);
    step(M::length);
}

template <class M>
void sha()
{
    store_high_and<M>(Cpu.a & Cpu.x);
}
template <class M>
void shx()
{
    store_high_and<M>(Cpu.x);
}
template <class M>
void shy()
{
    store_high_and<M>(Cpu.y);
}
// TAS: S := A AND X, then stored as SHA stores.
template <class M>
void tas()
{
    Cpu.sp = Cpu.a & Cpu.x;
    store_high_and<M>(Cpu.sp);
}

// Read-modify-write on memory, or on A in the accumulator form.
#define MODIFY_OP(name, f)                   \
    template <class M>                       \
    void name()                              \
    {                                        \
        if constexpr (std::is_same_v<M, Acc>) { \
            idle_last();                     \
            Cpu.a = f(Cpu.a);                \
        } else {                             \
            modify<M>(f);                    \
        }                                    \
        step(M::length);                     \
    }

MODIFY_OP(asl, shift_left)
MODIFY_OP(rol, rotate_left)
MODIFY_OP(lsr, shift_right)
MODIFY_OP(ror, rotate_right)
MODIFY_OP(inc, increment)
MODIFY_OP(dec, decrement)
#undef MODIFY_OP

// The combined opcodes: the read-modify-write, then A combined with the new byte.
#define COMBINED_OP(name, f, combine)        \
    template <class M>                       \
    void name()                              \
    {                                        \
        uint8_t m = modify<M>(f);            \
        combine;                             \
        step(M::length);                     \
    }

COMBINED_OP(slo, shift_left, set_nz(Cpu.a |= m))
COMBINED_OP(rla, rotate_left, set_nz(Cpu.a &= m))
COMBINED_OP(sre, shift_right, set_nz(Cpu.a ^= m))
COMBINED_OP(rra, rotate_right, adc(m))
COMBINED_OP(dcp, decrement, compare(Cpu.a, m))
COMBINED_OP(isc, increment, sbc(m))
#undef COMBINED_OP

// Implied: the operation takes effect after the last cycle's look at the lines, so CLI,
// SEI and PLP change I only for the next instruction's look.
#define IMPLIED_OP(name, body)               \
    template <class M>                       \
    void name()                              \
    {                                        \
        idle_last();                         \
        body;                                \
        step(1);                             \
    }

IMPLIED_OP(clc, Cpu.result &= 0xFF)
IMPLIED_OP(sec, Cpu.result = (Cpu.result & 0xFF) | 0x100)
IMPLIED_OP(cli, Cpu.status &= uint8_t(~FLAG_I))
IMPLIED_OP(sei, Cpu.status |= FLAG_I)
IMPLIED_OP(cld, Cpu.status &= uint8_t(~FLAG_D))
IMPLIED_OP(sed, Cpu.status |= FLAG_D)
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
#undef IMPLIED_OP

// Pushes: the byte after the opcode is read, then the stack written.
template <class M>
void pha()
{
    read(uint16_t(Cpu.pc + 1));
    look_at_lines();
    push(Cpu.a);
    step(1);
}
template <class M>
void php()
{
    read(uint16_t(Cpu.pc + 1));
    look_at_lines();
    push(cpu_status_byte());
    step(1);
}

// Pulls: the byte after the opcode, the stack at S, then the pulled byte.
template <class M>
void pla()
{
    read(uint16_t(Cpu.pc + 1));
    peek_stack();
    set_nz(Cpu.a = pull_last());
    step(1);
}
template <class M>
void plp()
{
    read(uint16_t(Cpu.pc + 1));
    peek_stack();
    cpu_set_status(pull_last());
    step(1);
}

// Branches look at the lines before their second cycle. Taken, they read the next
// opcode while adding the offset; across a page they read once more at the unfixed
// address, looking at the lines again before that last cycle.
#define BRANCH_OP(name, condition)                                  \
    template <class M>                                              \
    void name()                                                     \
    {                                                               \
        uint8_t offset = read_last(uint16_t(Cpu.pc + 1));           \
        uint16_t next = uint16_t(Cpu.pc + 2);                       \
        if (!(condition)) {                                         \
            Cpu.pc = next;                                          \
            return;                                                 \
        }                                                           \
        read(next);                                                 \
        uint16_t target = uint16_t(next + int8_t(offset));          \
        if (page_crossed(next, target)) {                           \
            CpuExact.interrupt_due |= interrupt_seen();             \
            read(unfixed(next, target));                            \
        }                                                           \
        Cpu.pc = target;                                            \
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

// JMP absolute; JMP indirect, whose pointer's high byte comes from the pointer's own page.
template <class M>
void jmp()
{
    uint16_t pc = Cpu.pc;
    uint8_t low = read(uint16_t(pc + 1));
    if constexpr (std::is_same_v<M, Ind>) {
        uint16_t pointer = uint16_t(low | read(uint16_t(pc + 2)) << 8);
        uint8_t target_low = read(pointer);
        Cpu.pc = uint16_t(target_low | read_last(uint16_t((pointer & 0xFF00) | ((pointer + 1) & 0xFF))) << 8);
    } else {
        Cpu.pc = uint16_t(low | read_last(uint16_t(pc + 2)) << 8);
    }
}

// JSR: the low byte, a read at S, the return address (the operand's last byte) pushed,
// then the high byte.
template <class M>
void jsr()
{
    uint16_t pc = Cpu.pc;
    uint8_t low = read(uint16_t(pc + 1));
    peek_stack();
    uint16_t last = uint16_t(pc + 2);
    push(uint8_t(last >> 8));
    push(uint8_t(last));
    Cpu.pc = uint16_t(low | read_last(last) << 8);
}

template <class M>
void rts()
{
    read(uint16_t(Cpu.pc + 1));
    peek_stack();
    uint8_t low = pull();
    uint16_t target = uint16_t(low | pull() << 8);
    read_last(target);
    Cpu.pc = uint16_t(target + 1);
}

// RTI restores P in its fourth cycle: the look before its last cycle sees the new I.
template <class M>
void rti()
{
    read(uint16_t(Cpu.pc + 1));
    peek_stack();
    cpu_set_status(pull());
    uint8_t low = pull();
    Cpu.pc = uint16_t(low | pull_last() << 8);
}

// IRQ, NMI and BRK from their third cycle: PC and P pushed, I set, the vector read. An
// NMI edge seen before the fourth cycle takes the sequence over. No look at the lines.
void interrupt_entry(uint16_t return_address, uint8_t b_flag)
{
    push(uint8_t(return_address >> 8));
    bool nmi = CpuExact.nmi_edge;
    CpuExact.nmi_edge = false;
    push(uint8_t(return_address));
    push(uint8_t((cpu_status_byte() & ~FLAG_B) | b_flag));
    Cpu.status |= FLAG_I;
    uint16_t vector = nmi ? 0xFFFA : 0xFFFE;
    uint8_t low = read(vector);
    Cpu.pc = uint16_t(low | read(uint16_t(vector + 1)) << 8);
    CpuExact.interrupt_due = false;
}

template <class M>
void brk()
{
    read(uint16_t(Cpu.pc + 1));  // the byte after BRK is skipped
    interrupt_entry(uint16_t(Cpu.pc + 2), FLAG_B);
}

// The halt opcodes: the byte after the opcode is read, then the processor freezes.
template <class M>
void halt()
{
    read(uint16_t(Cpu.pc + 1));
    CpuExact.halted = CpuExact.between = true;
}

// $02: the emulator's trap where the Kernel patch put this number there, three cycles;
// anywhere else a halt opcode.
template <class M>
void trap()
{
    uint8_t number = read(uint16_t(Cpu.pc + 1));
    if (kernel_trap_number(Cpu.pc) != number) {
        CpuExact.halted = CpuExact.between = true;
        return;
    }
    read_last(uint16_t(Cpu.pc + 2));
    trap_dispatch(number);
}

using OpcodeHandler = void (*)();

#define X(name, mode) &name<mode>

// clang-format off
constexpr OpcodeHandler Opcodes[256] = {
//          x0            x1            x2            x3            x4            x5            x6            x7            x8            x9            xA            xB            xC            xD            xE            xF
/* 0x */ X(brk,Imp),   X(ora,IndX),  X(trap,Imm),  X(slo,IndX),  X(nop,Zp),    X(ora,Zp),    X(asl,Zp),    X(slo,Zp),    X(php,Imp),   X(ora,Imm),   X(asl,Acc),   X(anc,Imm),   X(nop,Abs),   X(ora,Abs),   X(asl,Abs),   X(slo,Abs),
/* 1x */ X(bpl,Rel),   X(ora,IndY),  X(halt,Imp),  X(slo,IndY),  X(nop,ZpX),   X(ora,ZpX),   X(asl,ZpX),   X(slo,ZpX),   X(clc,Imp),   X(ora,AbsY),  X(nop,Imp),   X(slo,AbsY),  X(nop,AbsX),  X(ora,AbsX),  X(asl,AbsX),  X(slo,AbsX),
/* 2x */ X(jsr,Abs),   X(and_,IndX), X(halt,Imp),  X(rla,IndX),  X(bit,Zp),    X(and_,Zp),   X(rol,Zp),    X(rla,Zp),    X(plp,Imp),   X(and_,Imm),  X(rol,Acc),   X(anc,Imm),   X(bit,Abs),   X(and_,Abs),  X(rol,Abs),   X(rla,Abs),
/* 3x */ X(bmi,Rel),   X(and_,IndY), X(halt,Imp),  X(rla,IndY),  X(nop,ZpX),   X(and_,ZpX),  X(rol,ZpX),   X(rla,ZpX),   X(sec,Imp),   X(and_,AbsY), X(nop,Imp),   X(rla,AbsY),  X(nop,AbsX),  X(and_,AbsX), X(rol,AbsX),  X(rla,AbsX),
/* 4x */ X(rti,Imp),   X(eor,IndX),  X(halt,Imp),  X(sre,IndX),  X(nop,Zp),    X(eor,Zp),    X(lsr,Zp),    X(sre,Zp),    X(pha,Imp),   X(eor,Imm),   X(lsr,Acc),   X(alr,Imm),   X(jmp,Abs),   X(eor,Abs),   X(lsr,Abs),   X(sre,Abs),
/* 5x */ X(bvc,Rel),   X(eor,IndY),  X(halt,Imp),  X(sre,IndY),  X(nop,ZpX),   X(eor,ZpX),   X(lsr,ZpX),   X(sre,ZpX),   X(cli,Imp),   X(eor,AbsY),  X(nop,Imp),   X(sre,AbsY),  X(nop,AbsX),  X(eor,AbsX),  X(lsr,AbsX),  X(sre,AbsX),
/* 6x */ X(rts,Imp),   X(adc_,IndX), X(halt,Imp),  X(rra,IndX),  X(nop,Zp),    X(adc_,Zp),   X(ror,Zp),    X(rra,Zp),    X(pla,Imp),   X(adc_,Imm),  X(ror,Acc),   X(arr_,Imm),  X(jmp,Ind),   X(adc_,Abs),  X(ror,Abs),   X(rra,Abs),
/* 7x */ X(bvs,Rel),   X(adc_,IndY), X(halt,Imp),  X(rra,IndY),  X(nop,ZpX),   X(adc_,ZpX),  X(ror,ZpX),   X(rra,ZpX),   X(sei,Imp),   X(adc_,AbsY), X(nop,Imp),   X(rra,AbsY),  X(nop,AbsX),  X(adc_,AbsX), X(ror,AbsX),  X(rra,AbsX),
/* 8x */ X(nop,Imm),   X(sta,IndX),  X(nop,Imm),   X(sax,IndX),  X(sty,Zp),    X(sta,Zp),    X(stx,Zp),    X(sax,Zp),    X(dey,Imp),   X(nop,Imm),   X(txa,Imp),   X(ane,Imm),   X(sty,Abs),   X(sta,Abs),   X(stx,Abs),   X(sax,Abs),
/* 9x */ X(bcc,Rel),   X(sta,IndY),  X(halt,Imp),  X(sha,IndY),  X(sty,ZpX),   X(sta,ZpX),   X(stx,ZpY),   X(sax,ZpY),   X(tya,Imp),   X(sta,AbsY),  X(txs,Imp),   X(tas,AbsY),  X(shy,AbsX),  X(sta,AbsX),  X(shx,AbsY),  X(sha,AbsY),
/* Ax */ X(ldy,Imm),   X(lda,IndX),  X(ldx,Imm),   X(lax,IndX),  X(ldy,Zp),    X(lda,Zp),    X(ldx,Zp),    X(lax,Zp),    X(tay,Imp),   X(lda,Imm),   X(tax,Imp),   X(lxa,Imm),   X(ldy,Abs),   X(lda,Abs),   X(ldx,Abs),   X(lax,Abs),
/* Bx */ X(bcs,Rel),   X(lda,IndY),  X(halt,Imp),  X(lax,IndY),  X(ldy,ZpX),   X(lda,ZpX),   X(ldx,ZpY),   X(lax,ZpY),   X(clv,Imp),   X(lda,AbsY),  X(tsx,Imp),   X(las,AbsY),  X(ldy,AbsX),  X(lda,AbsX),  X(ldx,AbsY),  X(lax,AbsY),
/* Cx */ X(cpy,Imm),   X(cmp,IndX),  X(nop,Imm),   X(dcp,IndX),  X(cpy,Zp),    X(cmp,Zp),    X(dec,Zp),    X(dcp,Zp),    X(iny,Imp),   X(cmp,Imm),   X(dex,Imp),   X(sbx,Imm),   X(cpy,Abs),   X(cmp,Abs),   X(dec,Abs),   X(dcp,Abs),
/* Dx */ X(bne,Rel),   X(cmp,IndY),  X(halt,Imp),  X(dcp,IndY),  X(nop,ZpX),   X(cmp,ZpX),   X(dec,ZpX),   X(dcp,ZpX),   X(cld,Imp),   X(cmp,AbsY),  X(nop,Imp),   X(dcp,AbsY),  X(nop,AbsX),  X(cmp,AbsX),  X(dec,AbsX),  X(dcp,AbsX),
/* Ex */ X(cpx,Imm),   X(sbc_,IndX), X(nop,Imm),   X(isc,IndX),  X(cpx,Zp),    X(sbc_,Zp),   X(inc,Zp),    X(isc,Zp),    X(inx,Imp),   X(sbc_,Imm),  X(nop,Imp),   X(sbc_,Imm),  X(cpx,Abs),   X(sbc_,Abs),  X(inc,Abs),   X(isc,Abs),
/* Fx */ X(beq,Rel),   X(sbc_,IndY), X(halt,Imp),  X(isc,IndY),  X(nop,ZpX),   X(sbc_,ZpX),  X(inc,ZpX),   X(isc,ZpX),   X(sed,Imp),   X(sbc_,AbsY), X(nop,Imp),   X(isc,AbsY),  X(nop,AbsX),  X(sbc_,AbsX), X(inc,AbsX),  X(isc,AbsX),
};
// clang-format on
#undef X
static_assert(std::size(Opcodes) == 256);

// ---------------------------------------------------------------------------------
// Between instructions.

// The loop's own events (cpu_stop, a task for the next boundary) wait for the end of
// the instruction; the scheduler's real next action is found again.
void take_events()
{
    CpuEvents.pending = false;
    scheduler_recompute();
    if (CpuEvents.stop) {
        CpuEvents.stop = false;
        CpuExact.stop_due = true;
    }
    CpuExact.between = true;
}

// The actions due at or before this cycle. Inside an instruction the monitor's slot
// waits for its end. A stop (a quit signal too) is kept for the end of the instruction,
// and nothing runs until then.
template <bool Inside>
[[gnu::noinline]] void run_actions()
{
    while (!CpuExact.stop_due) {
        if (quit_signal_pending()) {
            CpuExact.stop_due = CpuExact.between = true;
            return;
        }
        if (CpuEvents.pending) {
            take_events();
            continue;
        }
        if (Cpu.cycles < Scheduler.next_action_cycle) return;
        if (Inside && Scheduler.next_action == Scheduler.action[SLOT_MONITOR]) {
            *Scheduler.cycle[SLOT_MONITOR] = CYCLE_IDLE;
            scheduler_recompute();
            CpuExact.monitor_due = CpuExact.between = true;
            continue;
        }
        Scheduler.next_action();
    }
}

// The 7 cycles of the reset: two reads at PC, three reads of the stack that lower S by
// 3 (the pushes of an interrupt, without the write), then the vector; I set, D kept.
void reset_sequence()
{
    read(Cpu.pc);
    read(Cpu.pc);
    for (int i = 0; i < 3; i++) {
        peek_stack();
        Cpu.sp = uint8_t(Cpu.sp - 1);
    }
    Cpu.status |= FLAG_I;
    uint8_t low = read(0xFFFC);
    Cpu.pc = uint16_t(low | read(0xFFFD) << 8);
    CpuExact.halted = false;
    CpuExact.interrupt_due = false;
}

// What waited for the end of the instruction; true when cpu_run is to return.
[[gnu::noinline]] bool between_instructions()
{
    for (;;) {
        if (CpuEvents.pending) take_events();
        if (void (*task)() = CpuEvents.boundary_task) {
            // A snapshot taken here does not take a stop along.
            CpuEvents.boundary_task = nullptr;
            bool stop = CpuExact.stop_due;
            CpuExact.stop_due = false;
            task();
            CpuExact.stop_due = stop;
            continue;
        }
        if (CpuExact.stop_due) {
            CpuExact.stop_due = false;
            CpuExact.between = CpuExact.monitor_due || CpuExact.reset_due || CpuExact.halted;
            return true;
        }
        if (CpuExact.monitor_due) {
            CpuExact.monitor_due = false;
            *Scheduler.cycle[SLOT_MONITOR] = Cpu.cycles;
            scheduler_recompute();
            run_actions<false>();
        } else if (CpuExact.reset_due) {
            CpuExact.reset_due = false;
            reset_sequence();
        } else if (CpuExact.halted) {
            // Frozen: the cycles up to the next action pass without an access. With
            // nothing scheduled, nothing can ever reset the processor.
            if (Scheduler.next_action_cycle == CYCLE_IDLE) return true;
            if (Cpu.cycles < Scheduler.next_action_cycle) Cpu.cycles = Scheduler.next_action_cycle;
            run_actions<false>();
        } else {
            CpuExact.between = false;
            return false;
        }
    }
}

void run_exact()
{
    for (;;) {
        if (CpuExact.between) [[unlikely]] {
            if (between_instructions()) return;
        }
        if (CpuExact.interrupt_due) [[unlikely]] {
            // The opcode fetch and the next read, both thrown away, then the entry.
            read(Cpu.pc);
            read(Cpu.pc);
            interrupt_entry(Cpu.pc, 0);
            continue;
        }
        Opcodes[read(Cpu.pc)]();
    }
}

// The chips only drive the lines; the processor looks at them itself.
void irq_request_exact() { Scheduler.irq_line = true; }
void nmi_request_exact() { CpuExact.nmi_edge = true; }

void reset_exact()
{
    // The reset has made every port bit an input; the floating bits' charge is dropped.
    CpuExact.port_charge = 0;
    CpuExact.nmi_edge = false;
    CpuExact.interrupt_due = false;
    CpuExact.read_stall_until = 0;
    CpuExact.reset_due = CpuExact.between = true;
}

constexpr CpuBehaviour ExactBehaviour = {run_exact, irq_request_exact, nmi_request_exact, reset_exact};

// ---------------------------------------------------------------------------------
// The processor port.

// Input lines: P0-P2 and P4 pulled high, P3 and P5 held low; P6 and P7 float.
constexpr uint8_t PORT_LINES_HIGH = 0x17, PORT_FLOATING = 0xC0;

uint8_t port_read_ddr(uint32_t) { return Ram[0]; }

uint8_t port_read_data(uint32_t)
{
    uint8_t ddr = Ram[0];
    uint8_t value = uint8_t((Ram[1] & ddr) | (PORT_LINES_HIGH & ~ddr));
    for (int i = 0; i < 2; i++) {
        uint8_t bit = uint8_t(0x40 << i);
        if (!(ddr & bit) && (CpuExact.port_charge & bit) && Cpu.cycles < CpuExact.port_fade_at[i]) value |= bit;
    }
    return value;
}

// A floating bit switched from output to input keeps what it last drove for a while.
void port_write_ddr(uint32_t, uint8_t value)
{
    uint8_t released = Ram[0] & ~value & PORT_FLOATING;
    for (int i = 0; i < 2; i++) {
        uint8_t bit = uint8_t(0x40 << i);
        if (!(released & bit)) continue;
        CpuExact.port_charge = uint8_t((CpuExact.port_charge & ~bit) | (Ram[1] & bit));
        CpuExact.port_fade_at[i] = Cpu.cycles + PORT_FADE_CYCLES;
    }
    Ram[0] = value;
    memory_select_map();
}

void port_write_data(uint32_t, uint8_t value)
{
    Ram[1] = value;
    memory_select_map();
}

constexpr RegisterHandlers ExactPortKinds[] = {
    {port_read_ddr, port_write_ddr},    // 0  $0000 data direction register
    {port_read_data, port_write_data},  // 1  $0001 port register: outputs, and the lines of the inputs
};
static_assert(std::size(ExactPortKinds) == KIND_PORT + 1);

}  // namespace

void cpu_select_exact()
{
    CpuMode = ExactBehaviour;
    memory_install(KIND_DDR, ExactPortKinds, std::size(ExactPortKinds));
    CpuExact = {};
    CpuExactWatch = {};
}

bool cpu_exact_selected() { return CpuMode.run == run_exact; }

void cpu_exact_rebase(uint32_t amount)
{
    for (uint32_t* cycle : {&CpuExact.read_stall_until, &CpuExact.port_fade_at[0], &CpuExact.port_fade_at[1]})
        *cycle = *cycle > amount ? *cycle - amount : 0;
}
