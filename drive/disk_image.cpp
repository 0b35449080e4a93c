#include "drive/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/replace_file.h"

namespace {

constexpr int SIZE_35 = 683 * IMAGE_SECTOR_SIZE;  // 174848
constexpr int SIZE_40 = 768 * IMAGE_SECTOR_SIZE;  // 196608
constexpr int MAX_SECTORS = 768;

// The map in track 18 sector 0: 4 bytes per track from byte 4 (free count and a bit
// per sector, 1 = free) for tracks 1-35; tracks 36-40 of a 40-track disk in the same
// form from byte $C0. The header follows the first part.
constexpr int BAM_TRACKS = 4;
constexpr int BAM_EXTENDED = 0xC0;
constexpr int HEADER_NAME = 0x90;
constexpr int HEADER_ID = 0xA2;
constexpr uint8_t DOS_VERSION = 0x41;  // 'A'

// A directory entry: 32 bytes, 8 per sector; the first two bytes of the sector's first
// entry are the sector's link.
constexpr int ENTRY_SIZE = 32;
constexpr int ENTRIES_PER_SECTOR = 8;
constexpr int ENTRY_TYPE = 2, ENTRY_TRACK = 3, ENTRY_SECTOR = 4, ENTRY_NAME = 5, ENTRY_SIDE_TRACK = 21,
              ENTRY_SIDE_SECTOR = 22, ENTRY_BLOCKS = 30;

constexpr int ILLEGAL_TRACK_OR_SECTOR = 66;
constexpr int DISK_FULL = 72;

ImageStatus status(int code, int track = 0, int sector = 0) { return ImageStatus{code, track, sector}; }

// Blocks already visited by one walk along links.
struct Visited {
    bool seen[MAX_SECTORS] = {};
    bool first_visit(int track, int sector)
    {
        bool& s = seen[image_sector_index(track, sector)];
        if (s) return false;
        s = true;
        return true;
    }
};

uint8_t* bam_entry(DiskImage& image, int track)
{
    uint8_t* bam = image_sector(image, IMAGE_DIR_TRACK, 0);
    if (track >= 1 && track <= 35) return bam + BAM_TRACKS * track;
    if (track >= 36 && track <= image.tracks) return bam + BAM_EXTENDED + BAM_TRACKS * (track - 36);
    return nullptr;
}

const uint8_t* bam_entry(const DiskImage& image, int track)
{
    return bam_entry(const_cast<DiskImage&>(image), track);
}

bool block_free(const DiskImage& image, int track, int sector)
{
    const uint8_t* e = bam_entry(image, track);
    return e && (e[1 + sector / 8] & (1 << (sector % 8)));
}

// The free count is kept equal to the bits, so a map that was wrong before is right
// for the tracks that change.
void recount(uint8_t* e, int track)
{
    int n = 0;
    for (int s = 0; s < image_sectors_on(track); s++) n += (e[1 + s / 8] >> (s % 8)) & 1;
    e[0] = uint8_t(n);
}

void set_block(DiskImage& image, int track, int sector, bool free)
{
    uint8_t* e = bam_entry(image, track);
    if (!e) return;
    uint8_t bit = uint8_t(1 << (sector % 8));
    e[1 + sector / 8] = uint8_t(free ? e[1 + sector / 8] | bit : e[1 + sector / 8] & ~bit);
    recount(e, track);
}

uint8_t* entry_bytes(DiskImage& image, const ImageEntry& e)
{
    return image_sector(image, e.slot_track, e.slot_sector) + ENTRY_SIZE * e.slot_index;
}

// Checks one link of a walk: in range, not back to a block seen before (which for a
// file chain includes the map and the directory blocks), not into the map for the
// directory, and not marked damaged.
ImageStatus check_link(const DiskImage& image, int track, int sector, Visited& visited)
{
    if (!image_valid_sector(image, track, sector) || (track == IMAGE_DIR_TRACK && sector == 0) ||
        !visited.first_visit(track, sector))
        return status(ILLEGAL_TRACK_OR_SECTOR, track, sector);
    if (int code = image_sector_error(image, track, sector)) return status(code, track, sector);
    return status(0);
}

// The map and the directory's blocks, which no file chain may enter.
Visited system_blocks(const DiskImage& image)
{
    Visited blocks;
    Visited walk;
    int track = IMAGE_DIR_TRACK, sector = 1;
    while (check_link(image, track, sector, walk).code == 0) {
        blocks.first_visit(track, sector);
        const uint8_t* b = image_sector(image, track, sector);
        if (b[0] == 0) break;
        track = b[0];
        sector = b[1];
    }
    blocks.first_visit(IMAGE_DIR_TRACK, 0);
    return blocks;
}

// The blocks of a chain, in order, as far as it is sound.
ImageStatus chain_blocks(const DiskImage& image, int track, int sector, std::vector<int>* blocks)
{
    Visited visited = system_blocks(image);
    for (;;) {
        ImageStatus s = check_link(image, track, sector, visited);
        if (s.code) return s;
        if (blocks) blocks->push_back(image_sector_index(track, sector));
        const uint8_t* b = image_sector(image, track, sector);
        if (b[0] == 0) return status(0);
        track = b[0];
        sector = b[1];
    }
}

// Track and sector of a block number.
void block_location(int index, int& track, int& sector)
{
    track = 1;
    while (index >= image_sectors_on(track)) index -= image_sectors_on(track++);
    sector = index;
}

void free_chain(DiskImage& image, int track, int sector)
{
    std::vector<int> blocks;
    chain_blocks(image, track, sector, &blocks);  // as far as the chain is sound
    for (int index : blocks) {
        int t, s;
        block_location(index, t, s);
        set_block(image, t, s, true);
    }
}

// The blocks of a file's side sectors (relative files).
void free_side_sectors(DiskImage& image, const uint8_t* entry)
{
    if ((entry[ENTRY_TYPE] & 0x0F) == IMAGE_REL) free_chain(image, entry[ENTRY_SIDE_TRACK], entry[ENTRY_SIDE_SECTOR]);
}

// The blocks a change may take: free in the map, not marked damaged by an error byte
// (what is written there could not be read back), and used by nothing the drive can
// walk (the map, the directory's blocks, every file's chain and side sectors). A map
// that calls a used block free is not believed; a block taken is marked used at once.
struct Allocation {
    DiskImage& image;
    bool usable[MAX_SECTORS] = {};
    ImageStatus directory;  // why the directory could not be walked to its end, code 0 when it could

    explicit Allocation(DiskImage& disk) : image(disk)
    {
        for (int t = 1; t <= image.tracks; t++)
            for (int s = 0; s < image_sectors_on(t); s++)
                usable[image_sector_index(t, s)] = block_free(image, t, s) && image_sector_error(image, t, s) == 0;
        usable[image_sector_index(IMAGE_DIR_TRACK, 0)] = false;
        Visited walk;
        int track = IMAGE_DIR_TRACK, sector = 1;
        for (;;) {
            directory = check_link(image, track, sector, walk);
            if (directory.code) return;
            usable[image_sector_index(track, sector)] = false;
            const uint8_t* b = image_sector(image, track, sector);
            for (int i = 0; i < ENTRIES_PER_SECTOR; i++) {
                const uint8_t* e = b + ENTRY_SIZE * i;
                if (e[ENTRY_TYPE] == 0) continue;
                exclude_chain(e[ENTRY_TRACK], e[ENTRY_SECTOR]);
                if ((e[ENTRY_TYPE] & 0x0F) == IMAGE_REL) exclude_chain(e[ENTRY_SIDE_TRACK], e[ENTRY_SIDE_SECTOR]);
            }
            if (b[0] == 0) return;
            track = b[0];
            sector = b[1];
        }
    }

    void exclude_chain(int track, int sector)
    {
        std::vector<int> blocks;
        chain_blocks(image, track, sector, &blocks);  // as far as the chain is sound
        for (int index : blocks) usable[index] = false;
    }

    bool can_take(int track, int sector) const { return usable[image_sector_index(track, sector)]; }

    void take(int track, int sector)
    {
        usable[image_sector_index(track, sector)] = false;
        set_block(image, track, sector, false);
    }

    int free_on_track(int track) const
    {
        int n = 0;
        for (int s = 0; s < image_sectors_on(track); s++) n += can_take(track, s);
        return n;
    }

    // Blocks outside the directory track: a file can take every one of them.
    int data_blocks() const
    {
        int n = 0;
        for (int t = 1; t <= image.tracks; t++)
            if (t != IMAGE_DIR_TRACK) n += free_on_track(t);
        return n;
    }

    // The first free block of a track from `sector` on, wrapping round.
    int free_sector_from(int track, int sector) const
    {
        int n = image_sectors_on(track);
        for (int i = 0; i < n; i++) {
            int s = (sector + i) % n;
            if (can_take(track, s)) return s;
        }
        return -1;
    }

    // The first block of a file: the track nearest the directory track that has room,
    // below before above, from its sector 0 on.
    bool first_file_block(int& track, int& sector) const
    {
        for (int distance = 1; distance < image.tracks; distance++) {
            for (int t : {IMAGE_DIR_TRACK - distance, IMAGE_DIR_TRACK + distance}) {
                if (t < 1 || t > image.tracks || !free_on_track(t)) continue;
                track = t;
                sector = free_sector_from(t, 0);
                return true;
            }
        }
        return false;
    }

    // The block after (track, sector): `interleave` sectors on along the same track, one
    // less once past the end (as the drive's DOS counts round), else the next free one
    // after it; on a full track the next track away from the directory track, wrapping
    // to the other side at the disk's edge. The directory stays on its own track.
    bool next_block(int& track, int& sector, int interleave, bool directory) const
    {
        if (free_on_track(track)) {
            int n = image_sectors_on(track);
            int s = sector + interleave;
            if (s >= n) {
                s -= n;
                if (s > 0) s--;
            }
            sector = free_sector_from(track, s);
            return true;
        }
        if (directory) return false;
        int t = track;
        for (int tried = 0; tried < image.tracks; tried++) {
            if (t < IMAGE_DIR_TRACK) {
                if (--t < 1) t = IMAGE_DIR_TRACK + 1;
            } else {
                if (++t > image.tracks) t = IMAGE_DIR_TRACK - 1;
            }
            if (free_on_track(t)) {
                track = t;
                sector = free_sector_from(t, 0);
                return true;
            }
        }
        return false;
    }
};

// A free slot of the directory. When every slot is used, `slot_index` is -1 and a new
// directory block would go after (slot_track, slot_sector); with `add` it is added.
// 72 when the directory track has no room for one.
ImageStatus free_slot(Allocation& room, int& slot_track, int& slot_sector, int& slot_index, bool add)
{
    DiskImage& image = room.image;
    Visited visited;
    int track = IMAGE_DIR_TRACK, sector = 1;
    for (;;) {
        ImageStatus s = check_link(image, track, sector, visited);
        if (s.code) return s;
        uint8_t* b = image_sector(image, track, sector);
        for (int i = 0; i < ENTRIES_PER_SECTOR; i++) {
            if (b[ENTRY_SIZE * i + ENTRY_TYPE] == 0) {
                slot_track = track;
                slot_sector = sector;
                slot_index = i;
                return status(0);
            }
        }
        if (b[0] == 0) break;
        track = b[0];
        sector = b[1];
    }
    int t = track, s = sector;
    if (t != IMAGE_DIR_TRACK || !room.next_block(t, s, IMAGE_DIR_INTERLEAVE, true)) return status(DISK_FULL);
    slot_track = track;
    slot_sector = sector;
    slot_index = -1;
    if (!add) return status(0);
    room.take(t, s);
    uint8_t* last = image_sector(image, track, sector);
    last[0] = uint8_t(t);
    last[1] = uint8_t(s);
    uint8_t* added = image_sector(image, t, s);
    memset(added, 0, IMAGE_SECTOR_SIZE);
    added[1] = 0xFF;
    slot_track = t;
    slot_sector = s;
    slot_index = 0;
    return status(0);
}

// Writes the data into newly allocated blocks; the first block's place goes back.
ImageStatus write_chain(Allocation& room, const std::vector<uint8_t>& data, int& first_track, int& first_sector,
                        int& blocks)
{
    blocks = data.empty() ? 1 : int((data.size() + IMAGE_BLOCK_DATA - 1) / IMAGE_BLOCK_DATA);
    int track, sector;
    if (!room.first_file_block(track, sector)) return status(DISK_FULL);
    first_track = track;
    first_sector = sector;
    for (int n = 0; n < blocks; n++) {
        room.take(track, sector);
        uint8_t* b = image_sector(room.image, track, sector);
        memset(b, 0, IMAGE_SECTOR_SIZE);
        size_t start = size_t(n) * IMAGE_BLOCK_DATA;
        size_t length = data.size() - start < size_t(IMAGE_BLOCK_DATA) ? data.size() - start : IMAGE_BLOCK_DATA;
        if (data.empty()) length = 0;
        if (length) memcpy(b + 2, data.data() + start, length);  // an empty file has no data pointer
        if (n == blocks - 1) {
            // The last block: track 0 and the position of its last byte.
            b[0] = 0;
            b[1] = uint8_t(length + 1);
            break;
        }
        int t = track, s = sector;
        if (!room.next_block(t, s, IMAGE_FILE_INTERLEAVE, false)) return status(DISK_FULL);
        b[0] = uint8_t(t);
        b[1] = uint8_t(s);
        track = t;
        sector = s;
    }
    return status(0);
}

void store_name(uint8_t* field, const uint8_t* name, int length)
{
    memset(field, IMAGE_PAD, IMAGE_NAME_LENGTH);
    memcpy(field, name, size_t(length < IMAGE_NAME_LENGTH ? length : IMAGE_NAME_LENGTH));
}

// The map of a new disk: every block free but the map and the first directory block.
void fresh_map(DiskImage& image)
{
    for (int t = 1; t <= image.tracks; t++) {
        uint8_t* e = bam_entry(image, t);
        memset(e + 1, 0, 3);
        for (int s = 0; s < image_sectors_on(t); s++) e[1 + s / 8] |= uint8_t(1 << (s % 8));
        recount(e, t);
    }
    set_block(image, IMAGE_DIR_TRACK, 0, false);
    set_block(image, IMAGE_DIR_TRACK, 1, false);
}

}  // namespace

int image_tracks_for_size(size_t size, bool* error_bytes)
{
    const struct {
        size_t size;
        int tracks;
        bool errors;
    } sizes[] = {{SIZE_35, 35, false}, {SIZE_35 + 683, 35, true}, {SIZE_40, 40, false}, {SIZE_40 + 768, 40, true}};
    for (const auto& s : sizes) {
        if (s.size != size) continue;
        if (error_bytes) *error_bytes = s.errors;
        return s.tracks;
    }
    return 0;
}

int image_sectors_on(int track)
{
    if (track <= 17) return 21;
    if (track <= 24) return 19;
    if (track <= 30) return 18;
    return 17;
}

int image_sector_index(int track, int sector)
{
    int index = 0;
    for (int t = 1; t < track; t++) index += image_sectors_on(t);
    return index + sector;
}

int image_sector_count(int tracks) { return image_sector_index(tracks + 1, 0); }

bool image_valid_sector(const DiskImage& image, int track, int sector)
{
    return track >= 1 && track <= image.tracks && sector >= 0 && sector < image_sectors_on(track);
}

bool image_from_bytes(DiskImage& image, std::vector<uint8_t> bytes)
{
    bool errors = false;
    int tracks = image_tracks_for_size(bytes.size(), &errors);
    image = DiskImage{};
    if (!tracks) return false;
    image.bytes = std::move(bytes);
    image.tracks = tracks;
    image.error_bytes = errors;
    return true;
}

bool image_load(DiskImage& image, const char* path, std::string& message)
{
    image = DiskImage{};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        message = std::string("Can't read disk image '") + path + "': " + (fd < 0 ? strerror(errno) : "not a regular file");
        if (fd >= 0) close(fd);
        return false;
    }
    if (!image_tracks_for_size(size_t(st.st_size), nullptr)) {
        close(fd);
        message = std::string("'") + path + "' is no disk image: " + std::to_string(st.st_size) +
                  " bytes, not 174848, 175531, 196608 or 197376";
        return false;
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    if (done != bytes.size() || !image_from_bytes(image, std::move(bytes))) {
        message = std::string("Can't read disk image '") + path + "'";
        return false;
    }
    return true;
}

bool image_save(const DiskImage& image, const char* path)
{
    // The file the path names, also through a symbolic link, is the one replaced.
    char* resolved = realpath(path, nullptr);
    std::string target = resolved ? resolved : path;
    free(resolved);
    struct stat old;
    mode_t mode = stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644;
    return replace_file_with(target.c_str(), image.bytes.data(), image.bytes.size(), mode);
}

uint8_t* image_sector(DiskImage& image, int track, int sector)
{
    return image.bytes.data() + size_t(image_sector_index(track, sector)) * IMAGE_SECTOR_SIZE;
}

const uint8_t* image_sector(const DiskImage& image, int track, int sector)
{
    return image.bytes.data() + size_t(image_sector_index(track, sector)) * IMAGE_SECTOR_SIZE;
}

int image_sector_error(const DiskImage& image, int track, int sector)
{
    if (!image.error_bytes) return 0;
    size_t at = size_t(image_sector_count(image.tracks)) * IMAGE_SECTOR_SIZE + size_t(image_sector_index(track, sector));
    uint8_t code = image.bytes[at];
    // Codes 2 to 11 name the read and write errors 20 to 29; 15 a missing disk.
    if (code >= 2 && code <= 11) return 18 + code;
    if (code == 15) return 74;
    return 0;
}

void image_disk_name(const DiskImage& image, uint8_t name[IMAGE_NAME_LENGTH])
{
    memcpy(name, image_sector(image, IMAGE_DIR_TRACK, 0) + HEADER_NAME, IMAGE_NAME_LENGTH);
}

void image_disk_id(const DiskImage& image, uint8_t id[5])
{
    memcpy(id, image_sector(image, IMAGE_DIR_TRACK, 0) + HEADER_ID, 5);
}

ImageDirectory image_read_directory(const DiskImage& image)
{
    ImageDirectory dir;
    Visited visited;
    int track = IMAGE_DIR_TRACK, sector = 1;
    for (;;) {
        dir.status = check_link(image, track, sector, visited);
        if (dir.status.code) break;
        const uint8_t* b = image_sector(image, track, sector);
        for (int i = 0; i < ENTRIES_PER_SECTOR; i++) {
            const uint8_t* e = b + ENTRY_SIZE * i;
            if (e[ENTRY_TYPE] == 0) continue;
            ImageEntry entry{};
            entry.type_byte = e[ENTRY_TYPE];
            memcpy(entry.name, e + ENTRY_NAME, IMAGE_NAME_LENGTH);
            while (entry.name_length < IMAGE_NAME_LENGTH && entry.name[entry.name_length] != IMAGE_PAD) entry.name_length++;
            entry.first_track = e[ENTRY_TRACK];
            entry.first_sector = e[ENTRY_SECTOR];
            entry.blocks = uint16_t(e[ENTRY_BLOCKS] | e[ENTRY_BLOCKS + 1] << 8);
            entry.slot_track = uint8_t(track);
            entry.slot_sector = uint8_t(sector);
            entry.slot_index = i;
            dir.entries.push_back(entry);
        }
        if (b[0] == 0) break;
        track = b[0];
        sector = b[1];
    }
    return dir;
}

ImageStatus image_read_chain(const DiskImage& image, int track, int sector, std::vector<uint8_t>& data)
{
    data.clear();
    Visited visited = system_blocks(image);
    for (;;) {
        ImageStatus s = check_link(image, track, sector, visited);
        if (s.code) return s;
        const uint8_t* b = image_sector(image, track, sector);
        if (b[0] == 0) {
            // The last block: its second byte is the position of its last data byte.
            int last = b[1] < 2 ? 1 : b[1];
            data.insert(data.end(), b + 2, b + last + 1);
            return status(0);
        }
        data.insert(data.end(), b + 2, b + IMAGE_SECTOR_SIZE);
        track = b[0];
        sector = b[1];
    }
}

int image_free_blocks(const DiskImage& image)
{
    int n = 0;
    for (int t = 1; t <= image.tracks; t++)
        if (t != IMAGE_DIR_TRACK) n += bam_entry(image, t)[0];
    return n;
}

int image_room(const DiskImage& image, bool new_entry)
{
    // Only looks: nothing is taken without `add`.
    Allocation room(const_cast<DiskImage&>(image));
    if (new_entry) {
        int track, sector, index;
        if (free_slot(room, track, sector, index, false).code) return 0;
    }
    return room.data_blocks();
}

ImageStatus image_write_file(DiskImage& image, const uint8_t* name, int name_length, uint8_t type,
                             const std::vector<uint8_t>& data, const ImageEntry* replace)
{
    // A directory that cannot be walked to its end may list files whose blocks the map
    // calls free: nothing is written then.
    Allocation room(image);
    if (room.directory.code) return room.directory;
    // Room is checked before anything changes: the new blocks are taken while the old
    // ones of a replaced file are still in use, as the drive does, so a full disk keeps
    // the old file and the map as they were.
    int slot_track = 0, slot_sector = 0, slot_index = 0;
    if (replace) {
        slot_track = replace->slot_track;
        slot_sector = replace->slot_sector;
        slot_index = replace->slot_index;
    } else if (ImageStatus s = free_slot(room, slot_track, slot_sector, slot_index, false); s.code) {
        return s;
    }
    int needed = data.empty() ? 1 : int((data.size() + IMAGE_BLOCK_DATA - 1) / IMAGE_BLOCK_DATA);
    if (room.data_blocks() < needed) return status(DISK_FULL);
    if (slot_index < 0) free_slot(room, slot_track, slot_sector, slot_index, true);

    int first_track = 0, first_sector = 0, blocks = 0;
    write_chain(room, data, first_track, first_sector, blocks);
    uint8_t* e = image_sector(image, slot_track, slot_sector) + ENTRY_SIZE * slot_index;
    if (replace) {
        free_chain(image, e[ENTRY_TRACK], e[ENTRY_SECTOR]);
        free_side_sectors(image, e);
    }
    memset(e + ENTRY_TYPE, 0, ENTRY_SIZE - ENTRY_TYPE);
    e[ENTRY_TYPE] = uint8_t(IMAGE_CLOSED | type);
    e[ENTRY_TRACK] = uint8_t(first_track);
    e[ENTRY_SECTOR] = uint8_t(first_sector);
    store_name(e + ENTRY_NAME, name, name_length);
    e[ENTRY_BLOCKS] = uint8_t(blocks);
    e[ENTRY_BLOCKS + 1] = uint8_t(blocks >> 8);
    return status(0);
}

ImageStatus image_scratch(DiskImage& image, const ImageEntry& entry)
{
    uint8_t* e = entry_bytes(image, entry);
    if (e[ENTRY_TYPE] & IMAGE_CLOSED) {
        free_chain(image, e[ENTRY_TRACK], e[ENTRY_SECTOR]);
        free_side_sectors(image, e);
    }
    e[ENTRY_TYPE] = 0;
    return status(0);
}

ImageStatus image_rename(DiskImage& image, const ImageEntry& entry, const uint8_t* name, int name_length)
{
    store_name(entry_bytes(image, entry) + ENTRY_NAME, name, name_length);
    return status(0);
}

ImageStatus image_format(DiskImage& image, const uint8_t* name, int name_length, const uint8_t* id)
{
    if (id) {
        memset(image.bytes.data(), 0, size_t(image_sector_count(image.tracks)) * IMAGE_SECTOR_SIZE);
        if (image.error_bytes)
            memset(image.bytes.data() + size_t(image_sector_count(image.tracks)) * IMAGE_SECTOR_SIZE, 1,
                   size_t(image_sector_count(image.tracks)));
    }
    uint8_t* bam = image_sector(image, IMAGE_DIR_TRACK, 0);
    uint8_t old_id[2] = {bam[HEADER_ID], bam[HEADER_ID + 1]};
    memset(bam, 0, IMAGE_SECTOR_SIZE);
    bam[0] = IMAGE_DIR_TRACK;
    bam[1] = 1;
    bam[2] = DOS_VERSION;
    fresh_map(image);
    memset(bam + HEADER_NAME, IMAGE_PAD, 0xAB - HEADER_NAME);
    store_name(bam + HEADER_NAME, name, name_length);
    bam[HEADER_ID] = id ? id[0] : old_id[0];
    bam[HEADER_ID + 1] = id ? id[1] : old_id[1];
    bam[HEADER_ID + 3] = '2';
    bam[HEADER_ID + 4] = 'A';
    uint8_t* first = image_sector(image, IMAGE_DIR_TRACK, 1);
    memset(first, 0, IMAGE_SECTOR_SIZE);
    first[1] = 0xFF;
    return status(0);
}

ImageStatus image_validate(DiskImage& image)
{
    // The first round only checks the directory and every chain; the second, which can
    // no longer fail, rebuilds the map.
    for (bool apply : {false, true}) {
        if (apply) {
            fresh_map(image);
            set_block(image, IMAGE_DIR_TRACK, 1, true);  // taken again below as a directory block
        }
        Visited visited;
        int track = IMAGE_DIR_TRACK, sector = 1;
        for (;;) {
            if (ImageStatus s = check_link(image, track, sector, visited); s.code) return s;
            if (apply) set_block(image, track, sector, false);
            uint8_t* b = image_sector(image, track, sector);
            for (int i = 0; i < ENTRIES_PER_SECTOR; i++) {
                uint8_t* e = b + ENTRY_SIZE * i;
                if (e[ENTRY_TYPE] == 0) continue;
                if (!(e[ENTRY_TYPE] & IMAGE_CLOSED)) {
                    if (apply) e[ENTRY_TYPE] = 0;  // never closed: its blocks stay free
                    continue;
                }
                std::vector<int> blocks;
                if (ImageStatus s = chain_blocks(image, e[ENTRY_TRACK], e[ENTRY_SECTOR], &blocks); s.code) return s;
                if ((e[ENTRY_TYPE] & 0x0F) == IMAGE_REL)
                    if (ImageStatus s = chain_blocks(image, e[ENTRY_SIDE_TRACK], e[ENTRY_SIDE_SECTOR], &blocks); s.code)
                        return s;
                for (int index : blocks) {
                    int t, s;
                    block_location(index, t, s);
                    if (apply) set_block(image, t, s, false);
                }
            }
            if (b[0] == 0) break;
            track = b[0];
            sector = b[1];
        }
    }
    return status(0);
}
