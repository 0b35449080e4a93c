// Whole bus sequences of trap calls with arbitrary bytes, as any program can send them:
// opens with any names, every drive command, reads, writes, closes, listings, device
// changes and the printer, against a disk that holds plain, sequential, header and
// long-named files, a subdirectory, links to outside the disk and, for odd first
// bytes, an index file. Whatever the sequence: the drive stays inside its disk, nothing
// outside it changes, and every host file is either its old self or wholly written.
//
// The first byte chooses the disk's kind (bit 0: an index file; bit 1: the drive serves
// a formatted 1541 disk image in the disk instead); then each pair of bytes is one trap
// call:
// the trap (low three bits: TALK, TKSA, UNTALK, ACPTR, LISTEN, SECOND, UNLISTEN, CIOUT)
// and the A register.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/traps.h"
#include "drive/bus.h"
#include "drive/disk_image.h"
#include "drive/drive.h"
#include "drive/image_drive.h"
#include "fuzz_support.h"

namespace {

void header_file(const char* host, const char* name, const std::string& data)
{
    std::string content("ZUVFile", 8);
    std::string field(name);
    field.resize(17, '\0');
    content += field;
    content += '\0';
    content += data;
    fuzz::write_file(host, content.data(), content.size());
}

void seed_disk(bool indexed)
{
    std::string program(300, '\0');
    for (size_t i = 0; i < program.size(); i++) program[i] = char(i * 7 + 3);
    fuzz::write_file("prog", program.data(), program.size());
    fuzz::write_file("seqfile", "sequential", 10, 04644);
    fuzz::write_file("abcdefghijklmnopqr", "long name", 9);
    fuzz::write_file("abcdefghijklmnop", "short name", 10);
    header_file("game.p00", "GAME", "payload");
    fuzz::write_file("rel", "r64\x10 record", 11, 06644);
    mkdir("sub", 0755);
    fuzz::write_file("sub/inner", "inside", 6);
    symlink(fuzz::scratch().outside.c_str(), "link");
    symlink("..", "up");
    if (indexed) {
        const char index[] = "prog prg \"INDEXED\"\nseqfile seq \"SEQ\"\n../outside prg \"OUT\"\nlink usr \"LINK\"\n";
        fuzz::write_file(DRIVE_INDEX_FILE, index, sizeof index - 1);
    }
}

// A freshly formatted 35-track image "disk.d64" in the disk, served by the drive.
void attach_image()
{
    static const std::vector<uint8_t> Formatted = [] {
        DiskImage image;
        image_from_bytes(image, std::vector<uint8_t>(size_t(image_sector_count(35)) * IMAGE_SECTOR_SIZE));
        const uint8_t id[2] = {'F', 'Z'};
        image_format(image, reinterpret_cast<const uint8_t*>("FUZZ"), 4, id);
        return image.bytes;
    }();
    fuzz::write_file("disk.d64", Formatted.data(), Formatted.size());
    std::string message;
    if (!image_drive_attach("disk.d64", message)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::machine_init();
    if (size < 1) return 0;
    fuzz::fresh_disk();
    seed_disk(data[0] & 1);
    if (data[0] & 2) attach_image();
    machine_reset();
    for (size_t i = 1; i + 1 < size; i += 2) {
        uint8_t a = data[i + 1];
        switch (data[i] & 7) {
        case 0: bus_talk(a); break;
        case 1: bus_talk_secondary(a); break;
        case 2: bus_untalk(); break;
        case 3: bus_receive_byte(); break;
        case 4: bus_listen(a); break;
        case 5: bus_listen_secondary(a); break;
        case 6: bus_unlisten(); break;
        case 7: bus_send_byte(a); break;
        }
        // What a call did outside the disk stays there: the whole check at the end
        // finds it.
        fuzz::check_inside();
    }
    drive_reset();  // open files are finished
    fuzz::check_confined();
    if (DriveOnImage) image_drive_detach();
    // A write channel never leaves a temporary file behind.
    if (DIR* d = opendir(".")) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] == '.' && strstr(e->d_name, ".zuv-")) abort();
        closedir(d);
    }
    return 0;
}
