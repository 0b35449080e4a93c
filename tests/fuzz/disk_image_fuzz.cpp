// The disk image reader on damaged images: the input, 256 bytes at a time, overwrites
// the blocks of a freshly formatted image where the directory, the map and the first
// files live (track 18 sector 1 first, then the map, then the first blocks of tracks 17
// and 19), and its last bytes become error bytes. Every walk over the directory, the
// chains and the map, and every change, must end without reading or writing outside
// the image.
#include <cstddef>
#include <cstdint>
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
    changed = image;
    std::vector<uint8_t> payload(size_t(flags) * 40, 0x55);
    image_write_file(changed, reinterpret_cast<const uint8_t*>("NEW"), 3, IMAGE_SEQ, payload, nullptr);
    if (!dir.entries.empty()) {
        changed = image;
        image_write_file(changed, reinterpret_cast<const uint8_t*>("SAME"), 4, IMAGE_PRG, payload, &dir.entries[0]);
        image_rename(changed, dir.entries.back(), reinterpret_cast<const uint8_t*>("RENAMED"), 7);
    }
    for (const ImageEntry& e : dir.entries) image_scratch(image, e);
    image_read_directory(image);
    image_free_blocks(image);
    return 0;
}
