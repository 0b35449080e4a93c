// The drive serving a disk image, through the bus sequences the Kernel sends: loads
// and saves byte for byte against images of the tests' own builder, the listing's
// bytes, files opened for writing and appending, the file commands, a full disk, a
// write-protected image, and damaged images.
#include <sys/stat.h>

#include <filesystem>

#include "disk_builder.h"
#include "drive/disk_image.h"
#include "drive/image_drive.h"
#include "drive_fixture.h"

namespace {

class ImageDriveTest : public DriveTest {
protected:
    void TearDown() override
    {
        DriveTest::TearDown();
        image_drive_detach();
    }

    // Serves the builder's image from "disk.d64" in the test directory.
    void serve(const DiskBuilder& disk)
    {
        disk.save(image_path());
        std::string message;
        ASSERT_TRUE(image_drive_attach(image_path().c_str(), message)) << message;
        drive_reset();
        clear_st();
    }
    std::string image_path() const { return dir_.file("disk.d64"); }
    Bytes image_file() const { return bytes_of(read_file(image_path())); }
};

Bytes program(size_t n, int seed = 0)
{
    Bytes b = pattern_bytes(n);
    for (auto& x : b) x = uint8_t(x + seed);
    return b;
}

TEST_F(ImageDriveTest, LoadsFilesByteForByte)
{
    const struct {
        int tracks;
        bool errors;
    } kinds[] = {{35, false}, {35, true}, {40, false}, {40, true}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(std::to_string(k.tracks) + (k.errors ? " tracks with error bytes" : " tracks"));
        DiskBuilder disk(k.tracks, k.errors);
        disk.add_file("FIRST", program(2));
        disk.add_file("GAME", program(30000, 1));
        disk.add_file("\xC7" "AME2", program(254, 2));  // a shifted letter: host upper case
        serve(disk);
        EXPECT_EQ(load("game"), program(30000, 1));
        EXPECT_EQ(st(), 0x40);
        EXPECT_EQ(load("f*"), program(2));
        EXPECT_EQ(load("\xC7" "AME2"), program(254, 2));
        EXPECT_EQ(load("*"), program(2));
        EXPECT_EQ(status(), "00,OK,00,00");
        load("nothing");
        EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
        drive_reset();
        image_drive_detach();
    }
}

TEST_F(ImageDriveTest, ListingShowsTheImagesDirectory)
{
    DiskBuilder disk;
    disk.header("GAMES DISK", "G7");
    disk.add_file("GAME", program(1000));   // 4 blocks
    disk.add_file("NOTES", program(300), 1, true);  // SEQ, locked, 2 blocks
    disk.add_file("BIG", program(254 * 120));  // 120 blocks
    serve(disk);
    Bytes listing = load("$");
    auto line = [](std::initializer_list<uint8_t> head, const std::string& rest) {
        Bytes b(head);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    Bytes expected;
    auto add = [&](const Bytes& b) {
        ASSERT_EQ(b.size(), 32u);
        expected.insert(expected.end(), b.begin(), b.end());
    };
    add(line({0x01, 0x08, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22},
             std::string("GAMES DISK      \" G7 2A") + '\0'));
    add(line({0x01, 0x01, 4, 0}, "   \"GAME\"" + std::string(12, ' ') + ":PRG  " + '\0'));
    add(line({0x01, 0x01, 2, 0}, "   \"NOTES\"" + std::string(11, ' ') + ":SEQ< " + '\0'));
    add(line({0x01, 0x01, 120, 0}, " \"BIG\"" + std::string(13, ' ') + ":PRG    " + '\0'));
    int free = 664 - 126;
    add(line({0x01, 0x01, uint8_t(free), uint8_t(free >> 8)}, std::string("BLOCKS FREE.             ") + '\0' + '\0' + '\0'));
    EXPECT_EQ(listing, expected);
    // Pattern and type filters as for the directory.
    Bytes seq_only = load("$:*=S");
    ASSERT_EQ(seq_only.size(), 96u);
    EXPECT_EQ(Bytes(seq_only.begin() + 32, seq_only.begin() + 64), Bytes(expected.begin() + 64, expected.begin() + 96));
}

TEST_F(ImageDriveTest, SaveWritesTheImageAsTheDriveLaysItOut)
{
    DiskBuilder disk;
    disk.header("SAVES", "S1");
    disk.add_file("THERE", program(500));
    serve(disk);
    save("new", program(5000, 3));
    EXPECT_EQ(status(), "00,OK,00,00");
    disk.add_file("NEW", program(5000, 3));
    EXPECT_EQ(image_file(), disk.bytes());
    // Saved under a name that exists: refused, the image unchanged; with @ replaced.
    save("there", program(10));
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    EXPECT_EQ(image_file(), disk.bytes());
    save("@there", program(10, 9));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(load("there"), program(10, 9));
    EXPECT_EQ(load("new"), program(5000, 3));
    // No temporary file is left beside the image.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(ImageDriveTest, SequentialFilesWrittenAppendedAndRead)
{
    serve(DiskBuilder());
    open_file(2, "LOG,S,W");
    write_channel(2, bytes_of("first line\r"));
    close_file(2);
    open_file(3, "LOG,S,A");
    write_channel(3, bytes_of("second\r"));
    close_file(3);
    EXPECT_EQ(status(), "00,OK,00,00");
    open_file(4, "LOG,S,R");
    EXPECT_EQ(text_of(read_channel(4)), "first line\rsecond\r");
    close_file(4);
    open_file(5, "LOG,P,R");
    EXPECT_EQ(status(), "64,FILE TYPE MISMATCH,00,00");
    Bytes listing = load("$");
    ASSERT_GE(listing.size(), 64u);
    EXPECT_EQ(text_of(Bytes(listing.begin() + 36, listing.begin() + 61)), "   \"LOG\"" + std::string(13, ' ') + ":SEQ");
}

TEST_F(ImageDriveTest, CommandsChangeTheImage)
{
    DiskBuilder disk;
    disk.add_file("ONE", program(3000));
    disk.add_file("TWO", program(600, 1));
    disk.add_file("LOCKED", program(10), 2, true);
    serve(disk);
    int before = image_drive_free_blocks();
    command("S:ONE,LOCKED");
    EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00");
    EXPECT_EQ(image_drive_free_blocks(), before + 12);
    load("one");
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");

    command("R:THREE=TWO");
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(load("three"), program(600, 1));
    command("R:LOCKED=THREE");
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");

    command("C:BOTH=THREE,LOCKED");
    EXPECT_EQ(status(), "00,OK,00,00");
    Bytes both = program(600, 1);
    Bytes locked = program(10);
    both.insert(both.end(), locked.begin(), locked.end());
    EXPECT_EQ(load("both"), both);

    // The image on disk holds every change.
    DiskImage written;
    std::string message;
    ASSERT_TRUE(image_load(written, image_path().c_str(), message));
    ImageDirectory dir = image_read_directory(written);
    ASSERT_EQ(dir.entries.size(), 3u);
    EXPECT_EQ(std::string(dir.entries[0].name, dir.entries[0].name + dir.entries[0].name_length), "BOTH");

    // Validate gives back the blocks of a wiped map.
    DiskImage wiped = written;
    uint8_t* bam = image_sector(wiped, 18, 0);
    std::fill(bam + 4, bam + 0x90, 0);
    ASSERT_TRUE(image_save(wiped, image_path().c_str()));
    command("I");
    EXPECT_EQ(image_drive_free_blocks(), 0);
    command("V");
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(image_file(), written.bytes);

    command("N:FRESH,F1");
    EXPECT_EQ(status(), "00,OK,00,00");
    DiskBuilder fresh;
    fresh.header("FRESH", "F1");
    EXPECT_EQ(image_file(), fresh.bytes());
}

TEST_F(ImageDriveTest, FullDiskSaysDiskFullAndKeepsTheMap)
{
    serve(DiskBuilder());
    save("all", program(664 * 254));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(image_drive_free_blocks(), 0);
    Bytes full = image_file();
    save("more", program(1));
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_EQ(image_file(), full);
    EXPECT_EQ(load("all"), program(664 * 254));

    // Running out in the middle of a file: the write fails there and nothing is kept.
    serve(DiskBuilder());
    save("most", program(662 * 254));
    Bytes two_left = image_file();
    open_file(1, "TOO BIG");
    write_channel(1, program(3 * 254));
    EXPECT_EQ(st() & 0x03, 0x03);
    close_file(1);
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_EQ(image_file(), two_left);
}

TEST_F(ImageDriveTest, WriteProtectedImage)
{
    DiskBuilder disk;
    disk.add_file("KEEP", program(100));
    disk.add_file("FIXED", program(100, 1), 2, true);
    serve(disk);
    ASSERT_EQ(chmod(image_path().c_str(), 0444), 0);
    const struct {
        const char* what;
        const char* status;
    } cases[] = {
        {"save", "26,WRITE PROTECT ON,00,00"},      {"append", "26,WRITE PROTECT ON,00,00"},
        {"S:KEEP", "26,WRITE PROTECT ON,00,00"},    {"R:NEW=KEEP", "26,WRITE PROTECT ON,00,00"},
        {"C:NEW=KEEP", "26,WRITE PROTECT ON,00,00"}, {"N:GONE,XX", "26,WRITE PROTECT ON,00,00"},
        {"V", "26,WRITE PROTECT ON,00,00"},
        // Nothing to change: the drive says so without touching the disk.
        {"S:NOTHING", "01,FILES SCRATCHED,00,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string what = c.what;
        if (what == "save") {
            save("new", program(10));
        } else if (what == "append") {
            open_file(2, "KEEP,P,A");
            close_file(2);
        } else {
            command(what);
        }
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(image_file(), disk.bytes());
    }
    EXPECT_EQ(load("keep"), program(100));
    // A locked file is not replaced on a writable disk either.
    ASSERT_EQ(chmod(image_path().c_str(), 0644), 0);
    save("@fixed", program(10));
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    command("C:@FIXED=KEEP");
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    EXPECT_EQ(image_file(), disk.bytes());
}

TEST_F(ImageDriveTest, NamesReachOnlyTheFileTheListingShows)
{
    // GAME in shifted letters comes first; a name typed in plain letters means the other.
    const std::string shifted = "\xC7\xC1\xCD\xC5";
    DiskBuilder disk;
    disk.add_file(shifted, program(300, 1));
    disk.add_file("GAME", program(300, 2));
    disk.add_file("ABCDEFGHIJKLMNOP", program(100, 3));
    disk.add_file("SOURCE", program(50, 4));
    serve(disk);
    auto file_named = [&](const std::string& name) {
        DiskImage written;
        std::string message;
        EXPECT_TRUE(image_load(written, image_path().c_str(), message));
        for (const ImageEntry& e : image_read_directory(written).entries) {
            if (std::string(e.name, e.name + e.name_length) != name) continue;
            Bytes data;
            image_read_chain(written, e.first_track, e.first_sector, data);
            return data;
        }
        return Bytes{};
    };

    EXPECT_EQ(load("GAME"), program(300, 2));
    save("@GAME", program(20, 5));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(file_named("GAME"), program(20, 5));
    EXPECT_EQ(file_named(shifted), program(300, 1));

    command("C:@GAME=SOURCE");
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(file_named("GAME"), program(50, 4));
    EXPECT_EQ(file_named(shifted), program(300, 1));

    command("R:PLAIN=GAME");
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(file_named("PLAIN"), program(50, 4));
    EXPECT_EQ(file_named(shifted), program(300, 1));

    // A name longer than 16 characters is cut, as the listing shows names: it finds,
    // refuses to overwrite and replaces the file listed under its first 16.
    EXPECT_EQ(load("ABCDEFGHIJKLMNOPQRST"), program(100, 3));
    Bytes before = image_file();
    save("ABCDEFGHIJKLMNOPXYZ", program(10, 6));
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    EXPECT_EQ(image_file(), before);
    save("@ABCDEFGHIJKLMNOPXYZ", program(10, 6));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(file_named("ABCDEFGHIJKLMNOP"), program(10, 6));
    EXPECT_EQ(image_read_directory(DiskImage{image_file(), 35, false}).entries.size(), 4u);
}

TEST_F(ImageDriveTest, AFileBeingWrittenIsOpenToOtherChannels)
{
    DiskBuilder disk;
    disk.add_file("OTHER", program(40, 1));
    serve(disk);
    open_file(2, "LOG,S,W");
    write_channel(2, bytes_of("one\r"));
    open_file(3, "LOG,S,W");
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    open_file(3, "@LOG,S,W");
    EXPECT_EQ(status(), "60,WRITE FILE OPEN,00,00");
    open_file(3, "LOG,S,A");
    EXPECT_EQ(status(), "60,WRITE FILE OPEN,00,00");
    close_file(2);
    EXPECT_EQ(status(), "00,OK,00,00");
    open_file(4, "LOG,S,R");
    EXPECT_EQ(text_of(read_channel(4)), "one\r");
    close_file(4);

    // The name taken by a copy while the file was open: the file is not written, and
    // the CLOSE fails.
    open_file(2, "NEW,P,W");
    write_channel(2, program(30, 2));
    command("C:NEW=OTHER");
    EXPECT_EQ(status(), "00,OK,00,00");
    Bytes before = image_file();
    clear_st();
    close_file(2);
    EXPECT_EQ(st() & 0x03, 0x03);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    EXPECT_EQ(image_file(), before);
    EXPECT_EQ(load("new"), program(40, 1));
}

TEST_F(ImageDriveTest, WritesThatFailAtTheCloseAreReported)
{
    // Room for the buffers sent, not for the last bytes: DISK FULL at the CLOSE.
    serve(DiskBuilder());
    save("most", program(662 * 254));
    Bytes two_left = image_file();
    open_file(1, "LAST");
    write_channel(1, program(2 * 254 + 2));
    EXPECT_EQ(st() & 0x03, 0);
    close_file(1);
    EXPECT_EQ(st() & 0x03, 0x03);
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_EQ(image_file(), two_left);

    // Write protection put on while the file was open.
    open_file(1, "LATE");
    write_channel(1, program(10));
    ASSERT_EQ(chmod(image_path().c_str(), 0444), 0);
    clear_st();
    close_file(1);
    EXPECT_EQ(st() & 0x03, 0x03);
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    EXPECT_EQ(image_file(), two_left);
    ASSERT_EQ(chmod(image_path().c_str(), 0644), 0);

    // The host cannot write the new image: the old one stays, nothing is left beside it.
    {
        FileSizeLimit limit(4096);
        save("tiny", program(10));
        EXPECT_EQ(st() & 0x03, 0x03);
        EXPECT_EQ(status(), "25,WRITE ERROR,00,00");
        command("S:MOST");
        EXPECT_EQ(status(), "25,WRITE ERROR,00,00");
    }
    EXPECT_EQ(image_file(), two_left);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"disk.d64"});
    EXPECT_EQ(load("tiny"), Bytes{13});
    EXPECT_EQ(load("most"), program(662 * 254));
}

TEST_F(ImageDriveTest, HostDiskFullOrReadOnlyGiveTheDrivesStatus)
{
    // A file system with room for the image but not for its new copy beside it.
    ScratchFileSystem fs(dir_.file("small"), "256k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    DiskBuilder disk;
    disk.add_file("KEEP", program(100));
    disk.save(dir_.file("small/disk.d64"));
    std::string message;
    ASSERT_TRUE(image_drive_attach(dir_.file("small/disk.d64").c_str(), message)) << message;
    drive_reset();
    save("new", program(10));
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    command("N:GONE,XX");
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_EQ(bytes_of(read_file(dir_.file("small/disk.d64"))), disk.bytes());
    EXPECT_EQ(names_in(dir_.file("small")), std::vector<std::string>{"disk.d64"});
    EXPECT_EQ(load("keep"), program(100));
    EXPECT_EQ(load("new"), Bytes{13});

    ASSERT_EQ(mount(nullptr, dir_.file("small").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    save("new", program(10));
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    command("S:KEEP");
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    EXPECT_EQ(load("keep"), program(100));
}

TEST_F(ImageDriveTest, AnExitDuringASaveKeepsTheImage)
{
    DiskBuilder disk;
    disk.add_file("GAME", program(500));
    serve(disk);
    open_file(1, "@GAME");
    write_channel(1, program(300, 1));
    drive_shutdown();
    drive_reset();  // nothing left to finish
    EXPECT_EQ(image_file(), disk.bytes());
}

TEST_F(ImageDriveTest, NoDirectoriesOnAnImage)
{
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0755), 0);
    serve(DiskBuilder());
    for (const char* text : {"G:SUB", "G:..", "G"}) {
        SCOPED_TRACE(text);
        command(text);
        EXPECT_EQ(status(), "31,SYNTAX ERROR,00,00");
        char* cwd = getcwd(nullptr, 0);
        EXPECT_EQ(std::string(cwd), dir_.path());
        free(cwd);
    }
}

TEST_F(ImageDriveTest, InitialiseWithoutTheImageFileKeepsTheDisk)
{
    DiskBuilder disk;
    disk.add_file("KEEP", program(100));
    serve(disk);
    ASSERT_EQ(rename(image_path().c_str(), dir_.file("moved.d64").c_str()), 0);
    command("I");
    EXPECT_EQ(status(), "74,DRIVE NOT READY,00,00");
    EXPECT_EQ(load("keep"), program(100));
}

TEST_F(ImageDriveTest, DamagedImagesEndInAStatus)
{
    struct Case {
        const char* what;
        void (*damage)(DiskBuilder&, const std::vector<DiskBuilder::Block>&);
        size_t bytes;  // loaded before the damage
        const char* status;
    };
    const Case cases[] = {
        {"looping chain", [](DiskBuilder& d, const auto& c) { auto* b = d.sector(c[1].first, c[1].second); b[0] = uint8_t(c[0].first), b[1] = uint8_t(c[0].second); }, 508, "66,ILLEGAL TRACK OR SECTOR,17,00"},
        {"link out of range", [](DiskBuilder& d, const auto& c) { d.sector(c[0].first, c[0].second)[0] = 99; }, 254, "66,ILLEGAL TRACK OR SECTOR,99,10"},
        {"chain into the directory", [](DiskBuilder& d, const auto& c) { auto* b = d.sector(c[2].first, c[2].second); b[0] = 18, b[1] = 1; }, 762, "66,ILLEGAL TRACK OR SECTOR,18,01"},
        {"first block out of range", [](DiskBuilder& d, const auto&) { d.entry(0)[4] = 30; }, 0, "66,ILLEGAL TRACK OR SECTOR,17,30"},
        {"damaged block", [](DiskBuilder& d, const auto& c) { d.set_error(c[1].first, c[1].second, 5); }, 254, "23,READ ERROR,17,10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiskBuilder disk(35, true);
        auto chain = disk.add_file("FILE", program(2000));
        c.damage(disk, chain);
        serve(disk);
        Bytes got = load("file");
        Bytes whole = program(2000);
        if (c.bytes) {
            EXPECT_EQ(got, Bytes(whole.begin(), whole.begin() + long(c.bytes)));
            EXPECT_EQ(st(), 0x50) << "the end of the data and the read error, with which a LOAD fails";
        } else {
            EXPECT_EQ(got, Bytes{13});  // not opened
        }
        EXPECT_EQ(status(), c.status);
        drive_reset();
        image_drive_detach();
    }
    // A directory that loops: the listing ends with its files so far, then the status.
    DiskBuilder disk;
    for (int i = 0; i < 10; i++) disk.add_file(numbered("F", size_t(i)), {});
    disk.sector(18, 4)[0] = 18;
    disk.sector(18, 4)[1] = 1;
    serve(disk);
    EXPECT_EQ(load("$").size(), 32u * 12);
    EXPECT_EQ(status(), "66,ILLEGAL TRACK OR SECTOR,18,01");
}

// The files F0, F1, ... of 300 bytes each (two blocks), and the checks that a change
// left them whole and the map sector a map: its link, format and the disk's name.
struct Files {
    DiskBuilder disk;
    std::vector<std::vector<DiskBuilder::Block>> chains;
    explicit Files(int count)
    {
        disk.header("KEEP ME", "K1");
        for (int i = 0; i < count; i++) chains.push_back(disk.add_file(numbered("F", size_t(i)), program(300, i)));
    }
};

TEST_F(ImageDriveTest, AMapThatLiesCostsRoomButNeverAFile)
{
    using Blocks = std::vector<std::vector<DiskBuilder::Block>>;
    struct Case {
        const char* what;
        int files;
        void (*lie)(DiskBuilder&, const Blocks&);
        const char* name;  // saved, "@F0" replaces F0
        const char* status;
    };
    // Track 18 as the map has it: only the sectors listed are free.
    static auto track_18_free = [](DiskBuilder& d, std::initializer_list<int> free) {
        for (int s = 0; s < DiskBuilder::sectors_on(18); s++)
            d.map_says(18, s, std::find(free.begin(), free.end(), s) != free.end());
    };
    const Case cases[] = {
        {"the directory block called free, the directory full", 8,
         [](DiskBuilder& d, const Blocks&) { track_18_free(d, {1}); }, "new", "72,DISK FULL,00,00"},
        {"the map's block called free, the directory full", 8,
         [](DiskBuilder& d, const Blocks&) { track_18_free(d, {0}); }, "new", "72,DISK FULL,00,00"},
        {"map and directory blocks called free beside a free one", 8,
         [](DiskBuilder& d, const Blocks&) { track_18_free(d, {0, 1, 4}); }, "new", "00,OK,00,00"},
        {"a file's blocks called free", 3,
         [](DiskBuilder& d, const Blocks& c) {
             for (auto [t, s] : c[0]) d.map_says(t, s, true);
             for (auto [t, s] : c[2]) d.map_says(t, s, true);
         },
         "new", "00,OK,00,00"},
        {"every block called free", 9,
         [](DiskBuilder& d, const Blocks&) {
             for (int t = 1; t <= 35; t++)
                 for (int s = 0; s < DiskBuilder::sectors_on(t); s++) d.map_says(t, s, true);
         },
         "new", "00,OK,00,00"},
        {"@ over a file whose blocks are called free", 3,
         [](DiskBuilder& d, const Blocks& c) {
             for (auto [t, s] : c[0]) d.map_says(t, s, true);
         },
         "@F0", "00,OK,00,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files files(c.files);
        c.lie(files.disk, files.chains);
        serve(files.disk);
        Bytes data = program(3000, 99);  // 12 blocks: more than the blocks called free
        save(c.name, data);
        EXPECT_EQ(status(), c.status);
        Bytes after = image_file();
        if (std::string(c.status) != "00,OK,00,00") {
            EXPECT_EQ(after, files.disk.bytes()) << "a refused save changes nothing";
        } else {
            bool replaced = c.name[0] == '@';
            EXPECT_EQ(load(replaced ? "f0" : c.name), data);
        }
        for (int i = c.name[0] == '@'; i < c.files; i++)
            EXPECT_EQ(load(numbered("f", size_t(i))), program(300, i)) << "file " << i;
        const uint8_t* map = after.data() + 357 * 256;  // track 18 sector 0
        const uint8_t* built = files.disk.bytes().data() + 357 * 256;
        EXPECT_TRUE(std::equal(map, map + 3, built)) << "the map's link and format";
        EXPECT_TRUE(std::equal(map + 0x90, map + 0xAB, built + 0x90)) << "disk name and ID";
        EXPECT_EQ(after.size(), files.disk.bytes().size());
        drive_reset();
        image_drive_detach();
    }
}

// Another program changes the image while the drive serves it.
TEST_F(ImageDriveTest, ChangesMadeByAnotherProgramAreKept)
{
    Files before(2);
    Files later(3);  // the same two files and a third one
    const struct {
        const char* what;
        bool in_place;  // written over the old file, else a new file renamed over it
    } ways[] = {{"written in place", true}, {"replaced", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        serve(before.disk);
        if (way.in_place) {
            later.disk.save(image_path());
        } else {
            later.disk.save(dir_.file("other.d64"));
            ASSERT_EQ(rename(dir_.file("other.d64").c_str(), image_path().c_str()), 0);
        }
        save("new", program(700, 7));
        EXPECT_EQ(status(), "00,OK,00,00");
        for (int i = 0; i < 3; i++) EXPECT_EQ(load(numbered("f", size_t(i))), program(300, i));
        EXPECT_EQ(load("new"), program(700, 7));
        // A command works on the new contents too.
        later.disk.save(image_path());
        command("S:F1");
        EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00");
        EXPECT_EQ(load("f2"), program(300, 2));
        EXPECT_EQ(load("new"), Bytes{13}) << "the image as the other program left it";
        drive_reset();
        image_drive_detach();
    }

    // Changed while a file is open on it: the change is refused and the file stays as
    // the other program left it; once the file is closed, the drive takes the new disk.
    serve(before.disk);
    open_file(2, "F0");
    later.disk.save(image_path());
    save("new", program(10));
    EXPECT_EQ(status(), "29,DISK ID MISMATCH,00,00");
    EXPECT_EQ(image_file(), later.disk.bytes());
    EXPECT_EQ(read_channel(2), program(300, 0)) << "the open file reads on";
    close_file(2);
    save("new", program(10));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(load("f2"), program(300, 2));
    drive_reset();
    image_drive_detach();

    // Cut short outside: no longer an image. The drive is not ready, and the cut file
    // stays as it is.
    serve(before.disk);
    ASSERT_EQ(truncate(image_path().c_str(), 1000), 0);
    Bytes cut = image_file();
    command("I");
    EXPECT_EQ(status(), "74,DRIVE NOT READY,00,00");
    save("new", program(10));
    EXPECT_EQ(status(), "74,DRIVE NOT READY,00,00");
    command("S:F0");
    EXPECT_EQ(status(), "74,DRIVE NOT READY,00,00");
    EXPECT_EQ(image_file(), cut);
}

}  // namespace
