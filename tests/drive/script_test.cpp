// A hostile program in the real console program: the 6502 program drive_script runs a
// script of bus operations (the autoload file) through the trapped Kernel entry points
// and prints every answer of the drive on the printer. Each test then checks the host
// directory: nothing outside the disk created, changed or removed, no file lost.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "drive_fixture.h"

namespace {

// The operations of drive_script (see tests/roms/drive_script.s). Names and commands
// are given as the machine sends them: capital letters are its unshifted letters, which
// the drive serves as host lower case.
class DriveScript {
public:
    DriveScript& open(int sa, const std::string& name) { return op(1, sa, name); }
    DriveScript& close(int sa)
    {
        bytes_.insert(bytes_.end(), {2, uint8_t(sa)});
        return *this;
    }
    DriveScript& write(int sa, uint32_t count)
    {
        bytes_.insert(bytes_.end(), {3, uint8_t(sa), uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16)});
        return *this;
    }
    DriveScript& data(int sa, const std::string& text) { return op(4, sa, text); }
    DriveScript& read(int sa)
    {
        bytes_.insert(bytes_.end(), {5, uint8_t(sa)});
        return *this;
    }
    DriveScript& status()
    {
        bytes_.push_back(6);
        return *this;
    }
    DriveScript& command(const std::string& text)
    {
        bytes_.push_back(7);
        bytes_.push_back(uint8_t(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    DriveScript& st()
    {
        bytes_.push_back(8);
        return *this;
    }
    // A command followed by the status it gives.
    DriveScript& run(const std::string& text) { return command(text).status(); }
    // SAVE: open channel 1, `count` bytes, close, then the status.
    DriveScript& save(const std::string& name, uint32_t count) { return open(1, name).write(1, count).close(1).status(); }
    // LOAD: open channel 0, read it, close, then the status.
    DriveScript& load(const std::string& name) { return open(0, name).read(0).close(0).status(); }

    // The autoload file: load address $2000, the operations, the end.
    Bytes image() const
    {
        Bytes image(bytes_.size() + 3, 0);
        image[1] = 0x20;
        std::copy(bytes_.begin(), bytes_.end(), image.begin() + 2);
        return image;
    }

private:
    DriveScript& op(uint8_t code, int sa, const std::string& text)
    {
        bytes_.insert(bytes_.end(), {code, uint8_t(sa), uint8_t(text.size())});
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Bytes bytes_;
};

// "READ nnnn " and the bytes in hexadecimal, as drive_script prints them.
std::string read_line(const std::string& bytes)
{
    char text[16];
    snprintf(text, sizeof text, "READ %04zX ", bytes.size());
    std::string line = text;
    for (size_t i = 0; i < bytes.size() && i < 64; i++) {
        snprintf(text, sizeof text, "%02X", unsigned(uint8_t(bytes[i])));
        line += text;
    }
    return line;
}

// Bytes 0, 1, 2, ... as the write operation sends them.
std::string counting(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char(i);
    return s;
}

// The test's directory holds the disk ("disk"), a file no program may touch
// ("victim"), the script and what was printed.
class DriveScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(disk().c_str(), 0755), 0);
        dir_.write("victim", "precious");
    }

    std::string disk() const { return dir_.file("disk"); }

    // Runs the script with the disk as working directory; the printed lines.
    std::vector<std::string> run(const DriveScript& script, long file_size_limit = 0, const std::string& cwd = "")
    {
        dir_.write("script", script.image());
        ProcessOptions options;
        options.cwd = cwd.empty() ? disk() : cwd;
        options.file_size_limit = file_size_limit;
        options.env = {"ZUVPRINTCMD=mv %s " + dir_.file("printed"), "TMPDIR=" + dir_.path()};
        ProcessResult r = run_process(
            {build_path("zuv"), "-q", "-i", test_rom("drive_script"), "-a", dir_.file("script")}, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("Illegal"), std::string::npos) << r.out;
        std::vector<std::string> lines;
        std::istringstream in(dir_.read("printed"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        unlink(dir_.file("printed").c_str());
        unlink(dir_.file("script").c_str());
        return lines;
    }

    void expect_outside_untouched()
    {
        EXPECT_EQ(dir_.read("victim"), "precious");
        EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"disk", "victim"}));
    }

    TempDir dir_;
};

using Lines = std::vector<std::string>;

TEST_F(DriveScriptTest, DirectoryChangesCannotLeaveTheDisk)
{
    ASSERT_EQ(symlink("..", (disk() + "/up").c_str()), 0);
    dir_.write("disk/mine", "x");
    std::string absolute;
    for (char c : dir_.path()) absolute += char(store_host_to_drive(uint8_t(c)));
    Lines lines = run(DriveScript()
                          .run("G:..")
                          .run("G:" + absolute)
                          .run("G:UP")
                          .run("G:/")
                          .run("S:*")
                          .save("@VICTIM", 10)
                          .load("VICTIM"));
    EXPECT_EQ(lines, (Lines{"62,FILE NOT FOUND,00,00", "62,FILE NOT FOUND,00,00", "62,FILE NOT FOUND,00,00",
                            "62,FILE NOT FOUND,00,00", "01,FILES SCRATCHED,01,00", "00,OK,00,00",
                            read_line(counting(10)), "00,OK,00,00"}));
    expect_outside_untouched();
    EXPECT_EQ(names_in(disk()), (Lines{"up", "victim"}));
}

TEST_F(DriveScriptTest, IndexNamesCannotReachOutsideTheDisk)
{
    dir_.write("disk/dirfile.zuv", "../victim prg \"V1\"\n" + dir_.file("victim") + " prg \"V2\"\n");
    Lines lines = run(DriveScript().run("S:*").load("V1").load("V2").run("R:X=V1").save("@V1", 3));
    EXPECT_EQ(lines, (Lines{"01,FILES SCRATCHED,00,00", read_line(""), "62,FILE NOT FOUND,00,00", read_line(""),
                            "62,FILE NOT FOUND,00,00", "62,FILE NOT FOUND,00,00", "00,OK,00,00"}));
    expect_outside_untouched();
    EXPECT_EQ(names_in(disk()), (Lines{"00000001.zuv", "dirfile.zuv"}));
}

TEST_F(DriveScriptTest, SaveThroughALinkReplacesTheLink)
{
    ASSERT_EQ(symlink(dir_.file("victim").c_str(), (disk() + "/link").c_str()), 0);
    Lines lines = run(DriveScript().load("LINK").save("@LINK", 5));
    EXPECT_EQ(lines, (Lines{read_line("precious"), "00,OK,00,00", "00,OK,00,00"}));
    expect_outside_untouched();
    struct stat st;
    ASSERT_EQ(lstat((disk() + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(dir_.read("disk/link"), counting(5));
}

TEST_F(DriveScriptTest, CutNamesReachOnlyTheFileListedUnderThem)
{
    dir_.write("disk/abcdefghijklmnopqr", "long");
    dir_.write("disk/keep", "keep");
    Lines lines = run(DriveScript().run("S:ABCDEFGHIJKLMNOPQR").save("THIRTYSIXCHARACTERSOFANAMEFORTHEFILE", 4)
                          .load("THIRTYSIXCHARACT"));
    EXPECT_EQ(lines, (Lines{"01,FILES SCRATCHED,01,00", "00,OK,00,00", read_line(counting(4)), "00,OK,00,00"}));
    EXPECT_EQ(names_in(disk()), (Lines{"keep", "thirtysixcharact"}));
    EXPECT_EQ(dir_.read("disk/keep"), "keep");
    expect_outside_untouched();
}

TEST_F(DriveScriptTest, FailedSavesKeepTheOldFileAndLeaveNothingBehind)
{
    std::string old = counting(2002);
    dir_.write("disk/prog", old);
    // Files of at most 4096 bytes: a bigger save fails part of the way.
    Lines lines = run(DriveScript().save("@PROG", 6000).save("NEW", 6000).run("C:COPY=PROG"), 4096);
    EXPECT_EQ(lines, (Lines{"28,WRITE ERROR,00,00", "28,WRITE ERROR,00,00", "00,OK,00,00"}));
    EXPECT_EQ(dir_.read("disk/prog"), old);
    EXPECT_EQ(names_in(disk()), (Lines{"copy", "prog"}));
    expect_outside_untouched();
}

TEST_F(DriveScriptTest, FullDiskIsReportedAndLosesNothing)
{
    ScratchFileSystem fs(disk(), "64k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    std::string old = counting(2002);
    dir_.write("disk/prog", old);
    Lines lines = run(DriveScript()
                          .open(1, "@PROG")
                          .write(1, 100000)
                          .st()
                          .close(1)
                          .status()
                          .save("NEW", 100000)
                          .save("SMALL", 10));
    EXPECT_EQ(lines, (Lines{"ST=03", "72,DISK FULL,00,00", "72,DISK FULL,00,00", "00,OK,00,00"}));
    EXPECT_EQ(dir_.read("disk/prog"), old);
    EXPECT_EQ(names_in(disk()), (Lines{"prog", "small"}));
}

TEST_F(DriveScriptTest, ReadOnlyDiskIsWriteProtected)
{
    ScratchFileSystem fs(disk(), "64k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    dir_.write("disk/prog", "kept");
    ASSERT_EQ(mount(nullptr, disk().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    Lines lines = run(DriveScript().run("R:NEW=PROG").run("S:PROG").save("NEW", 10).run("C:COPY=PROG"));
    EXPECT_EQ(lines, (Lines{"26,WRITE PROTECT ON,00,00", "26,WRITE PROTECT ON,00,00", "26,WRITE PROTECT ON,00,00",
                            "26,WRITE PROTECT ON,00,00"}));
    EXPECT_EQ(names_in(disk()), Lines{"prog"});
    EXPECT_EQ(dir_.read("disk/prog"), "kept");
}

}  // namespace
