// The free firmware with the drive serving a disk image, on the real interpreter: LOAD
// and SAVE byte for byte, the listing on the screen, scratch giving blocks back, a
// full disk, a write-protected image and damaged images, each ending at the prompt
// within a second of emulated time; and the programs' -d option end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "disk_builder.h"
#include "drive/image_drive.h"
#include "firmware_machine.h"

namespace {

// This is one second of emulated time; the damaged-image cases pass it to m.type so that each
// command must end within it.
constexpr int SECOND = 50;  // frames

// The image "disk.d64" in `dir`, served by the drive of the machine built next.
class ServedImage {
public:
    // Saves the builder's image and attaches it before the machine exists. A failed attach is
    // reported with the drive's message, but the test goes on.
    ServedImage(const TempDir& dir, const DiskBuilder& disk) : path_(dir.file("disk.d64"))
    {
        disk.save(path_);
        std::string message;
        if (!image_drive_attach(path_.c_str(), message)) ADD_FAILURE() << message;
    }
    // Detaching lets the next test start with no image. Because the object is declared before the
    // machine, it outlives the machine.
    ~ServedImage() { image_drive_detach(); }
    // Reads the image file back, so tests compare what the drive wrote with a builder given the
    // same files.
    std::vector<uint8_t> bytes() const { return file_bytes(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Searches from the bottom row up for the echoed command and returns the row below it. A command
// typed twice, like "$", therefore finds its latest output; the result is -1 when the command is
// not on screen.
int output_row(const FirmwareMachine& m, const std::string& command)
{
    for (int r = 24; r >= 0; r--)
        if (m.row(r) == command) return r + 1;
    return -1;
}

// Copies size bytes of emulated RAM starting at address, where LOAD placed the program.
std::vector<uint8_t> ram(uint16_t address, size_t size) { return std::vector<uint8_t>(Ram + address, Ram + address + size); }

TEST(DiskImageShell, LoadRunSaveAndList)
{
    TempDir dir;
    DiskBuilder disk;
    disk.header("TEST DISK", "T1");
    // 3000 bytes at $0801 plus the two address bytes make 3002, which fills 12 blocks of 254.
    std::vector<uint8_t> game = data_file(0x0801, 3000);
    disk.add_file("GAME", game);
    ServedImage served(dir, disk);
    FirmwareMachine m(dir);
    m.run_frames(8);
    m.type("load\"*\",8~");
    // The end shown is the last byte: $0801 + 3000 - 1 = $13B8.
    EXPECT_NE(m.find_row("LOADED $0801-$13B8"), -1) << m.screen();
    EXPECT_EQ(ram(0x0801, 3000), std::vector<uint8_t>(game.begin() + 2, game.end()));
    m.type("save\"copy\",8~", 60);
    // The expected image adds COPY to the builder in the same way, so the drive must lay out the
    // file and its blocks as the builder does.
    disk.add_file("COPY", game);
    EXPECT_EQ(served.bytes(), disk.bytes()) << m.screen();

    m.type("$~");
    int header = output_row(m, "$");
    ASSERT_GT(header, 0) << m.screen();
    EXPECT_EQ(m.row(header), "0 \"TEST DISK       \" T1 2A") << m.screen();
    EXPECT_EQ(m.row(header + 1), "12   \"GAME\"            :PRG") << m.screen();
    EXPECT_EQ(m.row(header + 2), "12   \"COPY\"            :PRG") << m.screen();
    // 640 free after two 12-block files puts an empty disk at 664.
    EXPECT_EQ(m.row(header + 3), "640 BLOCKS FREE.") << m.screen();

    m.type("@s:copy~");
    EXPECT_EQ(m.row(output_row(m, "@S:COPY")), "01,FILES SCRATCHED,01,00") << m.screen();
    m.type("$~");
    // Scratching gives back COPY's 12 blocks: 640 + 12 = 652. That line is now two rows below the
    // header, since only GAME is left.
    EXPECT_EQ(m.row(output_row(m, "$") + 2), "652 BLOCKS FREE.") << m.screen();
}

TEST(DiskImageShell, FullDiskAndWriteProtect)
{
    TempDir dir;
    DiskBuilder disk;
    // 130 * 254 - 2 data bytes plus the address fill exactly 130 blocks; five fillers and LAST's
    // 13 make 663 of 664.
    for (int i = 0; i < 5; i++) disk.add_file("FILLER" + std::to_string(i), data_file(0x0801, 130 * 254 - 2));
    disk.add_file("LAST", data_file(0x0801, 13 * 254 - 2));  // one block left
    ServedImage served(dir, disk);
    FirmwareMachine m(dir);
    m.run_frames(8);
    m.type("new~save\"small\",8~", 60);  // a program area of 2 bytes: one block
    m.type("$~");
    EXPECT_NE(m.find_row("0 BLOCKS FREE."), -1) << m.screen();
    // This is the image after the one-block save; the failed save below must leave it byte for
    // byte.
    std::vector<uint8_t> full = served.bytes();
    m.type("save\"more\",8~", 60);
    EXPECT_EQ(m.row(output_row(m, "SAVING MORE")), "?SAVE FAILED: 72,DISK FULL,00,00") << m.screen();
    EXPECT_EQ(served.bytes(), full);

    // A read-only image file shows as the drive's write protect, even for a save that replaces
    // with "@".
    ASSERT_EQ(chmod(served.path().c_str(), 0444), 0);
    m.type("save\"@small\",8~", 60);
    EXPECT_EQ(m.row(output_row(m, "SAVING @SMALL")), "?SAVE FAILED: 26,WRITE PROTECT ON,00,00") << m.screen();
    EXPECT_EQ(served.bytes(), full);
}

TEST(DiskImageShell, SaveThatRunsOutOfRoomAtTheCloseFails)
{
    // Two blocks left: the first 256 bytes fit, the last of 509 do not.
    TempDir dir;
    DiskBuilder disk;
    // Five fillers of 130 and LAST of 9 use 659 blocks. PROGRAM's 509 bytes with address need 3,
    // since two blocks hold only 508, which leaves 2 free.
    for (int i = 0; i < 5; i++) disk.add_file("FILLER" + std::to_string(i), data_file(0x0801, 130 * 254 - 2));
    disk.add_file("LAST", data_file(0x0801, 9 * 254 - 2));
    disk.add_file("PROGRAM", data_file(0x0801, 507));
    ASSERT_EQ(disk.free_blocks(), 2);
    ServedImage served(dir, disk);
    FirmwareMachine m(dir);
    m.run_frames(8);
    m.type("load\"program\",8~");
    // The end shown is $0801 + 507 - 1 = $09FB.
    ASSERT_NE(m.find_row("LOADED $0801-$09FB"), -1) << m.screen();
    m.type("save\"copy\",8~", 60);
    EXPECT_EQ(m.row(output_row(m, "SAVING COPY")), "?SAVE FAILED: 72,DISK FULL,00,00") << m.screen();
    // The failed save gives back what it took: the image equals the builder's without COPY.
    EXPECT_EQ(served.bytes(), disk.bytes());
}

TEST(DiskImageShell, DamagedImagesEndWithinASecond)
{
    const struct {
        const char* what;
        const char* command;
        const char* status;
        const char* shown = nullptr;  // the line the command ends with, when it succeeds
    } cases[] = {
        {"looping file chain", "load\"loop\",8~", "66,ILLEGAL TRACK OR SECTOR,17,00"},
        {"link out of range", "load\"range\",8~", "66,ILLEGAL TRACK OR SECTOR,77,00"},
        {"chain into the directory", "load\"dir\",8~", "66,ILLEGAL TRACK OR SECTOR,18,01"},
        {"looping directory", "$~", "66,ILLEGAL TRACK OR SECTOR,18,01"},
        // A chain that ends in a block never written: the file ends there, as on the drive.
        {"truncated file", "load\"cut\",8~", "00,OK,00,00", "LOADED $0801-$08FC"},
        {"chain past the last track", "load\"past\",8~", "66,ILLEGAL TRACK OR SECTOR,36,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        DiskBuilder disk;
        // add_file returns each block's track and sector. 1000 data bytes plus the address need
        // four blocks, and LOOP's third block is linked back to its first.
        auto loop = disk.add_file("LOOP", data_file(0x0801, 1000));
        disk.sector(loop[2].first, loop[2].second)[0] = uint8_t(loop[0].first);
        disk.sector(loop[2].first, loop[2].second)[1] = uint8_t(loop[0].second);
        auto range = disk.add_file("RANGE", data_file(0x0801, 1000));
        // Track 77 lies outside the image, and the status names that track.
        disk.sector(range[0].first, range[0].second)[0] = 77;
        disk.sector(range[0].first, range[0].second)[1] = 0;
        auto into = disk.add_file("DIR", data_file(0x0801, 1000));
        // The second block of DIR links into the directory at 18/1.
        disk.sector(into[1].first, into[1].second)[0] = 18;
        disk.sector(into[1].first, into[1].second)[1] = 1;
        auto cut = disk.add_file("CUT", data_file(0x0801, 1000));
        // The zeroed second block reads as a last block with no data, so only the first block's
        // 252 program bytes load: $0801 + 252 - 1 = $08FC.
        std::fill_n(disk.sector(cut[1].first, cut[1].second), 256, 0);
        auto past = disk.add_file("PAST", data_file(0x0801, 1000));
        // Track 36 lies past the last track of the image built here.
        disk.sector(past[1].first, past[1].second)[0] = 36;
        disk.sector(past[1].first, past[1].second)[1] = 0;
        if (std::string(c.what) == "looping directory") {
            // Six empty files bring the directory to eleven entries, which spills into a second
            // directory sector, at 18/4 here. That sector is then linked back to 18/1.
            for (int i = 0; i < 6; i++) disk.add_file("MORE" + std::to_string(i), {});
            disk.sector(18, 4)[0] = 18;
            disk.sector(18, 4)[1] = 1;
        }
        ServedImage served(dir, disk);
        FirmwareMachine m(dir);
        m.run_frames(8);
        m.type(c.command, SECOND);
        if (c.shown) {
            EXPECT_NE(m.find_row(c.shown), -1) << m.screen();
        } else if (std::string(c.command).starts_with("load")) {
            // The LOAD fails and shows the drive's reason.
            int r = m.find_row("?LOAD FAILED: ");
            ASSERT_NE(r, -1) << m.screen();
            std::string message = m.row(r);  // a full row goes on in the next
            // Failure lines run past 40 columns: "?LOAD FAILED: 66,ILLEGAL TRACK OR SECTOR,17,00"
            // has 46 characters.
            if (message.size() == 40) message += m.row(r + 1);
            EXPECT_EQ(message, std::string("?LOAD FAILED: ") + c.status) << m.screen();
            EXPECT_EQ(m.find_row("LOADED"), -1) << m.screen();
            // The message already carried the status, so the "@" check below is skipped.
            continue;
        }
        // "@" alone shows the drive status in the row after the echoed command; for the truncated
        // file it must read 00,OK.
        m.type("@~");
        EXPECT_EQ(m.row(output_row(m, "@")), c.status) << m.screen();
    }
}

TEST(DiskImageProgram, OptionAndSettingServeTheImage)
{
    // The drive test program loads "DATA" (300 bytes rising by 7 from 3) and saves "OUT".
    for (bool by_setting : {false, true}) {
        SCOPED_TRACE(by_setting ? "ZUVDISK" : "-d");
        TempDir dir;
        // A 40-track image, so both the -d option and ZUVDISK must accept the larger size.
        DiskBuilder disk(40);
        std::vector<uint8_t> data(300);
        for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + 3);
        disk.add_file("DATA", data);
        disk.save(dir.file("game.d64"));
        ProcessOptions options;
        options.cwd = dir.path();
        std::vector<std::string> argv = {build_path("zuv"), "-q", "-i", test_rom("drive_load_save")};
        if (by_setting)
            options.env = {"ZUVDISK=game.d64"};
        else
            argv.insert(argv.end(), {"-d", "game.d64"});
        ProcessResult r = run_process(argv, options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<uint8_t> out(300);
        // The test program saves OUT as the bytes 0 to 299.
        for (size_t i = 0; i < out.size(); i++) out[i] = uint8_t(i);
        disk.add_file("OUT", out);
        // Both ways of naming the image must leave the same file that the builder makes.
        EXPECT_EQ(file_bytes(dir.file("game.d64")), disk.bytes());
    }
}

TEST(DiskImageProgram, WrongImagesStopTheStart)
{
    TempDir dir;
    dir.write("short.d64", std::string(1000, '\0'));
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"short.d64", "zuv: 'short.d64' is no disk image: 1000 bytes, not 174848, 175531, 196608 or 197376\n"},
        {"missing.d64", "zuv: Can't read disk image 'missing.d64': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.cwd = dir.path();
        // Each bad image ends the program with status 1 and its message on standard error.
        ProcessResult r = run_process({build_path("zuv"), "-q", "-d", c.file, "-i", test_rom("smoke")}, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
}

}  // namespace
