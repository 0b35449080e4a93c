// The program library on any file: the input up to its first NUL is the identifier,
// the rest is "lib.zuv". A found entry's directory and text are whole strings of the
// line, and its text is typed into the keyboard matrix to its end.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/autotype.h"
#include "app/library.h"
#include "app/settings.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        unsetenv("ZUVLIB");
        DefaultsFile = "/nonexistent/zuv-defaults";
        fuzz::fresh_disk();
        return true;
    }();
    (void)ready;
    fuzz::machine_init();
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = static_cast<const char*>(memchr(text, 0, size));
    if (!end) return 0;
    std::string identifier(text, size_t(end - text));
    // "list" lists the library and ends the program: not a lookup.
    if (strcasecmp(identifier.c_str(), "LIST") == 0) return 0;
    size_t skip = size_t(end - text) + 1;
    fuzz::write_file(fuzz::scratch().disk + "/lib.zuv", data + skip, size - skip);
    Options = StartupOptions{};
    AutotypeText = nullptr;
    if (!library_find(identifier.c_str())) return 0;
    if (!Options.dir || !AutotypeText) abort();
    std::string line(text + skip, size - skip);
    if (line.find(Options.dir) == std::string::npos || line.find(AutotypeText) == std::string::npos) abort();
    // A machine that scans every keyboard line once a frame: each character takes four
    // frames (two scans held, two up), the start three.
    autotype_reset();
    mem_write(0xDC02, 0xFF);
    mem_write(0xDC00, 0x00);
    for (size_t steps = 0; AutotypeText; steps++) {
        Cpu.cycles += 19656;
        mem_read(0xDC01);
        autotype_step();
        if (steps > 4 * size + 16) abort();  // typing must come to its end
    }
    return 0;
}
