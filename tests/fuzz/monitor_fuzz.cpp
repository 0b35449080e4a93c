// Monitor command lines of any text, then a short run of whatever they set up (memory
// filled and edited, registers, breakpoints, steps): no command reads or writes outside
// the machine, and no range prints without end. Not sent: the exit command (it ends the
// program by design) and "w" (the user's change of the disk, which may go anywhere the
// user sends it; a program run afterwards would write there).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::machine_init();
    fuzz::fresh_disk();
    memory_power_on();
    machine_reset();
    for (std::string& line : fuzz::input_lines(data, size, 64)) {
        size_t first = 0;
        while (first < line.size() && ((unsigned char)line[first] <= 32 || (unsigned char)line[first] >= 0x80)) first++;
        if (first < line.size() && (line[first] == 'X' || line[first] == 'w')) continue;
        line.resize(strnlen(line.c_str(), line.size()));
        monitor_command(line.c_str());
    }
    fuzz::run_cycles(4000);
    fuzz::fresh_disk();
    return 0;
}
