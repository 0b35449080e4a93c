// Drive file names and every drive command, as lines of text a program sends through
// the bus, against a scratch disk that holds plain, sequential, header and long-named
// files, a subdirectory and links to outside the disk. Whatever the lines: the drive
// stays inside its disk, nothing outside it changes, and no temporary file is left
// behind.
//
// A line's first byte says what it is; its low four bits are the secondary address.
// Address 15: the rest is a command, and the status is read after it. Otherwise bits
// 4-5: 0 open with the rest as the name, 1 the rest written to the channel, 2 the
// channel read to its end (at most 1024 bytes), 3 close.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory.h"
#include "core/traps.h"
#include "drive/bus.h"
#include "drive/drive.h"
#include "fuzz_support.h"

namespace {

constexpr uint8_t DEVICE = 8;

void seed_disk()
{
    std::string program(300, '\0');
    for (size_t i = 0; i < program.size(); i++) program[i] = char(i * 7 + 3);
    fuzz::write_file("prog", program.data(), program.size());
    fuzz::write_file("seqfile", "sequential", 10, 04644);
    fuzz::write_file("abcdefghijklmnopqr", "long name", 9);
    fuzz::write_file("abcdefghijklmnop", "short name", 10);
    std::string header("ZUVFile\0GAME\0\0\0\0\0\0\0\0\0\0\0\0\0\0payload", 33);
    fuzz::write_file("game.p00", header.data(), header.size());
    mkdir("sub", 0755);
    fuzz::write_file("sub/inner", "inside", 6);
    symlink(fuzz::scratch().outside.c_str(), "link");
    symlink("..", "up");
}

void send(uint8_t secondary, const std::string& bytes)
{
    bus_listen(0x20 | DEVICE);
    bus_listen_secondary(secondary);
    for (char b : bytes) bus_send_byte(uint8_t(b));
    bus_unlisten();
}

void read_to_end(uint8_t channel)
{
    Ram[ZP_STATUS] = 0;
    bus_talk(0x40 | DEVICE);
    bus_talk_secondary(0x60 | channel);
    for (int i = 0; i < 1024 && !(Ram[ZP_STATUS] & 0xC2); i++) bus_receive_byte();
    bus_untalk();
    Ram[ZP_STATUS] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::machine_init();
    fuzz::fresh_disk();
    seed_disk();
    machine_reset();
    for (const std::string& line : fuzz::input_lines(data, size, 64)) {
        if (line.empty()) continue;
        uint8_t kind = uint8_t(line[0]), channel = kind & 15;
        std::string rest = line.substr(1);
        if (channel == DRIVE_COMMAND_CHANNEL) {
            send(0x6F, rest);
            read_to_end(DRIVE_COMMAND_CHANNEL);
        } else {
            switch ((kind >> 4) & 3) {
            case 0: send(0xF0 | channel, rest); break;
            case 1: send(0x60 | channel, rest); break;
            case 2: read_to_end(channel); break;
            case 3: send(0xE0 | channel, ""); break;
            }
        }
        fuzz::check_inside();
    }
    drive_reset();  // open files are finished
    fuzz::check_confined();
    if (DIR* d = opendir(".")) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] == '.' && strstr(e->d_name, ".zuv-")) abort();
        closedir(d);
    }
    return 0;
}
