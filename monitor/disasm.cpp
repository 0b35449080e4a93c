// One-line disassembly: mnemonic, operand, and what the operand addresses right now.
// Opcode, operand bytes and addressed bytes are read through the memory map's read
// handlers (with their side effects); zero-page bytes, pointers and stack words
// straight from RAM.
#include "monitor/disasm.h"

#include <cstdio>

#include "core/cpu.h"
#include "core/memory.h"

namespace {

// The addressing modes, used as indexes into ModeLength, so their order here and the order of
// lengths there must stay in step.
enum DisasmMode : uint8_t {
    IMP,   // implied, no operand
    ACC,   // accumulator: "A"
    IMM,   // immediate (also the trap number and the two-byte NOOPs)
    ZP,
    ZPX,
    ZPY,
    ABS,
    ABX,
    ABY,
    IZX,   // (zp,X)
    IZY,   // (zp),Y
    REL,   // branches
    JABS,  // JMP and JSR absolute: no value
    JIND,  // JMP (abs): the target as value
};

// One entry for each opcode byte: Opcodes is indexed directly by the byte read at the
// instruction's address.
struct DisasmEntry {
    const char* mnemonic;
    DisasmMode mode;
    bool shows_value;  // false for the opcodes whose value text is left out
};

// Instruction length in bytes for each mode, in enum order: IMP and ACC 1; IMM, ZP, ZPX, ZPY 2;
// ABS, ABX, ABY 3; IZX, IZY, REL 2; JABS, JIND 3. A new mode needs its length at the same
// position.
constexpr int ModeLength[] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 2, 2, 2, 3, 3};

// V builds an entry that prints the addressed value, N one with shows_value false; both are
// undefined right after the table.
#define V(name, mode) DisasmEntry{name, mode, true}
#define N(name, mode) DisasmEntry{name, mode, false}

// clang-format off
constexpr DisasmEntry Opcodes[256] = {
//          x0                 x1               x2               x3                  x4               x5               x6               x7                  x8             x9               xA               xB                  xC                  xD               xE               xF
/* 0x */ V("BRK",IMP),   V("ORA",IZX),  V("Emul",IMM),  V("ASLORA",IZX),  V("NOOP",IMM),  V("ORA",ZP),   V("ASL",ZP),   V("ASLORA",ZP),   V("PHP",IMP), V("ORA",IMM),  V("ASL",ACC),  V("ANDN->C",IMM), N("NOOP",ABS),      V("ORA",ABS),  V("ASL",ABS),  V("ASLORA",ABS),
/* 1x */ V("BPL",REL),   V("ORA",IZY),  V("ILL",IMP),   V("ASLORA",IZY),  V("NOOP",IMM),  V("ORA",ZPX),  V("ASL",ZPX),  V("ASLORA",ZPX),  V("CLC",IMP), V("ORA",ABY),  V("NOOP",IMP), V("ASLORA",ABY),  N("NOOP",ABS),      V("ORA",ABX),  V("ASL",ABX),  V("ASLORA",ABX),
/* 2x */ V("JSR",JABS),  V("AND",IZX),  V("ILL",IMP),   V("ROLAND",IZX),  V("BIT",ZP),    V("AND",ZP),   V("ROL",ZP),   V("ROLAND",ZP),   V("PLP",IMP), V("AND",IMM),  V("ROL",ACC),  V("ILL",IMP),     V("BIT",ABS),       V("AND",ABS),  V("ROL",ABS),  V("ROLAND",ABS),
/* 3x */ V("BMI",REL),   V("AND",IZY),  V("ILL",IMP),   V("ROLAND",IZY),  V("NOOP",IMM),  V("AND",ZPX),  V("ROL",ZPX),  V("ROLAND",ZPX),  V("SEC",IMP), V("AND",ABY),  V("NOOP",IMP), V("ROLAND",ABY),  N("NOOP",ABS),      V("AND",ABX),  V("ROL",ABX),  V("ROLAND",ABX),
/* 4x */ V("RTI",IMP),   V("EOR",IZX),  V("ILL",IMP),   V("LSREOR",IZX),  V("NOOP",IMM),  V("EOR",ZP),   V("LSR",ZP),   V("LSREOR",ZP),   V("PHA",IMP), V("EOR",IMM),  V("LSR",ACC),  V("ANDLSR",IMM),  V("JMP",JABS),      V("EOR",ABS),  V("LSR",ABS),  V("LSREOR",ABS),
/* 5x */ V("BVC",REL),   V("EOR",IZY),  V("ILL",IMP),   V("LSREOR",IZY),  V("NOOP",IMM),  V("EOR",ZPX),  V("LSR",ZPX),  V("LSREOR",ZPX),  V("CLI",IMP), V("EOR",ABY),  V("NOOP",IMP), V("LSREOR",ABY),  N("NOOP",ABS),      V("EOR",ABX),  V("LSR",ABX),  V("LSREOR",ABX),
/* 6x */ V("RTS",IMP),   V("ADC",IZX),  V("ILL",IMP),   N("RORADC",IZX),  V("NOOP",IMM),  V("ADC",ZP),   V("ROR",ZP),   N("RORADC",ZP),   V("PLA",IMP), V("ADC",IMM),  V("ROR",ACC),  V("ILL",IMP),     V("JMP",JIND),      V("ADC",ABS),  V("ROR",ABS),  N("RORADC",ABS),
/* 7x */ V("BVS",REL),   V("ADC",IZY),  V("ILL",IMP),   N("RORADC",IZY),  V("NOOP",IMM),  V("ADC",ZPX),  V("ROR",ZPX),  N("RORADC",ZPX),  V("SEI",IMP), V("ADC",ABY),  V("NOOP",IMP), N("RORADC",ABY),  N("NOOP",ABS),      V("ADC",ABX),  V("ROR",ABX),  N("RORADC",ABX),
/* 8x */ V("NOOP",IMM),  V("STA",IZX),  V("NOOP",IMM),  V("ILL",IMP),     V("STY",ZP),    V("STA",ZP),   V("STX",ZP),   N("STANDX",ZP),   V("DEY",IMP), V("NOOP",IMM), V("TXA",IMP),  V("ILL",IMP),     V("STY",ABS),       V("STA",ABS),  V("STX",ABS),  N("STANDX",ABS),
/* 9x */ V("BCC",REL),   V("STA",IZY),  V("ILL",IMP),   V("ILL",IMP),     V("STY",ZPX),   V("STA",ZPX),  V("STX",ZPY),  V("STANDX",ZPY),  V("TYA",IMP), V("STA",ABY),  V("TXS",IMP),  V("ILL",IMP),     N("ANDY+HI+1",ABX), V("STA",ABX),  N("ANDX+HI+1",ABY), N("ANDA+X+HI+1",ABY),
/* Ax */ V("LDY",IMM),   V("LDA",IZX),  V("LDX",IMM),   V("LDAX",IZX),    V("LDY",ZP),    V("LDA",ZP),   V("LDX",ZP),   V("LDAX",ZP),     V("TAY",IMP), V("LDA",IMM),  V("TAX",IMP),  V("ANDTAX",IMM),  V("LDY",ABS),       V("LDA",ABS),  V("LDX",ABS),  V("LDAX",ABS),
/* Bx */ V("BCS",REL),   V("LDA",IZY),  V("ILL",IMP),   V("LDAX",IZY),    V("LDY",ZPX),   V("LDA",ZPX),  V("LDX",ZPY),  V("LDAX",ZPY),    V("CLV",IMP), V("LDA",ABY),  V("TSX",IMP),  V("ILL",IMP),     V("LDY",ABX),       V("LDA",ABX),  V("LDX",ABY),  V("LDAX",ABY),
/* Cx */ V("CPY",IMM),   V("CMP",IZX),  V("NOOP",IMM),  N("DECCMP",IZX),  V("CPY",ZP),    V("CMP",ZP),   V("DEC",ZP),   N("DECCMP",ZP),   V("INY",IMP), V("CMP",IMM),  V("DEX",IMP),  V("ILL",IMP),     V("CPY",ABS),       V("CMP",ABS),  V("DEC",ABS),  N("DECCMP",ABS),
/* Dx */ V("BNE",REL),   V("CMP",IZY),  V("ILL",IMP),   N("DECCMP",IZY),  V("NOOP",IMM),  V("CMP",ZPX),  V("DEC",ZPX),  N("DECCMP",ZPX),  V("CLD",IMP), V("CMP",ABY),  V("NOOP",IMP), N("DECCMP",ABY),  N("NOOP",ABS),      V("CMP",ABX),  V("DEC",ABX),  N("DECCMP",ABX),
/* Ex */ V("CPX",IMM),   V("SBC",IZX),  V("NOOP",IMM),  N("INCSBC",IZX),  V("CPX",ZP),    V("SBC",ZP),   V("INC",ZP),   N("INCSBC",ZP),   V("INX",IMP), V("SBC",IMM),  V("NOP",IMP),  V("SUB",IMM),     V("CPX",ABS),       V("SBC",ABS),  V("INC",ABS),  N("INCSBC",ABS),
/* Fx */ V("BEQ",REL),   V("SBC",IZY),  V("ILL",IMP),   N("INCSBC",IZY),  V("NOOP",IMM),  V("SBC",ZPX),  V("INC",ZPX),  N("INCSBC",ZPX),  V("SED",IMP), V("SBC",ABY),  V("NOOP",IMP), N("INCSBC",ABY),  N("NOOP",ABS),      V("SBC",ABX),  V("INC",ABX),  N("INCSBC",ABX),
};
// clang-format on
#undef V
#undef N

// A little-endian word from the stack page, both bytes wrapped within page 1; with sp=$FF and
// offset 1 the bytes come from $100 and $101.
uint16_t stack_word(int offset)
{
    return uint16_t(Ram[0x100 + uint8_t(Cpu.sp + offset)] | Ram[0x100 + uint8_t(Cpu.sp + offset + 1)] << 8);
}

// Both pointer bytes are wrapped into the zero page, so a pointer at $FF takes its high byte from
// $00.
uint16_t zero_page_pointer(uint32_t zp)
{
    return uint16_t(Ram[zp & 0xFF] | Ram[(zp + 1) & 0xFF] << 8);
}

}  // namespace

// Operand bytes are read only as far as the length needs, each address wrapped to 16 bits: an
// instruction at $FFFF takes its operand from $0000. o16 is only meaningful for three-byte modes
// and o8 for modes of two or more bytes.
int disassemble(uint16_t address)
{
    uint8_t opcode = mem_read(address);
    const DisasmEntry& e = Opcodes[opcode];
    int length = ModeLength[e.mode];
    uint32_t o8 = length > 1 ? mem_read((address + 1) & 0xFFFF) : 0;
    uint32_t o16 = o8 | (length > 2 ? mem_read((address + 2) & 0xFFFF) << 8 : 0);

    // Both texts start empty; the value is printed only when a mode wrote one.
    char operand[16] = "";
    char value[24] = "";
    // Wraps an indexed or indirect address to 16 bits and shows it with the byte there, read
    // through the read handlers.
    auto indexed_value = [&](uint32_t effective) {
        effective &= 0xFFFF;
        snprintf(value, sizeof value, "[$%04X]=$%02X", effective, mem_read(effective));
    };

    switch (e.mode) {
    case IMP:
        // RTI ($40) would pull the status byte first, so its return address is the word at sp+2;
        // RTS ($60) returns to the pushed word plus 1.
        if (opcode == 0x40) snprintf(value, sizeof value, "$%04X", stack_word(2));
        if (opcode == 0x60) snprintf(value, sizeof value, "$%04X", uint16_t(stack_word(1) + 1));
        break;
    case ACC:
        snprintf(operand, sizeof operand, "A");
        break;
    case IMM:
        snprintf(operand, sizeof operand, "#$%02X", o8);
        break;
    case ZP:
        snprintf(operand, sizeof operand, "$%02X", o8);
        // o8 is below 256 here, so it indexes RAM directly.
        if (e.shows_value) snprintf(value, sizeof value, "$%02X", Ram[o8]);
        break;
    case ZPX:
    case ZPY: {
        bool x = e.mode == ZPX;
        snprintf(operand, sizeof operand, x ? "$%02X,X" : "$%02X,Y", o8);
        // The index is added within the zero page: $F0,X with X=$20 shows the byte at $10.
        if (e.shows_value) snprintf(value, sizeof value, "$%02X", Ram[(o8 + (x ? Cpu.x : Cpu.y)) & 0xFF]);
        break;
    }
    case ABS:
        snprintf(operand, sizeof operand, "$%04X", o16);
        if (e.shows_value) snprintf(value, sizeof value, "$%02X", mem_read(o16));
        break;
    case ABX:
    case ABY: {
        bool x = e.mode == ABX;
        snprintf(operand, sizeof operand, x ? "$%04X,X" : "$%04X,Y", o16);
        // o16 plus the index can pass $FFFF; indexed_value wraps it, so $FFF0,X with X=$20 shows
        // $0010.
        if (e.shows_value) indexed_value(o16 + (x ? Cpu.x : Cpu.y));
        break;
    }
    case IZX:
        snprintf(operand, sizeof operand, "($%02X,X)", o8);
        // X is added to the zero-page operand before the pointer is fetched; zero_page_pointer
        // does the wrap.
        if (e.shows_value) indexed_value(zero_page_pointer(o8 + Cpu.x));
        break;
    case IZY:
        snprintf(operand, sizeof operand, "($%02X),Y", o8);
        // Y is added after the pointer is fetched and may carry into the next page.
        if (e.shows_value) indexed_value(zero_page_pointer(o8) + Cpu.y);
        break;
    case REL: {
        // The offset byte is sign-extended. "%+03d" prints a sign and at least two digits, and the
        // target counts from the end of the two-byte branch: $FE at $1000 shows -2 and $1000.
        int offset = int8_t(uint8_t(o8));
        snprintf(operand, sizeof operand, "%+03d", offset);
        snprintf(value, sizeof value, "$%04X", (address + 2 + offset) & 0xFFFF);
        break;
    }
    // Only the operand is shown, since shows no value is read for JMP and JSR absolute.
    case JABS:
        snprintf(operand, sizeof operand, "$%04X", o16);
        break;
    case JIND: {
        // The 6502 takes the high byte from the pointer's own page.
        uint32_t low = mem_read(o16);
        // JMP ($10FF) reads the low byte at $10FF and the high byte at $1000, not at $1100.
        uint32_t high = mem_read((o16 & 0xFF00) | ((o16 + 1) & 0xFF));
        snprintf(operand, sizeof operand, "($%04X)", o16);
        snprintf(value, sizeof value, "$%04X", low | high << 8);
        break;
    }
    }
    // No newline is printed; callers end the line. The returned length lets them move on to the
    // next instruction.
    printf("%s\t%s", e.mnemonic, operand);
    if (value[0]) printf("\t=%s", value);
    return length;
}
