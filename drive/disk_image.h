// A 1541 disk image: the disk's sectors in track order, 256 bytes each, optionally
// followed by one error byte per sector. Reads the map of free blocks (BAM, track 18
// sector 0), the directory (from track 18 sector 1) and file chains, and changes them
// the way the drive's DOS does. Every operation works on an image in memory and checks
// each link it follows, so a damaged or hostile image ends in a status, never in a
// read outside the image or an endless walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int IMAGE_SECTOR_SIZE = 256;
constexpr int IMAGE_BLOCK_DATA = 254;  // data bytes of a block after its link
constexpr int IMAGE_DIR_TRACK = 18;
constexpr int IMAGE_NAME_LENGTH = 16;
constexpr uint8_t IMAGE_PAD = 0xA0;  // fills names and the header's unused bytes
constexpr int IMAGE_FILE_INTERLEAVE = 10;
constexpr int IMAGE_DIR_INTERLEAVE = 3;

// Directory type byte: bits 0-3 the type, bit 6 locked, bit 7 closed.
enum ImageFileType : uint8_t { IMAGE_DEL, IMAGE_SEQ, IMAGE_PRG, IMAGE_USR, IMAGE_REL };
constexpr uint8_t IMAGE_LOCKED = 0x40;
constexpr uint8_t IMAGE_CLOSED = 0x80;

struct DiskImage {
    std::vector<uint8_t> bytes;  // the whole image file
    int tracks = 0;              // 35 or 40
    bool error_bytes = false;    // one byte per sector after the sectors
};

// A status of the drive with the track and sector it names (code 0: no error).
struct ImageStatus {
    int code = 0;
    int track = 0;
    int sector = 0;
};

// One used slot of the directory.
struct ImageEntry {
    uint8_t type_byte;  // as stored: type, locked and closed bits
    uint8_t name[IMAGE_NAME_LENGTH];  // as stored, padded with $A0
    int name_length;                  // up to the first $A0
    uint8_t first_track, first_sector;
    uint16_t blocks;                  // as the directory says
    uint8_t slot_track, slot_sector;  // where the entry is stored
    int slot_index;                   // 0 to 7 within that sector
};

struct ImageDirectory {
    std::vector<ImageEntry> entries;  // in directory order
    ImageStatus status;               // why the directory ended early, code 0 when it did not
};

// Tracks of an image of `size` bytes (35 or 40), 0 for a size no image has.
int image_tracks_for_size(size_t size, bool* error_bytes);
int image_sectors_on(int track);
// Sectors before a track and in all.
int image_sector_index(int track, int sector);
int image_sector_count(int tracks);
bool image_valid_sector(const DiskImage& image, int track, int sector);

// Takes an image file's content; false (and an empty image) for a wrong size.
bool image_from_bytes(DiskImage& image, std::vector<uint8_t> bytes);
// Reads an image file; false with a message for a missing or unreadable file or a
// wrong size.
bool image_load(DiskImage& image, const char* path, std::string& message);
// Writes the image to a temporary file beside `path` and renames it over the file, so
// a failure leaves the old file whole. False, with errno telling why, when the image
// could not be written.
bool image_save(const DiskImage& image, const char* path);

uint8_t* image_sector(DiskImage& image, int track, int sector);
const uint8_t* image_sector(const DiskImage& image, int track, int sector);
// The drive status that a sector's error byte names, 0 when it names none.
int image_sector_error(const DiskImage& image, int track, int sector);

// The header: disk name (16 bytes as stored) and the five bytes of ID, a pad byte and
// the format ("2A").
void image_disk_name(const DiskImage& image, uint8_t name[IMAGE_NAME_LENGTH]);
void image_disk_id(const DiskImage& image, uint8_t id[5]);

ImageDirectory image_read_directory(const DiskImage& image);
// The data of the chain starting at a block, up to where it ends or breaks; the status
// says why it broke (66 for a link out of range, into the directory track or back to
// a block already read; the error byte's code for a damaged block).
ImageStatus image_read_chain(const DiskImage& image, int track, int sector, std::vector<uint8_t>& data);
// Blocks free as the map's counts say (tracks 1-35 and, on 40 tracks, 36-40; the
// directory track does not count).
int image_free_blocks(const DiskImage& image);

// Blocks a file may still take: the blocks outside the directory track that the map
// calls free and nothing the drive can walk uses, or 0 when a new file (`new_entry`)
// would find no slot in the directory.
int image_room(const DiskImage& image, bool new_entry);

// Changes. Each returns the status (code 0 when done); a failure leaves the image as
// it was.
// A new closed file, or (with `replace`) new data for the file in that slot, written
// in blocks spread with the file interleave. Only blocks that the map calls free and
// that neither the map, the directory nor any file's chain uses are taken, so a map
// that lies costs room, never a file; the blocks of a replaced file are freed after
// the new ones are written. 72 when the disk or the directory is full; the status of
// the broken link when the directory cannot be walked to its end.
ImageStatus image_write_file(DiskImage& image, const uint8_t* name, int name_length, uint8_t type,
                             const std::vector<uint8_t>& data, const ImageEntry* replace);
// Frees the file's blocks and empties its slot.
ImageStatus image_scratch(DiskImage& image, const ImageEntry& entry);
ImageStatus image_rename(DiskImage& image, const ImageEntry& entry, const uint8_t* name, int name_length);
// A new empty disk; without an ID (`id` null) the old ID stays and only the map and
// the directory are cleared.
ImageStatus image_format(DiskImage& image, const uint8_t* name, int name_length, const uint8_t* id);
// Rebuilds the map from the directory and the file chains; files never closed are
// scratched. A broken chain stops it with the image unchanged.
ImageStatus image_validate(DiskImage& image);
