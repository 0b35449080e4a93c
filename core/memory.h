// Memory map: the seven AccessMaps, the two handler tables indexed by AccessKind,
// the RAM and ROM stores, the processor port and the ROM image files.
#pragma once

#include <cstddef>
#include <cstdint>

// What lives at an address. One byte per address in every AccessMap.
enum AccessKind : uint8_t {
    KIND_DDR = 0,            // $0000: processor port data direction register
    KIND_PORT = 1,           // $0001: processor port register
    KIND_OVERFLOW = 2,       // $10002-$100FE: indexed accesses beyond $FFFF
    KIND_RAM = 3,
    KIND_BASIC = 4,          // Basic ROM, $A000-$BFFF
    KIND_KERNEL = 5,         // Kernel ROM, $E000-$FFFF
    KIND_CHARROM = 6,        // Character ROM, $D000-$DFFF
    KIND_VIC_FIRST = 7,      // VIC registers 0..46: kind 7 + register
    KIND_VIC_LAST = 53,
    KIND_SID_FIRST = 54,     // SID registers 0..28: kind 54 + register
    KIND_SID_LAST = 82,
    KIND_COLOUR_RAM = 83,    // $D800-$DBFF
    KIND_CIA1_FIRST = 84,    // CIA1 registers 0..15
    KIND_CIA1_LAST = 99,
    KIND_CIA2_FIRST = 100,   // CIA2 registers 0..15
    KIND_CIA2_LAST = 115,
    KIND_UNCONNECTED = 116,  // unconnected I/O: reads $FF, ignores writes
    KIND_AREA_D200 = 117,    // plain storage behind $D200-$D3FF
    KIND_AREA_D600 = 118,    // plain storage behind $D600-$D7FF
    ACCESS_KIND_COUNT = 119,
};

constexpr int VIC_REGISTER_COUNT = KIND_VIC_LAST - KIND_VIC_FIRST + 1;
constexpr int SID_REGISTER_COUNT = KIND_SID_LAST - KIND_SID_FIRST + 1;
constexpr int CIA_REGISTER_COUNT = KIND_CIA1_LAST - KIND_CIA1_FIRST + 1;
static_assert(VIC_REGISTER_COUNT == 47 && SID_REGISTER_COUNT == 29 && CIA_REGISTER_COUNT == 16);

// The processor forms indexed addresses without wrapping: base + index reaches $100FE.
constexpr uint32_t ACCESS_MAP_SIZE = 0x10000 + 0xFF;

using ReadHandler = uint8_t (*)(uint32_t address);
using WriteHandler = void (*)(uint32_t address, uint8_t value);

// One row of a chip's register table: the handler pair of one AccessKind.
struct RegisterHandlers {
    ReadHandler read;
    WriteHandler write;
};

// What a wait loop may do to an AccessKind and still repeat itself exactly across
// timed actions (see the interpreter's wait loops). `read_repeats`: a read gives the
// same value every time as long as the program's stores and the machine's inputs leave
// the kind alone. `read_note`: what a read records besides (for `count` reads, the
// first at cycle `first`, then every `period` cycles), applied for the reads a skipped
// round would have made; null when a read records nothing. `write_latch`: the one byte
// a write there stores and nothing else, so writing the value it holds changes
// nothing; null when a write does more.
struct RegisterPurity {
    bool read_repeats;
    void (*read_note)(uint32_t address, uint32_t first, uint32_t period, uint32_t count);
    uint8_t* (*write_latch)(uint32_t address);
};

// Stores. RAM and the ROM space carry four bytes of padding so that the interpreter's
// 32-bit instruction fetch never reads outside them.
extern uint8_t Ram[0x10000 + 4];
// The three ROM stores live at their own addresses inside one 64 KiB space:
// Basic ROM at $A000, Character ROM at $D000, Kernel ROM at $E000.
extern uint8_t RomSpace[0x10000 + 4];
inline uint8_t* const BasicRom = RomSpace + 0xA000;
inline uint8_t* const CharacterRom = RomSpace + 0xD000;
inline uint8_t* const KernelRom = RomSpace + 0xE000;
constexpr size_t BASIC_ROM_SIZE = 8192, KERNEL_ROM_SIZE = 8192, CHARACTER_ROM_SIZE = 4096;
constexpr size_t EXTERNAL_ROM_SIZE = 16348;
extern uint8_t ExternalRom[EXTERNAL_ROM_SIZE];
extern uint8_t AreaD200[512];
extern uint8_t AreaD600[512];

// Configurations 0..7 (config 4 shares the map of config 0).
extern uint8_t AccessMaps[7][ACCESS_MAP_SIZE];
extern const uint8_t* CurrentMap;
extern ReadHandler ReadHandlers[ACCESS_KIND_COUNT];
extern WriteHandler WriteHandlers[ACCESS_KIND_COUNT];
extern RegisterPurity AccessPurity[ACCESS_KIND_COUNT];

// -x: $D200-$D3FF and $D600-$D7FF mirror the VIC and SID registers.
extern bool MemoryMirrors;

// The maps, and the handlers of the memory's own kinds. The chips' kinds are installed
// by memory_install from app/ (machine_wire).
void memory_build();
// Handlers of `count` kinds from `first` on; their purity (kinds without a row count as
// neither repeating nor a latch).
void memory_install(int first, const RegisterHandlers* table, size_t count);
void memory_install_purity(int first, const RegisterPurity* table, size_t count);
void memory_power_on();
void rom_load();
void port_write(uint32_t reg, uint8_t value);
void memory_reset();

// CurrentMap for the processor port as it is.
void memory_select_map();
// The bank configuration 0..7 selected by the processor port.
int memory_config();
// The map of a configuration (config 4 returns the map of config 0).
const uint8_t* memory_map_of(int config);

// An access through the current map and the handler of its AccessKind.
inline uint8_t mem_read(uint32_t address)
{
    uint8_t kind = CurrentMap[address];
    if (kind == KIND_RAM) return Ram[address & 0xFFFF];  // RAM kinds only occur below $10000
    return ReadHandlers[kind](address);
}

inline void mem_write(uint32_t address, uint8_t value)
{
    uint8_t kind = CurrentMap[address];
    if (kind == KIND_RAM) {
        Ram[address & 0xFFFF] = value;
        return;
    }
    WriteHandlers[kind](address, value);
}

// Interrupt and reset vectors: from RAM when the vector's address is RAM in the
// current map, otherwise from the Kernel ROM store.
uint16_t memory_vector(uint16_t address);
