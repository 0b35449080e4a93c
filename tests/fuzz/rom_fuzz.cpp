// Any ROM image, external ROM and autoload file, loaded as start-up loads them and run
// as the machine runs them: the first byte chooses the sizes, the input fills the Kernel
// ROM first (the code that runs), then the autoload file, the Basic ROM and the rest.
// The program may do anything a program can (the drive serves a scratch disk); nothing
// ends the emulator, and nothing outside the disk and the spool directory changes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/library.h"
#include "app/settings.h"
#include "core/traps.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        for (const char* name : {"ZUVIMAGE", "ZUVEXROM", "ZUVAUTOLOAD"}) unsetenv(name);
        DefaultsFile = "/nonexistent/zuv-defaults";
        return true;
    }();
    (void)ready;
    fuzz::machine_init();
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    data++;
    size--;
    fuzz::fresh_disk();

    // The image: Basic ROM, Kernel ROM, Character ROM; what the input leaves is $FF,
    // with the vectors pointing to $E000 unless the input sets them.
    std::vector<uint8_t> image(BASIC_ROM_SIZE + KERNEL_ROM_SIZE + CHARACTER_ROM_SIZE, 0xFF);
    uint8_t* kernel = image.data() + BASIC_ROM_SIZE;
    for (int v = 0x1FFA; v < 0x2000; v += 2) {
        kernel[v] = 0x00;
        kernel[v + 1] = 0xE0;
    }
    size_t take = size < KERNEL_ROM_SIZE ? size : KERNEL_ROM_SIZE;
    memcpy(kernel, data, take);
    data += take;
    size -= take;
    // The autoload file: its load address and up to 1 KiB of data.
    size_t autoload = size < 1026 ? size : 1026;
    if (flags & 1) fuzz::write_file("autoload.zuv", data, autoload);
    data += autoload;
    size -= autoload;
    take = size < BASIC_ROM_SIZE ? size : BASIC_ROM_SIZE;
    memcpy(image.data(), data, take);
    data += take;
    size -= take;
    fuzz::write_file("romimage.zuv", image.data(), image.size());
    // An external ROM of one of the sizes start-up takes (another size ends the program).
    if (flags & 2) {
        std::vector<uint8_t> external((flags & 4) ? 8192 : 16348, 0);
        memcpy(external.data(), data, size < external.size() ? size : external.size());
        fuzz::write_file("external.zuv", external.data(), external.size());
    }

    Options = StartupOptions{};
    memory_power_on();
    rom_load();
    kernel_patch_traps();
    machine_reset();
    // Up to four frames: fast enough to fuzz, long enough for the drive and the chips.
    fuzz::run_cycles(uint32_t(19656) * (1 + ((flags >> 3) & 3)));
    drive_reset();  // open files are finished
    fuzz::check_confined();
    return 0;
}
