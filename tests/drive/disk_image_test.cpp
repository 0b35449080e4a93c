// The 1541 disk image module against images built by the tests' own builder: the
// published layout, reading, writing byte for byte as the builder lays files out,
// scratch, validate, format, a full disk, and damaged images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk_builder.h"
#include "drive/disk_image.h"

namespace {

// "F" and the number. Built by appending: GCC 12 at -O3 misreports a literal inserted in
// front of a temporary string as an overlapping copy.
std::string file_name(int i)
{
    std::string name = "F";
    name += std::to_string(i);
    return name;
}

using Bytes = std::vector<uint8_t>;

Bytes rising(size_t n, int seed = 0)
{
    Bytes b(n);
    // Each byte is i * 7 + 3 + seed, wrapped to 8 bits: i = 0 gives 3 and i = 1 gives 10. The
    // pattern repeats every 256 bytes, and a block carries 254, so neighbouring blocks hold
    // different bytes and a block read from the wrong place fails the comparison.
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + 3 + seed);
    return b;
}

DiskImage image_of(const DiskBuilder& builder)
{
    DiskImage image;
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void; on failure the test goes on with whatever image holds.
    EXPECT_TRUE(image_from_bytes(image, builder.bytes()));
    return image;
}

// The entry's name is a byte array with a length, not a terminated string, so only name_length
// bytes are taken.
std::string name_of(const ImageEntry& e) { return std::string(e.name, e.name + e.name_length); }

TEST(DiskImage, BuilderFollowsThePublishedLayout)
{
    // A file of 21 blocks on an empty disk fills track 17 with the interleave of 10;
    // 18 more directory blocks fill track 18 with the interleave of 3.
    DiskBuilder disk;
    // 21 * 254 bytes fills exactly 21 blocks, since each block gives its first two bytes to the
    // link.
    std::vector<DiskBuilder::Block> chain = disk.add_file("LONG", rising(21 * 254));
    std::vector<int> sectors;
    for (auto [t, s] : chain) {
        EXPECT_EQ(t, 17);
        sectors.push_back(s);
    }
    // Steps of 10 that wrap past sector 20, with taken sectors skipped: every one of the 21
    // sectors of track 17 appears once.
    EXPECT_EQ(sectors, (std::vector<int>{0, 10, 20, 8, 18, 6, 16, 4, 14, 2, 12, 1, 11, 3, 13, 5, 15, 7, 17, 9, 19}));
    // 143 empty files and LONG make 144 entries; at 8 entries a block that is 18 directory blocks,
    // sectors 1 to 18 of track 18.
    for (int i = 1; i < 144; i++) disk.add_file(file_name(i), {});
    std::vector<int> dir = {1};
    // Follows the link bytes from 18/1; a link track of 0 marks the last block and ends the loop.
    for (int t = 18, s = 1; disk.sector(t, s)[0];) {
        int next_t = disk.sector(t, s)[0], next_s = disk.sector(t, s)[1];
        EXPECT_EQ(next_t, 18);
        dir.push_back(next_s);
        s = next_s;
    }
    EXPECT_EQ(dir, (std::vector<int>{1, 4, 7, 10, 13, 16, 2, 5, 8, 11, 14, 17, 3, 6, 9, 12, 15, 18}));
    // The map of a new disk: 664 blocks free, track 18 holding the map and directory.
    DiskBuilder empty;
    // 683 blocks of a 35-track disk minus the 19 of track 18.
    EXPECT_EQ(image_free_blocks(image_of(empty)), 664);
    // The map keeps 4 bytes per track from offset 4, so track 18's free count sits at 4 + 4 * 17 =
    // 72; 19 sectors minus map and first directory block leaves 17.
    EXPECT_EQ(empty.sector(18, 0)[4 * 18], 17);
}

TEST(DiskImage, SizesOfImages)
{
    const struct {
        size_t size;
        int tracks;
        bool errors;
    } cases[] = {{174848, 35, false}, {175531, 35, true}, {196608, 40, false}, {197376, 40, true},
                 {0, 0, false},       {174847, 0, false}, {174849, 0, false}, {65536, 0, false}};
    for (const auto& c : cases) {
        bool errors = false;
        EXPECT_EQ(image_tracks_for_size(c.size, &errors), c.tracks) << c.size;
        // The error flag is only checked for sizes that are recognized.
        if (c.tracks) {
            EXPECT_EQ(errors, c.errors) << c.size;
        }
    }
}

TEST(DiskImage, ReadsDirectoryFilesAndMap)
{
    for (int tracks : {35, 40}) {
        SCOPED_TRACE(tracks);
        DiskBuilder disk(tracks);
        disk.header("MY DISK", "Z9");
        disk.add_file("FIRST", rising(300));
        // FIRST's type byte below is 0x82 without the 0x40 bit, so that bit in SEQUENTIAL's 0xC1
        // comes from the last argument.
        disk.add_file("SEQUENTIAL", rising(1000, 1), 1, true);
        disk.add_file("EMPTY", {});
        DiskImage image = image_of(disk);

        ImageDirectory dir = image_read_directory(image);
        EXPECT_EQ(dir.status.code, 0);
        ASSERT_EQ(dir.entries.size(), 3u);
        EXPECT_EQ(name_of(dir.entries[0]), "FIRST");
        EXPECT_EQ(dir.entries[0].type_byte, 0x82);
        // 300 bytes take 2 blocks (254 + 46), 1000 take 4 (3 * 254 = 762, then 238), and an empty
        // file still takes 1.
        EXPECT_EQ(dir.entries[0].blocks, 2);
        EXPECT_EQ(name_of(dir.entries[1]), "SEQUENTIAL");
        EXPECT_EQ(dir.entries[1].type_byte, 0xC1);
        EXPECT_EQ(dir.entries[1].blocks, 4);
        EXPECT_EQ(dir.entries[2].blocks, 1);

        const Bytes expected[] = {rising(300), rising(1000, 1), {}};
        for (int i = 0; i < 3; i++) {
            Bytes data;
            ImageStatus s = image_read_chain(image, dir.entries[i].first_track, dir.entries[i].first_sector, data);
            EXPECT_EQ(s.code, 0);
            EXPECT_EQ(data, expected[i]) << i;
        }
        EXPECT_EQ(image_free_blocks(image), disk.free_blocks());
        // 2 + 4 + 1 = 7 blocks used; the 40-track disk adds 5 tracks of 17 free sectors, 664 + 85
        // = 749.
        EXPECT_EQ(image_free_blocks(image), (tracks == 35 ? 664 : 749) - 7);
        uint8_t name[16], id[5];
        image_disk_name(image, name);
        image_disk_id(image, id);
        // Names are padded with 0xA0 to 16 bytes.
        EXPECT_EQ(std::string(name, name + 16), "MY DISK\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0\xA0");
        // Five ID bytes: the two typed, a 0xA0 pad, then the DOS type "2A".
        EXPECT_EQ(std::string(id, id + 5), "Z9\xA0" "2A");
    }
}

TEST(DiskImage, WritesFilesAsTheBuilderLaysThemOut)
{
    // Enough files and blocks to fill track 17, go on to 16, and add directory blocks.
    for (int tracks : {35, 40}) {
        SCOPED_TRACE(tracks);
        DiskBuilder expected(tracks);
        expected.header("WRITTEN", "W1");
        // A copy taken before any file is added, so image and expected start from the same bytes.
        DiskBuilder start = expected;
        DiskImage image = image_of(start);
        for (int i = 0; i < 12; i++) {
            std::string name = "FILE" + std::to_string(i);
            // Sizes run from 0 (i = 0) to 7702 bytes (i = 11), far more than track 17 holds, and
            // 12 entries need a second directory block; the type cycles through 1, 2 and 3.
            Bytes data = rising(size_t(i * 700 + (i % 3)), i);
            expected.add_file(name, data, uint8_t(1 + i % 3));
            ImageStatus s = image_write_file(image, reinterpret_cast<const uint8_t*>(name.data()), int(name.size()),
                                             uint8_t(1 + i % 3), data, nullptr);
            ASSERT_EQ(s.code, 0) << i;
        }
        // The whole image is compared, so block order, links, map and directory entries must all
        // match the builder's.
        EXPECT_TRUE(image.bytes == expected.bytes());
        EXPECT_EQ(image_free_blocks(image), expected.free_blocks());
    }
}

TEST(DiskImage, ScratchAndValidateGiveBlocksBack)
{
    DiskBuilder disk;
    disk.add_file("KEEP", rising(600));
    // 5000 bytes take 20 blocks: 19 * 254 = 4826, leaving 174 for the last.
    disk.add_file("GONE", rising(5000));
    DiskImage image = image_of(disk);
    int before = image_free_blocks(image);
    ImageDirectory dir = image_read_directory(image);
    ASSERT_EQ(image_scratch(image, dir.entries[1]).code, 0);
    EXPECT_EQ(image_free_blocks(image), before + 20);
    ASSERT_EQ(image_read_directory(image).entries.size(), 1u);

    // A map wiped out is rebuilt from the chains: the same as a disk with KEEP alone.
    DiskBuilder keep_only;
    keep_only.add_file("KEEP", rising(600));
    DiskImage broken = image_of(keep_only);
    uint8_t* bam = image_sector(broken, 18, 0);
    // Bytes 4 to 0x8F are 35 tracks of 4 map bytes each, so every free count and bitmap is zeroed.
    std::fill(bam + 4, bam + 0x90, 0);
    EXPECT_EQ(image_free_blocks(broken), 0);
    ASSERT_EQ(image_validate(broken).code, 0);
    EXPECT_TRUE(broken.bytes == keep_only.bytes());

    // A file never closed is dropped by validate, its blocks free.
    DiskBuilder splat;
    splat.add_file("OPEN", rising(600));
    // Byte 2 of the entry is the type byte; 0x02 lacks the 0x80 closed bit that FIRST's 0x82 has.
    splat.entry(0)[2] = 0x02;
    DiskImage open = image_of(splat);
    ASSERT_EQ(image_validate(open).code, 0);
    EXPECT_EQ(image_read_directory(open).entries.size(), 0u);
    EXPECT_EQ(image_free_blocks(open), 664);
}

TEST(DiskImage, FullDiskLeavesTheImageUnchanged)
{
    DiskBuilder disk;
    DiskImage image = image_of(disk);
    // 664 * 254 bytes takes exactly every free block of the empty disk.
    ImageStatus s = image_write_file(image, reinterpret_cast<const uint8_t*>("BIG"), 3, IMAGE_PRG, rising(664 * 254), nullptr);
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(image_free_blocks(image), 0);
    DiskImage full = image;
    // Even an empty file needs one block, so this must fail with 72.
    s = image_write_file(image, reinterpret_cast<const uint8_t*>("MORE"), 4, IMAGE_PRG, {}, nullptr);
    EXPECT_EQ(s.code, 72);
    EXPECT_TRUE(image.bytes == full.bytes);

    // One block short: the map stays as it was.
    DiskImage almost = image_of(disk);
    // 600 blocks leave 64 free: 65 is one too many and 64 fits exactly.
    image_write_file(almost, reinterpret_cast<const uint8_t*>("A"), 1, IMAGE_PRG, rising(600 * 254), nullptr);
    DiskImage kept = almost;
    EXPECT_EQ(image_write_file(almost, reinterpret_cast<const uint8_t*>("B"), 1, IMAGE_PRG, rising(65 * 254), nullptr).code, 72);
    EXPECT_TRUE(almost.bytes == kept.bytes);
    EXPECT_EQ(image_write_file(almost, reinterpret_cast<const uint8_t*>("B"), 1, IMAGE_PRG, rising(64 * 254), nullptr).code, 0);
    EXPECT_EQ(image_free_blocks(almost), 0);
}

// A block whose error byte marks it damaged holds nothing that could be read back: a
// write goes around it (the first block of a new file would be 17/0), and the file it
// writes reads whole.
TEST(DiskImage, WritesGoAroundBlocksMarkedDamaged)
{
    // Each error byte value is tried on the block where a new file would start.
    for (uint8_t code : {uint8_t(2), uint8_t(5), uint8_t(15)}) {
        SCOPED_TRACE(int(code));
        DiskBuilder disk(35, true);
        disk.set_error(17, 0, code);
        DiskImage image = image_of(disk);
        const Bytes data = rising(3 * 254);
        ASSERT_EQ(image_write_file(image, reinterpret_cast<const uint8_t*>("NEW"), 3, IMAGE_PRG, data, nullptr).code, 0);
        ImageDirectory dir = image_read_directory(image);
        ASSERT_EQ(dir.entries.size(), 1u);
        EXPECT_FALSE(dir.entries[0].first_track == 17 && dir.entries[0].first_sector == 0);
        Bytes read;
        EXPECT_EQ(image_read_chain(image, dir.entries[0].first_track, dir.entries[0].first_sector, read).code, 0);
        EXPECT_EQ(read, data);
    }
}

TEST(DiskImage, FormatMakesAnEmptyDisk)
{
    DiskBuilder fresh;
    fresh.header("NEW DISK", "N2");
    DiskBuilder used;
    used.header("OLD", "O1");
    used.add_file("X", rising(3000));
    DiskImage image = image_of(used);
    const uint8_t id[2] = {'N', '2'};
    // Formatting with a name and ID must give the same bytes as a builder that was never used.
    ASSERT_EQ(image_format(image, reinterpret_cast<const uint8_t*>("NEW DISK"), 8, id).code, 0);
    EXPECT_TRUE(image.bytes == fresh.bytes());

    // Without an ID: map and directory cleared, the ID kept.
    DiskImage quick = image_of(used);
    // A null ID formats without touching the ID, so "O1" from the old header stays.
    ASSERT_EQ(image_format(quick, reinterpret_cast<const uint8_t*>("QUICK"), 5, nullptr).code, 0);
    uint8_t got[5];
    image_disk_id(quick, got);
    EXPECT_EQ(std::string(got, got + 2), "O1");
    EXPECT_EQ(image_read_directory(quick).entries.size(), 0u);
    EXPECT_EQ(image_free_blocks(quick), 664);
}

TEST(DiskImage, DamagedImagesEndInAStatus)
{
    struct Case {
        const char* what;
        void (*damage)(DiskBuilder&, const std::vector<DiskBuilder::Block>&);
        int code, track, sector;
        size_t data_bytes;
    };
    // 2000 bytes make an 8-block chain starting 17/0, 17/10, 17/20, 17/8. data_bytes counts the
    // blocks read whole before the fault: a loop at c[2] reads 3 blocks and stops at 17/0, track
    // 36 keeps c[2]'s sector 20, and a checksum fault on c[3] at 17/8 still leaves 3 blocks.
    const Case cases[] = {
        {"chain loops back", [](DiskBuilder& d, const auto& c) { d.sector(c[2].first, c[2].second)[0] = uint8_t(c[0].first), d.sector(c[2].first, c[2].second)[1] = uint8_t(c[0].second); }, 66, 17, 0, 3 * 254},
        {"link past the last track", [](DiskBuilder& d, const auto& c) { d.sector(c[1].first, c[1].second)[0] = 36; }, 66, 36, 20, 2 * 254},
        {"link past the last sector", [](DiskBuilder& d, const auto& c) { d.sector(c[0].first, c[0].second)[1] = 21; }, 66, 17, 21, 254},
        {"chain into the directory", [](DiskBuilder& d, const auto& c) { d.sector(c[0].first, c[0].second)[0] = 18, d.sector(c[0].first, c[0].second)[1] = 1; }, 66, 18, 1, 254},
        {"chain into the map", [](DiskBuilder& d, const auto& c) { d.sector(c[0].first, c[0].second)[0] = 18, d.sector(c[0].first, c[0].second)[1] = 0; }, 66, 18, 0, 254},
        {"first block out of range", [](DiskBuilder& d, const auto&) { d.entry(0)[3] = 0; }, 66, 0, 0, 0},
        {"damaged block", [](DiskBuilder& d, const auto& c) { d.set_error(c[1].first, c[1].second, 5); }, 23, 17, 10, 254},
        {"header not found", [](DiskBuilder& d, const auto& c) { d.set_error(c[0].first, c[0].second, 2); }, 20, 17, 0, 0},
        {"header checksum", [](DiskBuilder& d, const auto& c) { d.set_error(c[3].first, c[3].second, 9); }, 27, 17, 8, 3 * 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskBuilder disk(35, true);
        auto chain = disk.add_file("FILE", rising(2000));
        c.damage(disk, chain);
        DiskImage image = image_of(disk);
        ImageDirectory dir = image_read_directory(image);
        ASSERT_EQ(dir.entries.size(), 1u);
        Bytes data;
        ImageStatus s = image_read_chain(image, dir.entries[0].first_track, dir.entries[0].first_sector, data);
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.track, c.track);
        EXPECT_EQ(s.sector, c.sector);
        EXPECT_EQ(data.size(), c.data_bytes);
        Bytes whole = rising(2000);
        // Whatever was read before the fault must be the file's leading bytes.
        EXPECT_TRUE(data == Bytes(whole.begin(), whole.begin() + long(data.size())));
        // Validate refuses to rebuild the map over a broken chain, and changes nothing.
        DiskImage before = image;
        EXPECT_NE(image_validate(image).code, 0);
        EXPECT_TRUE(image.bytes == before.bytes);
    }
}

TEST(DiskImage, DamagedDirectoryEndsTheListing)
{
    const struct {
        const char* what;
        uint8_t track, sector;
        size_t entries;
    } cases[] = {
        {"directory loops back to its first block", 18, 1, 16},
        {"directory link out of range", 18, 40, 16},
        {"directory link into the map", 18, 0, 16},
        {"directory link to track 99", 99, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiskBuilder disk;
        // 20 entries fill directory blocks 18/1 and 18/4 and part of 18/7; rewriting the link of
        // 18/4 leaves 16 readable entries.
        for (int i = 0; i < 20; i++) disk.add_file(file_name(i), {});
        uint8_t* second = disk.sector(18, 4);
        second[0] = c.track;
        second[1] = c.sector;
        ImageDirectory dir = image_read_directory(image_of(disk));
        EXPECT_EQ(dir.entries.size(), c.entries);
        EXPECT_EQ(dir.status.code, 66);
        EXPECT_EQ(dir.status.track, c.track);
        EXPECT_EQ(dir.status.sector, c.sector);
        // No file can be added to a directory that cannot be read to its end.
        DiskImage image = image_of(disk);
        // A write that cannot read the directory to its end returns the same 66.
        EXPECT_EQ(image_write_file(image, reinterpret_cast<const uint8_t*>("NEW"), 3, IMAGE_PRG, {}, nullptr).code, 66);
    }
}

}  // namespace
