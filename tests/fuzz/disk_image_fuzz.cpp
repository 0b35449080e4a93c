// The disk image reader on damaged images: the input, 256 bytes at a time, overwrites
// the blocks of a freshly formatted image where the directory, the map and the first
// files live (track 18 sector 1 first, then the map, then the first blocks of tracks 17
// and 19), and its last bytes become error bytes. Every walk over the directory, the
// chains and the map, and every change, must end without reading or writing outside
// the image. A write that succeeds, however the map lies, must leave every file that
// read whole before still whole, the disk name as it was, and the new data readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drive/disk_image.h"

namespace {

struct Block {
    int track, sector;
};

// The blocks the input fills, most telling first.
std::vector<Block> fill_order()
{
    std::vector<Block> order = {{18, 1}, {18, 0}, {17, 0}, {18, 4}, {17, 10}, {19, 0}, {18, 7}, {17, 20}, {16, 0}};
    for (int t = 16; t <= 19; t++)
        for (int s = 0; s < image_sectors_on(t); s++) {
            bool listed = false;
            for (const Block& b : order) listed = listed || (b.track == t && b.sector == s);
            if (!listed) order.push_back({t, s});
        }
    return order;
}

DiskImage formatted(int tracks, bool error_bytes)
{
    int sectors = image_sector_count(tracks);
    DiskImage image;
    image_from_bytes(image, std::vector<uint8_t>(size_t(sectors) * IMAGE_SECTOR_SIZE + (error_bytes ? size_t(sectors) : 0)));
    const uint8_t id[2] = {'F', 'Z'};
    image_format(image, reinterpret_cast<const uint8_t*>("FUZZ"), 4, id);
    return image;
}

// A file that read whole: where it starts and what it holds.
struct WholeFile {
    int track, sector;
    std::vector<uint8_t> data;
};

// The files of `dir` whose chains read without an error, away from the directory track
// (a chain there is the map's or the directory's own blocks).
std::vector<WholeFile> whole_files(const DiskImage& image, const ImageDirectory& dir)
{
    std::vector<WholeFile> files;
    for (const ImageEntry& e : dir.entries) {
        WholeFile f = {e.first_track, e.first_sector, {}};
        if (e.first_track != IMAGE_DIR_TRACK && image_read_chain(image, f.track, f.sector, f.data).code == 0)
            files.push_back(f);
    }
    return files;
}

// After a write that succeeded: the other files and the disk name untouched, and the
// file named `name` in the directory holding `payload`.
void check_write(const DiskImage& before, const DiskImage& after, const std::vector<WholeFile>& files,
                 const WholeFile* replaced, const char* name, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> data;
    for (const WholeFile& f : files) {
        if (replaced && f.track == replaced->track && f.sector == replaced->sector) continue;
        if (image_read_chain(after, f.track, f.sector, data).code != 0 || data != f.data) abort();
    }
    uint8_t name_before[IMAGE_NAME_LENGTH], name_after[IMAGE_NAME_LENGTH];
    image_disk_name(before, name_before);
    image_disk_name(after, name_after);
    if (memcmp(name_before, name_after, IMAGE_NAME_LENGTH) != 0) abort();
    size_t length = strlen(name);
    for (const ImageEntry& e : image_read_directory(after).entries) {
        if (size_t(e.name_length) != length || memcmp(e.name, name, length) != 0) continue;
        if (image_read_chain(after, e.first_track, e.first_sector, data).code == 0 && data == payload) return;
    }
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<Block> Order = fill_order();
    static const DiskImage Bases[4] = {formatted(35, false), formatted(40, false), formatted(35, true), formatted(40, true)};
    static DiskImage image, changed;
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    image = Bases[flags & 3];
    data++;
    size--;

    // Error bytes come from the input's end (one byte names the block, one the code).
    while (image.error_bytes && size >= 2 && (data[size - 2] & 0x80)) {
        int sectors = image_sector_count(image.tracks);
        image.bytes[size_t(sectors) * IMAGE_SECTOR_SIZE + size_t(image_sector_index(17, 0) + (data[size - 2] & 0x7F))] = data[size - 1];
        size -= 2;
    }
    for (size_t i = 0; i < Order.size() && size; i++) {
        size_t n = size < size_t(IMAGE_SECTOR_SIZE) ? size : size_t(IMAGE_SECTOR_SIZE);
        memcpy(image_sector(image, Order[i].track, Order[i].sector), data, n);
        data += n;
        size -= n;
    }

    ImageDirectory dir = image_read_directory(image);
    std::vector<uint8_t> file;
    for (const ImageEntry& e : dir.entries) image_read_chain(image, e.first_track, e.first_sector, file);
    image_free_blocks(image);
    uint8_t name[IMAGE_NAME_LENGTH], header_id[5];
    image_disk_name(image, name);
    image_disk_id(image, header_id);

    changed = image;
    image_validate(changed);
    image_room(image, true);
    const std::vector<WholeFile> files = whole_files(image, dir);
    changed = image;
    std::vector<uint8_t> payload(size_t(flags) * 40, 0x55);
    // A name no entry has: the check finds the new file by it.
    if (image_write_file(changed, reinterpret_cast<const uint8_t*>("\x01NEW"), 4, IMAGE_SEQ, payload, nullptr).code == 0)
        check_write(image, changed, files, nullptr, "\x01NEW", payload);
    if (!dir.entries.empty()) {
        changed = image;
        const ImageEntry& first = dir.entries[0];
        const WholeFile replaced = {first.first_track, first.first_sector, {}};
        if (image_write_file(changed, reinterpret_cast<const uint8_t*>("\x01SAME"), 5, IMAGE_PRG, payload, &first).code == 0)
            check_write(image, changed, files, &replaced, "\x01SAME", payload);
        image_rename(changed, dir.entries.back(), reinterpret_cast<const uint8_t*>("RENAMED"), 7);
    }
    for (const ImageEntry& e : dir.entries) image_scratch(image, e);
    image_read_directory(image);
    image_free_blocks(image);
    return 0;
}
