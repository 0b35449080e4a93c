// The directory listing loaded as "$": header, one 32-byte line per file with block
// count, name, type and lock mark, the free-blocks line, type filters and patterns.
#include <sys/utsname.h>

#include "drive_fixture.h"

namespace {

// Every listing line is 32 bytes: the header, each file line and the free-blocks line, so all
// offsets below are multiples of this.
constexpr size_t LINE = 32;

class ListingTest : public DriveTest {
protected:
    // The file lines of a listing (without header and free-blocks line).
    static std::vector<std::string> file_lines(const Bytes& listing)
    {
        std::vector<std::string> lines;
        // Starts at LINE to skip the header and stops while a full line still follows, so the last
        // 32 bytes, the free-blocks line, are left out: a 96-byte listing gives one line, a
        // 64-byte one none.
        for (size_t at = LINE; at + LINE < listing.size(); at += LINE)
            lines.push_back(text_of(Bytes(listing.begin() + long(at), listing.begin() + long(at + LINE))));
        return lines;
    }

    static std::string name_in(const std::string& line)
    {
        size_t open = line.find('"');
        // The length runs up to the closing quote: in a line with the opening quote at 7 and the
        // closing one at 12, it is 12 - 7 - 1 = 4 characters.
        return line.substr(open + 1, line.find('"', open + 1) - open - 1);
    }
};

// The header is 8 lead bytes, a 16-byte disk name field and 8 trailing bytes, 32 in all.
std::string expected_header()
{
    std::string disk = "           (QEM)";
    struct utsname host;
    std::string system = uname(&host) == 0 ? host.sysname : "unix";
    // Writes up to 16 characters of the host system name over the field, converted to the drive's
    // character set; a name longer than 11 characters also covers the "(QEM)" part.
    for (size_t i = 0; i < system.size() && i < 16; i++) disk[i] = char(store_host_to_drive(uint8_t(system[i])));
    return std::string("\x01\x08\x01\x01\x00\x00\x12\x22", 8) + disk + std::string("\" 2A 64\0", 8);
}

// With no files the listing is just the header and the free-blocks line, and loading it ends with
// ST 0x40.
TEST_F(ListingTest, EmptyDirectoryIsHeaderAndFreeBlocks)
{
    Bytes data = load("$");
    ASSERT_EQ(data.size(), 2 * LINE);
    EXPECT_EQ(st(), 0x40);
    EXPECT_EQ(text_of(Bytes(data.begin(), data.begin() + LINE)), expected_header());
    const std::string free_line = text_of(Bytes(data.begin() + LINE, data.end()));
    EXPECT_EQ(free_line.substr(0, 2), "\x01\x01");
    EXPECT_NE(free_line.find("BLOCKS FREE."), std::string::npos);
    // Bytes 29 to 31 of the free-blocks line are zero.
    EXPECT_EQ(free_line.substr(29), std::string(3, '\0'));
}

TEST_F(ListingTest, FileLinesShowBlocksNameTypeAndLock)
{
    // 300 bytes take two 254-byte blocks and 254 bytes take one, as the block counts in the
    // expected lines show.
    make_sized("game", 300);
    // The set-user-ID bit makes the file SEQ, and without the owner write bit it shows the lock
    // mark '<'.
    make_sized("Notes", 254, 04444);
    drive_reset();
    std::vector<std::string> lines = file_lines(load("$"));
    ASSERT_EQ(lines.size(), 2u);
    // The name is quoted and followed by blanks so the quoted name plus its blanks fill 18 bytes:
    // "GAME" gets 12 blanks and the five-letter name 11. Host lower case appears as plain
    // capitals, while the host capital N appears as a different byte.
    std::string game = std::string("\x01\x01\x02\x00", 4) + "   \"GAME\"" + std::string(12, ' ') + ":PRG  " + '\0';
    std::string notes =
        std::string("\x01\x01\x01\x00", 4) + "   \"\xCEOTES\"" + std::string(11, ' ') + ":SEQ< " + '\0';
    // The order of the files in the listing is not fixed, so both orders are accepted.
    EXPECT_TRUE((lines[0] == game && lines[1] == notes) || (lines[0] == notes && lines[1] == game))
        << lines[0] << "\n" << lines[1];
}

// The block count is the size divided by 254, rounded up. Blanks after the count shrink as it
// grows (3 blanks up to 9 blocks, 2 up to 99, 1 up to 999, none from 1000). Files too big for 16
// bits show 0 blocks and type BIG.
TEST_F(ListingTest, BlockCountsAndTheirPadding)
{
    const struct {
        off_t size;
        int blocks;
        size_t blanks;
    } cases[] = {
        {0, 0, 3},          {1, 1, 3},          {254, 1, 3},         {255, 2, 3},
        {9 * 254, 9, 3},    {9 * 254 + 1, 10, 2}, {99 * 254, 99, 2}, {99 * 254 + 1, 100, 1},
        {999 * 254, 999, 1}, {999 * 254 + 1, 1000, 0}, {65535 * 254, 65535, 0}, {65535 * 254 + 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        make_sized("f", c.size);
        drive_reset();
        std::vector<std::string> lines = file_lines(load("$"));
        ASSERT_EQ(lines.size(), 1u);
        const std::string& line = lines[0];
        // The count is little-endian in bytes 2 and 3: 1000 blocks are stored as 0xE8, 0x03.
        EXPECT_EQ(uint8_t(line[2]) | uint8_t(line[3]) << 8, c.blocks);
        EXPECT_EQ(line.find('"'), 4 + c.blanks);
        EXPECT_EQ(line.substr(4, c.blanks), std::string(c.blanks, ' '));
        // Types line up whatever the name: after where a 16-character name would end.
        EXPECT_EQ(line[4 + c.blanks + 18], ':');
        EXPECT_EQ(line.substr(4 + c.blanks + 19, 3), c.size > 65535 * 254 ? "BIG" : "PRG");
        EXPECT_EQ(line[31], '\0');
    }
}

// Each file is named after the type its mode or content should give, so every line's type must
// equal its own name. The directory, both special bits, setgid alone and mode 0 each select a
// different type.
TEST_F(ListingTest, TypesOfEveryKind)
{
    ASSERT_EQ(mkdir("dir", 0755), 0);
    make_sized("prg", 1);
    make_sized("seq", 1, 04644);
    make_sized("usr", 1, 02644);
    make_sized("del", 1, 0);
    dir_.write("rel", std::string("r64\x10", 4));
    chmod("rel", 06644);
    drive_reset();
    for (const std::string& line : file_lines(load("$"))) {
        std::string name = name_in(line);
        std::string type = line.substr(line.find(':') + 1, 3);
        EXPECT_EQ(type, name) << line;
    }
    EXPECT_EQ(file_lines(load("$")).size(), 6u);
}

// Listings of 0, 6, 7 and 20 files: 32 bytes per file and 64 more, end of file with
// the last byte, generated in buffers of at most eight lines.
TEST_F(ListingTest, ListingsOfManyFiles)
{
    // Files carry over from one count to the next, so each round only makes the files still
    // missing.
    int made = 0;
    for (int count : {0, 6, 7, 20}) {
        SCOPED_TRACE(count);
        // Sizes of made * 100 bytes give the files different block counts.
        for (; made < count; made++) make_sized("file" + std::to_string(made), made * 100);
        drive_reset();
        open_file(0, "$");
        // The first buffer: 8 lines at most; 6 files fit with the free-blocks line.
        int64_t total = 32 * count + 64;
        // With 6 files the total is 6 * 32 + 64 = 256 and fits one buffer. With 7 files it is 288
        // and with 20 it is 704, so only the first 256 bytes are ready at open.
        EXPECT_EQ(DriveChannels[0].size, total < 256 ? total : 256);
        clear_st();
        bus_talk(8);
        // TALK 8 with secondary 0x60 reads channel 0 byte by byte, so every buffer change is
        // crossed.
        bus_talk_secondary(0x60);
        Bytes data;
        for (int64_t i = 0; i < total; i++) {
            data.push_back(bus_receive_byte());
            // End of file (0x40) must be set on the last byte alone.
            ASSERT_EQ(st(), i + 1 == total ? 0x40 : 0) << i;
        }
        bus_untalk();
        close_file(0);
        std::vector<std::string> lines = file_lines(data);
        ASSERT_EQ(lines.size(), size_t(count));
        std::vector<std::string> names;
        for (const std::string& line : lines) names.push_back(name_in(line));
        // File order in the listing is not fixed, so each expected name is looked up rather than
        // compared by position.
        std::sort(names.begin(), names.end());
        for (int i = 0; i < count; i++)
            EXPECT_NE(std::find(names.begin(), names.end(), "FILE" + std::to_string(i)), names.end()) << i;
        EXPECT_EQ(data[data.size() - 2], 0);
        EXPECT_EQ(data[data.size() - 1], 0);
    }
}

TEST_F(ListingTest, PatternsAndTypeFilters)
{
    // Nine SEQ files and nine PRG files, plus "pick", which is SEQ and also starts with P; 19
    // files in all.
    for (int i = 0; i < 9; i++) make_sized(numbered("s", i), 10, 04644);
    for (int i = 0; i < 9; i++) make_sized(numbered("p", i), 10);
    make_sized("pick", 10, 04644);
    drive_reset();
    const struct {
        const char* name;
        size_t lines;
        char first;
    } cases[] = {
        {"$", 19, 0},       {"$:*=S", 10, 0},  {"$0:*=S", 10, 0}, {"$:P*", 10, 'P'},
        {"$:P*=S", 1, 'P'}, {"$:S?", 9, 'S'},   {"$:X*", 0, 0},    {"$:*=P", 9, 'P'},
        {"$1:S1", 1, 'S'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = file_lines(load(c.name));
        EXPECT_EQ(lines.size(), c.lines);
        // The letter after '=' is the type filter; S stands for SEQ here and P for PRG.
        std::string filter = strchr(c.name, '=') ? std::string(strchr(c.name, '=') + 1) : "";
        for (const std::string& line : lines) {
            if (c.first) {
                EXPECT_EQ(name_in(line)[0], c.first) << line;
            }
            if (!filter.empty()) {
                EXPECT_EQ(line.substr(line.find(':') + 1, 3), filter == "S" ? "SEQ" : "PRG");
            }
        }
    }
    // An unknown filter letter is refused as a syntax error.
    open_file(0, "$:*=X");
    EXPECT_EQ(status(), "33,SYNTAX ERROR,00,00");
}

TEST_F(ListingTest, SecondListingIsRefusedWhileOneRuns)
{
    dir_.write("file", "x");
    drive_reset();
    open_file(0, "$");
    EXPECT_EQ(status(), "00,OK,00,00");
    // A second "$" on the busy channel is refused with 71, and the running listing goes on: 96
    // bytes are the header, one file line and the free-blocks line.
    open_file(0, "$");
    EXPECT_EQ(status(), "71,DIR ERROR,00,00");
    EXPECT_EQ(read_channel(0).size(), 96u);
    close_file(0);
    open_file(0, "$");
    EXPECT_EQ(status(), "00,OK,00,00");
    // Another name on the channel ends the listing.
    open_file(0, "FILE");
    EXPECT_EQ(text_of(read_channel(0)), "x");
    open_file(0, "$");
    EXPECT_EQ(status(), "00,OK,00,00");
    close_file(0);
}

// Twelve files make 12 * 32 + 64 = 448 bytes, so only the first 256-byte buffer is built at open.
TEST_F(ListingTest, FilesRemovedDuringAListingEndItCleanly)
{
    for (int i = 0; i < 12; i++) make_sized(numbered("f", i), 10);
    drive_reset();
    open_file(0, "$");
    for (int i = 0; i < 12; i++) unlink(dir_.file(numbered("f", i)).c_str());
    // Any close rescans the directory.
    close_file(5);
    Bytes data = read_channel(0);
    close_file(0);
    // The first buffer was made before; the listing then goes straight to its end.
    ASSERT_EQ(data.size(), 256u + 32u);
    EXPECT_EQ(st(), 0x40);
    EXPECT_NE(text_of(Bytes(data.end() - 32, data.end())).find("BLOCKS FREE."), std::string::npos);
}

int64_t listed_free(const Bytes& listing, std::string& unit)
{
    // The unit text is bytes 4 to 28 of the last line, and the count is little-endian in bytes 2
    // and 3.
    std::string line = text_of(Bytes(listing.end() - 32, listing.end()));
    unit = line.substr(4, 25);
    return uint8_t(line[2]) | uint8_t(line[3]) << 8;
}

// The expected counts are the free space in 256-byte units: 1m is 1048576 / 256 = 4096. 16000k
// would be 64000 such units, yet it already shows kilo blocks, 64000 / 1024 = 62. 20m gives 81920
// / 1024 = 80 kilo blocks and 20g gives 80 mega blocks.
TEST_F(ListingTest, FreeBlocksInBlocksKiloAndMega)
{
    const struct {
        const char* size;
        int64_t count;
        const char* unit;
    } cases[] = {
        {"1m", 4096, "BLOCKS FREE.             "},
        {"15996k", 63984, "BLOCKS FREE.             "},
        {"16000k", 64000 / 1024, "KILO BLOCKS FREE.        "},
        {"20m", 80, "KILO BLOCKS FREE.        "},
        {"20g", 80, "MEGA BLOCKS FREE.        "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ScratchFileSystem fs(dir_.file("fs"), c.size);
        if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
        // The drive lists the working directory, so it must be inside the scratch file system.
        ASSERT_EQ(chdir(dir_.file("fs").c_str()), 0);
        drive_reset();
        std::string unit;
        EXPECT_EQ(listed_free(load("$"), unit), c.count);
        EXPECT_EQ(unit, c.unit);
        // The earlier working directory is restored before the scratch file system ends with this
        // iteration.
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
}

}  // namespace
