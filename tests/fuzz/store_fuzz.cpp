// The drive's table built from any directory: the input describes up to 16 host files
// (plain files with any permission bits, header files, relative files, directories,
// links, an index file "dirfile.zuv" of any text). The table, the listing and the
// searches must stay within their records, and only what the disk holds is listed.
//
// A record: kind (bits 0-1: 0 file, 1 directory, 2 link, 3 file named "dirfile.zuv";
// bits 2-7 with the next byte: permission bits), name length, name, content length
// (16 bits), content (a link's target). The rest of the input is a search pattern.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "drive/bus.h"
#include "drive/drive.h"
#include "drive/listing.h"
#include "fuzz_support.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size;
    bool take(size_t n, const uint8_t*& out)
    {
        if (size < n) return false;
        out = data;
        data += n;
        size -= n;
        return true;
    }
    int byte()
    {
        const uint8_t* b;
        return take(1, b) ? *b : -1;
    }
};

// A name the host can create in the disk: no '/', not "." or "..", not empty.
bool usable(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name != "." && name != "..";
}

void read_listing()
{
    const uint8_t dollar = '$';
    DriveChannel& c = DriveChannels[0];
    memcpy(c.name, &dollar, 1);
    c.name_length = 1;
    if (!drive_open_channel(0)) return;
    c.flags |= CHANNEL_OPEN;
    for (int i = 0; i < 1 << 20 && c.position < c.size; i++) drive_read_byte(0);
    drive_close_channel(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::machine_init();
    fuzz::fresh_disk();
    Reader in{data, size};
    for (int files = 0; files < 16; files++) {
        int kind = in.byte(), mode_low = in.byte(), name_length = in.byte();
        const uint8_t* name_bytes;
        if (kind < 0 || mode_low < 0 || name_length < 0 || !in.take(size_t(name_length), name_bytes)) break;
        int length_low = in.byte(), length_high = in.byte();
        if (length_low < 0 || length_high < 0) break;
        size_t length = size_t(length_low | length_high << 8);
        if (length > in.size) length = in.size;
        const uint8_t* content;
        in.take(length, content);
        std::string name(reinterpret_cast<const char*>(name_bytes), size_t(name_length));
        if ((kind & 3) == 3) name = DRIVE_INDEX_FILE;
        if (!usable(name)) continue;
        mode_t mode = mode_t(((kind >> 2) | mode_low << 6) & 07777);
        switch (kind & 3) {
        case 1:
            mkdir(name.c_str(), 0755);
            break;
        case 2:
            symlink(std::string(reinterpret_cast<const char*>(content), length).c_str(), name.c_str());
            break;
        default:
            fuzz::write_file(name, content, length, mode);
        }
    }
    std::string pattern(reinterpret_cast<const char*>(in.data), in.size);
    pattern = pattern.substr(0, pattern.find('\0'));

    drive_reset();
    for (int i = 0; i < Directory.count; i++) {
        const DriveDirEntry& e = Directory.entries[i];
        if (strlen(e.name) > size_t(DRIVE_NAME_MAX)) abort();
        // Every entry is a file of the disk itself.
        const char* host = store_host_path(e);
        if (!*host || strchr(host, '/')) abort();
    }
    read_listing();
    for (DriveDirEntry* e = store_find_first(pattern.c_str()); e; e = store_find_next()) {}
    if (Directory.indexed) store_write_index();
    store_scan();
    fuzz::check_confined();
    return 0;
}
