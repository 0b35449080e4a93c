#include "core/memory.h"

#include <cstdio>
#include <cstring>

#include "core/hooks.h"

uint8_t Ram[0x10000 + 4];
uint8_t RomSpace[0x10000 + 4];
uint8_t ExternalRom[EXTERNAL_ROM_SIZE];
uint8_t AreaD200[512];
uint8_t AreaD600[512];

uint8_t AccessMaps[7][ACCESS_MAP_SIZE];
const uint8_t* CurrentMap = AccessMaps[6];
ReadHandler ReadHandlers[ACCESS_KIND_COUNT];
WriteHandler WriteHandlers[ACCESS_KIND_COUNT];
RegisterPurity AccessPurity[ACCESS_KIND_COUNT];
bool MemoryMirrors = false;

namespace {

// Configurations 0 and 4 (no ROM, no I/O) share a map: seven maps for eight configurations.
constexpr int MapIndexOfConfig[8] = {0, 1, 2, 3, 0, 4, 5, 6};

uint8_t read_ddr(uint32_t) { return Ram[0]; }
void write_ddr(uint32_t, uint8_t value) { port_write(0, value); }
uint8_t read_port(uint32_t) { return Ram[1]; }
void write_port(uint32_t, uint8_t value) { port_write(1, value); }

// $10002-$100FE behave as the address minus $10000 (always RAM there).
uint8_t read_overflow(uint32_t address) { return Ram[address - 0x10000]; }
void write_overflow(uint32_t address, uint8_t value) { Ram[address - 0x10000] = value; }

uint8_t read_ram(uint32_t address) { return Ram[address]; }
void write_ram(uint32_t address, uint8_t value) { Ram[address] = value; }

// ROM reads come from the store; writes land in the RAM underneath.
uint8_t read_rom(uint32_t address) { return RomSpace[address]; }

uint8_t read_unconnected(uint32_t) { return 0xFF; }
void write_unconnected(uint32_t, uint8_t) {}

uint8_t read_area_d200(uint32_t address) { return AreaD200[address & 0x1FF]; }
void write_area_d200(uint32_t address, uint8_t value) { AreaD200[address & 0x1FF] = value; }
uint8_t read_area_d600(uint32_t address) { return AreaD600[address & 0x1FF]; }
void write_area_d600(uint32_t address, uint8_t value) { AreaD600[address & 0x1FF] = value; }

// The memory kinds owned here; the chip kinds come from their modules' tables.
constexpr RegisterHandlers MemoryKinds[] = {
    {read_ddr, write_ddr},                  // 0  $0000 data direction register
    {read_port, write_port},                // 1  $0001 port register
    {read_overflow, write_overflow},        // 2  $10002-$100FE
    {read_ram, write_ram},                  // 3  RAM
    {read_rom, write_ram},                  // 4  Basic ROM
    {read_rom, write_ram},                  // 5  Kernel ROM
    {read_rom, write_ram},                  // 6  Character ROM
};
static_assert(sizeof MemoryKinds / sizeof MemoryKinds[0] == KIND_VIC_FIRST);

uint8_t* ram_byte(uint32_t address) { return &Ram[address]; }

// What reads and writes of the memory kinds do besides moving a byte.
constexpr RegisterPurity MemoryPurity[] = {
    {false, nullptr, nullptr},  // 0  $0000: a write reselects the bank configuration
    {false, nullptr, nullptr},  // 1  $0001: the same
    {false, nullptr, nullptr},  // 2  indexed only; wait loops use no index
    {true, nullptr, ram_byte},  // 3  RAM: a plain byte
    {true, nullptr, nullptr},   // 4  Basic ROM: fixed while running
    {true, nullptr, nullptr},   // 5  Kernel ROM: fixed while running
    {true, nullptr, nullptr},   // 6  Character ROM: fixed while running
};
static_assert(sizeof MemoryPurity / sizeof MemoryPurity[0] == KIND_VIC_FIRST);

uint8_t vic_kind(uint32_t address)
{
    uint32_t r = address & 0x3F;
    return r <= 0x2E ? uint8_t(KIND_VIC_FIRST + r) : uint8_t(KIND_UNCONNECTED);
}

uint8_t sid_kind(uint32_t address)
{
    uint32_t r = address & 0x1F;
    return r <= 0x1C ? uint8_t(KIND_SID_FIRST + r) : uint8_t(KIND_UNCONNECTED);
}

uint8_t io_kind(uint32_t a)
{
    if (a < 0xD200) return vic_kind(a);
    if (a < 0xD400) return MemoryMirrors ? vic_kind(a) : uint8_t(KIND_AREA_D200);
    if (a < 0xD600) return sid_kind(a);
    if (a < 0xD800) return MemoryMirrors ? sid_kind(a) : uint8_t(KIND_AREA_D600);
    if (a < 0xDC00) return KIND_COLOUR_RAM;
    if (a < 0xDD00) return uint8_t(KIND_CIA1_FIRST + (a & 0xF));
    if (a < 0xDE00) return uint8_t(KIND_CIA2_FIRST + (a & 0xF));
    return KIND_UNCONNECTED;
}

void build_map(uint8_t* map, int config)
{
    bool lowram = config & 1, hiram = config & 2, charen = config & 4;
    for (uint32_t a = 0; a < 0x10000; a++) map[a] = KIND_RAM;
    map[0] = KIND_DDR;
    map[1] = KIND_PORT;
    if (lowram && hiram)
        for (uint32_t a = 0xA000; a < 0xC000; a++) map[a] = KIND_BASIC;
    if (hiram)
        for (uint32_t a = 0xE000; a < 0x10000; a++) map[a] = KIND_KERNEL;
    if (lowram || hiram)
        for (uint32_t a = 0xD000; a < 0xE000; a++) map[a] = charen ? io_kind(a) : uint8_t(KIND_CHARROM);
    map[0x10000] = KIND_DDR;
    map[0x10001] = KIND_PORT;
    for (uint32_t a = 0x10002; a < ACCESS_MAP_SIZE; a++) map[a] = KIND_OVERFLOW;
}

// Reads exactly `size` bytes; false on a short read.
bool read_exact(FILE* file, uint8_t* into, size_t size)
{
    return fread(into, 1, size, file) == size;
}

[[noreturn]] void rom_error(const char* message)
{
    fputs(message, stdout);
    fflush(stdout);
    machine_quit(1);
}

}  // namespace

void memory_build()
{
    // Configurations 0..7 without the duplicate 4.
    constexpr int ConfigOfMap[7] = {0, 1, 2, 3, 5, 6, 7};
    for (int m = 0; m < 7; m++) build_map(AccessMaps[m], ConfigOfMap[m]);

    memory_install(0, MemoryKinds, sizeof MemoryKinds / sizeof MemoryKinds[0]);
    memory_install_purity(0, MemoryPurity, sizeof MemoryPurity / sizeof MemoryPurity[0]);
    ReadHandlers[KIND_UNCONNECTED] = read_unconnected;
    WriteHandlers[KIND_UNCONNECTED] = write_unconnected;
    ReadHandlers[KIND_AREA_D200] = read_area_d200;
    WriteHandlers[KIND_AREA_D200] = write_area_d200;
    ReadHandlers[KIND_AREA_D600] = read_area_d600;
    WriteHandlers[KIND_AREA_D600] = write_area_d600;
    memory_select_map();
}

void memory_select_map()
{
    int config = (Ram[1] | ~Ram[0]) & 7;
    CurrentMap = AccessMaps[MapIndexOfConfig[config]];
}

void memory_install(int first, const RegisterHandlers* table, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        ReadHandlers[first + i] = table[i].read;
        WriteHandlers[first + i] = table[i].write;
    }
}

void memory_install_purity(int first, const RegisterPurity* table, size_t count)
{
    for (size_t i = 0; i < count; i++) AccessPurity[first + i] = table[i];
}

void memory_power_on()
{
    // Even pages $FF $FF $00 $00 ..., odd pages $00 $00 $FF $FF ...
    for (uint32_t a = 0; a < 0x10000; a++) {
        bool high_pair = (a & 2) != 0;
        bool odd_page = (a >> 8) & 1;
        Ram[a] = (high_pair != odd_page) ? 0x00 : 0xFF;
    }
}

void port_write(uint32_t reg, uint8_t value)
{
    if (reg == 0) {
        Ram[0] = value;
    } else {
        // Bit 4, the cassette sense line, always reads 1.
        Ram[1] = value | 0x10;
    }
    memory_select_map();
}

void memory_reset()
{
    Ram[0] = 0;
    Ram[1] = 0x10;
    memory_select_map();
}

int memory_config() { return (Ram[1] | ~Ram[0]) & 7; }

const uint8_t* memory_map_of(int config) { return AccessMaps[MapIndexOfConfig[config & 7]]; }

uint16_t memory_vector(uint16_t address)
{
    const uint8_t* store = CurrentMap[address] == KIND_RAM ? Ram : RomSpace;
    return uint16_t(store[address] | store[address + 1] << 8);
}

void rom_load()
{
    FILE* image = Hooks.open_rom(ROM_FILE_IMAGE);
    if (!image) rom_error("Can't find ZUV ROM images\n");
    bool ok_basic = read_exact(image, BasicRom, BASIC_ROM_SIZE);
    bool ok_kernel = ok_basic && read_exact(image, KernelRom, KERNEL_ROM_SIZE);
    bool ok_char = ok_kernel && read_exact(image, CharacterRom, CHARACTER_ROM_SIZE);
    fclose(image);
    if (!ok_basic) rom_error("Read error: Basic ROM\n");
    if (!ok_kernel) rom_error("Read error: Kernel ROM\n");
    if (!ok_char) rom_error("Read error: Character ROM\n");

    if (FILE* external = Hooks.open_rom(ROM_FILE_EXTERNAL)) {
        // Accepted: exactly 8192 bytes, or 16348 and more (cut to 16348).
        size_t got = fread(ExternalRom, 1, EXTERNAL_ROM_SIZE, external);
        fclose(external);
        if (got != 8192 && got != EXTERNAL_ROM_SIZE) rom_error("Read error: External ROM\n");
    }

    Hooks.load_autoload();
}
