// Any snapshot file, read as the start-up reads the one ZUVSNAPSHOT names (with the
// running ROMs' checksum put in, so that an input gets past it), installed when it is
// one and run for two frames: a damaged one is refused with its reason; nothing
// crashes, hangs or reaches outside the machine, and the drive's disk is all that a
// restored machine changes on the host.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::machine_init();
    fuzz::fresh_disk();
    machine_reset();
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t CHECKSUM_AT = 12;
    if (bytes.size() >= CHECKSUM_AT + 4) {
        uint32_t checksum = snapshot_rom_checksum();
        for (size_t i = 0; i < 4; i++) bytes[CHECKSUM_AT + i] = uint8_t(checksum >> (8 * i));
    }
    static Machine decoded;
    std::string typing;
    std::string error = snapshot_decode(bytes.data(), bytes.size(), decoded, typing);
    if (error.empty()) {
        try {
            snapshot_install(decoded, typing);
            fuzz::run_cycles(2 * 19656);
        } catch (const fuzz::RunEnds&) {
            // The monitor would take over at the restored boundary.
        }
    } else if (error.find('\n') != std::string::npos) {
        abort();  // the reason is one line
    }
    drive_reset();  // open files are finished
    fuzz::check_confined();
    return 0;
}
