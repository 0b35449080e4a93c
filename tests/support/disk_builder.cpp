/*
 * Lays out a flat image of 256-byte sectors in track order, optionally followed by one error byte
 * per sector. The used_ table holds the allocation state, and write_map copies it into the map
 * sector each time take marks a block. add_file does three things in turn. It extends the
 * directory chain on track 18 when every entry is filled. It starts at the first free block
 * nearest track 18 and chains the rest with next. It then writes the data, the links and the
 * entry. map_says and set_error change the image without touching used_.
 */
#include "disk_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

DiskBuilder::DiskBuilder(int tracks, bool error_bytes) : tracks_(tracks), error_bytes_(error_bytes)
{
    int sectors = 0;
    for (int t = 1; t <= tracks; t++) sectors += sectors_on(t);
    // For 35 tracks this counts 17×21 + 7×19 + 6×18 + 5×17 = 683 sectors: 174848 bytes, or 175531
    // with the error bytes after them.
    bytes_.assign(size_t(sectors) * 256 + (error_bytes ? size_t(sectors) : 0), 0);
    if (error_bytes) std::fill(bytes_.begin() + sectors * 256, bytes_.end(), 1);  // 1: no error
    // Rows are indexed from track 1, so row 0 stays unused; 21 columns fit the longest track.
    used_.assign(size_t(tracks) + 1, std::vector<bool>(21, false));
    for (int t = 1; t <= tracks; t++) write_map(t);
    // The map sector and first directory block are marked used before any file is placed, and the
    // map's first two bytes link to that directory block.
    take(18, 0);
    take(18, 1);
    directory_.push_back({18, 1});
    uint8_t* bam = sector(18, 0);
    bam[0] = 18;
    bam[1] = 1;
    bam[2] = 'A';
    std::memset(bam + 0x90, 0xA0, 0x1B);
    bam[0xA5] = '2';
    bam[0xA6] = 'A';
    // add_file overwrites both link bytes of this block when it appends another directory block.
    sector(18, 1)[1] = 0xFF;
}

int DiskBuilder::sectors_on(int track) { return track < 18 ? 21 : track < 25 ? 19 : track < 31 ? 18 : 17; }

uint8_t* DiskBuilder::sector(int track, int sector)
{
    size_t index = 0;
    // Counts the sectors of all earlier tracks: track 18 sector 0 is sector 357, at byte 91392.
    for (int t = 1; t < track; t++) index += size_t(sectors_on(t));
    return bytes_.data() + (index + size_t(sector)) * 256;
}

void DiskBuilder::header(const std::string& name, const std::string& id)
{
    uint8_t* bam = sector(18, 0);
    std::memset(bam + 0x90, 0xA0, 16);
    std::memcpy(bam + 0x90, name.data(), std::min<size_t>(name.size(), 16));
    bam[0xA2] = uint8_t(id.size() > 0 ? id[0] : 0xA0);
    bam[0xA3] = uint8_t(id.size() > 1 ? id[1] : 0xA0);
}

bool DiskBuilder::used(int track, int sector) const { return used_[size_t(track)][size_t(sector)]; }

bool DiskBuilder::take(int track, int sector_number)
{
    if (used(track, sector_number)) return false;
    used_[size_t(track)][size_t(sector_number)] = true;
    write_map(track);
    return true;
}

void DiskBuilder::write_map(int track)
{
    // The map: 4 bytes per track from byte 4, tracks 36-40 from byte $C0: the free
    // count, then one bit per sector (1 = free) over three bytes.
    uint8_t* bam = sector(18, 0);
    // Track 1 has bytes 4-7 and track 35 has bytes 140-143.
    uint8_t* e = track <= 35 ? bam + 4 * track : bam + 0xC0 + 4 * (track - 36);
    int free = 0;
    for (int s = 0; s < sectors_on(track); s++) {
        bool f = !used(track, s);
        free += f;
        if (f) e[1 + s / 8] |= uint8_t(1 << (s % 8));
        else e[1 + s / 8] &= uint8_t(~(1 << (s % 8)));
    }
    e[0] = uint8_t(free);
}

int DiskBuilder::free_blocks() const
{
    int n = 0;
    for (int t = 1; t <= tracks_; t++)
        for (int s = 0; t != 18 && s < sectors_on(t); s++) n += !used(t, s);
    return n;
}

// The drive's step to the next block: `step` sectors on, one less after passing the
// end of the track; a used sector gives the next free one after it.
DiskBuilder::Block DiskBuilder::next(Block from, int step)
{
    auto [track, s] = from;
    int n = sectors_on(track);
    bool room = false;
    for (int i = 0; i < n; i++) room = room || !used(track, i);
    if (!room) {
        if (track == 18) throw std::runtime_error("directory full");
        // Away from the directory track; from the edge over to the other side.
        do {
            // From track 1 the search jumps to 19, and from the last track to 17, so it never
            // lands on 18.
            track = track < 18 ? (track == 1 ? 19 : track - 1) : (track == tracks_ ? 17 : track + 1);
        } while ([&] {
            for (int i = 0; i < sectors_on(track); i++)
                if (!used(track, i)) return false;
            return true;
        }());
        s = 0;
        while (used(track, s)) s++;
        return {track, s};
    }
    s += step;
    // Wrapping drops one more sector: on 21 sectors, 15 + 10 = 25 becomes 3, and 11 + 10 = 21
    // becomes 0.
    if (s >= n) s = s - n > 0 ? s - n - 1 : 0;
    while (used(track, s)) s = (s + 1) % n;
    return {track, s};
}

DiskBuilder::Block DiskBuilder::first_block()
{
    // Tries tracks 17, 19, 16, 20 and so on; every file restarts here, so it can fill gaps left by
    // earlier files.
    for (int d = 1; d < tracks_; d++)
        for (int track : {18 - d, 18 + d}) {
            if (track < 1 || track > tracks_) continue;
            for (int s = 0; s < sectors_on(track); s++)
                if (!used(track, s)) return {track, s};
        }
    throw std::runtime_error("disk full");
}

uint8_t* DiskBuilder::entry(int n)
{
    auto [track, s] = directory_[size_t(n / 8)];
    return sector(track, s) + 32 * (n % 8);
}

std::vector<DiskBuilder::Block> DiskBuilder::add_file(const std::string& name, const std::vector<uint8_t>& data,
                                                      uint8_t type, bool locked)
{
    // Each directory block is full, so a new one is linked three sectors on from the last (sector
    // 1 gives 4).
    if (files_ == 8 * int(directory_.size())) {
        Block added = next(directory_.back(), 3);
        take(added.first, added.second);
        uint8_t* last = sector(directory_.back().first, directory_.back().second);
        last[0] = uint8_t(added.first);
        last[1] = uint8_t(added.second);
        sector(added.first, added.second)[1] = 0xFF;
        directory_.push_back(added);
    }
    // Each block holds 254 data bytes after its link: 600 bytes need (600 + 253) / 254 = 3 blocks,
    // and an empty file still takes one.
    size_t count = data.empty() ? 1 : (data.size() + 253) / 254;
    std::vector<Block> chain;
    Block b = first_block();
    for (size_t i = 0; i < count; i++) {
        take(b.first, b.second);
        chain.push_back(b);
        if (i + 1 < count) b = next(b, 10);
    }
    for (size_t i = 0; i < count; i++) {
        uint8_t* block = sector(chain[i].first, chain[i].second);
        size_t start = i * 254, length = std::min<size_t>(254, data.size() - start);
        if (data.empty()) length = 0;
        if (length) std::memcpy(block + 2, data.data() + start, length);  // an empty file has no data pointer
        block[0] = uint8_t(i + 1 < count ? chain[i + 1].first : 0);
        // The last block's second byte is the index of its last used byte: 600 bytes leave 92 in
        // the third block, so it holds 93, and an empty file gets 1.
        block[1] = uint8_t(i + 1 < count ? chain[i + 1].second : length + 1);
    }
    uint8_t* e = entry(files_++);
    e[2] = uint8_t(0x80 | (locked ? 0x40 : 0) | type);
    e[3] = uint8_t(chain[0].first);
    e[4] = uint8_t(chain[0].second);
    std::memset(e + 5, 0xA0, 16);
    std::memcpy(e + 5, name.data(), std::min<size_t>(name.size(), 16));
    e[30] = uint8_t(count);
    e[31] = uint8_t(count >> 8);
    return chain;
}

void DiskBuilder::map_says(int track, int sector_number, bool free)
{
    uint8_t* bam = sector(18, 0);
    uint8_t* e = track <= 35 ? bam + 4 * track : bam + 0xC0 + 4 * (track - 36);
    uint8_t bit = uint8_t(1 << (sector_number % 8));
    bool was = e[1 + sector_number / 8] & bit;
    // used_ is left as it is, so a later take on this track rebuilds the entry from it and undoes
    // the change.
    if (was == free) return;
    e[1 + sector_number / 8] ^= bit;
    e[0] = uint8_t(e[0] + (free ? 1 : -1));
}

void DiskBuilder::set_error(int track, int sector, uint8_t code)
{
    if (!error_bytes_) throw std::runtime_error("image without error bytes");
    size_t index = 0;
    for (int t = 1; t < track; t++) index += size_t(sectors_on(t));
    // With 257 bytes per sector, size minus size/257 is where the error bytes start: 174848 on 35
    // tracks.
    bytes_[bytes_.size() - bytes_.size() / 257 + index + size_t(sector)] = code;
}

void DiskBuilder::save(const std::string& path) const
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
}
