// Builds 1541 disk images for the tests, byte for byte as the drive lays them out:
// the map at track 18 sector 0, the directory from track 18 sector 1 in steps of 3
// sectors, files from the track nearest the directory track in steps of 10 sectors.
// Written apart from the drive's own image code, so that each checks the other.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DiskBuilder {
public:
    using Block = std::pair<int, int>;  // track, sector

    explicit DiskBuilder(int tracks = 35, bool error_bytes = false);

    // Disk name and ID in the machine's characters ("2A" format follows the ID).
    void header(const std::string& name, const std::string& id);
    // A closed file of the type code (0 DEL, 1 SEQ, 2 PRG, 3 USR, 4 REL), bit 6 locked;
    // returns its blocks in chain order.
    std::vector<Block> add_file(const std::string& name, const std::vector<uint8_t>& data, uint8_t type = 2,
                                bool locked = false);

    static int sectors_on(int track);
    uint8_t* sector(int track, int sector);
    // The directory entry of the n-th file added (32 bytes; the first two are the link
    // of its directory block when it is the first entry there).
    uint8_t* entry(int n);
    void set_error(int track, int sector, uint8_t code);
    // The map says the block is free, or used, whatever is stored in it (a map that lies).
    void map_says(int track, int sector, bool free);
    int free_blocks() const;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void save(const std::string& path) const;

private:
    bool take(int track, int sector);  // false when already used
    void write_map(int track);
    bool used(int track, int sector) const;
    Block next(Block from, int step);
    Block first_block();

    int tracks_;
    bool error_bytes_;
    std::vector<uint8_t> bytes_;
    std::vector<std::vector<bool>> used_;  // [track][sector]
    std::vector<Block> directory_;         // directory blocks in chain order
    int files_ = 0;
};
