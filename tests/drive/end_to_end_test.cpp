// The drive served to a 6502 program run by the real program: the program calls the
// trapped Kernel entry points to read the error channel, load "$" and a file, and save
// a file; it ends with PASS only when every byte and status was as expected.
#include <sys/stat.h>

#include "drive_fixture.h"

namespace {

std::string counting(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char(i);
    return s;
}

TEST(DriveEndToEnd, LoadListingAndSaveThroughTheKernelTraps)
{
    const struct {
        const char* setup;
        bool indexed;
        const char* saved_as;
    } cases[] = {
        {"plain directory", false, "out"},
        {"indexed directory", true, "00000001.zuv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        TempDir dir;
        if (c.indexed) {
            dir.write("stored.bin", pattern_bytes(300));
            dir.write("dirfile.zuv", "stored.bin prg \"data\"\n");
        } else {
            dir.write("data", pattern_bytes(300));
        }
        ProcessOptions options;
        options.cwd = dir.path();
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("drive_load_save")}, options);
        ASSERT_TRUE(rom_passed(r)) << r.out << r.err;
        EXPECT_EQ(dir.read(c.saved_as), counting(300));
        if (c.indexed) {
            EXPECT_EQ(dir.read("dirfile.zuv"), "stored.bin prg \"data\"\n00000001.zuv prg \"out\"\n");
        } else {
            struct stat st;
            ASSERT_EQ(stat(dir.file("out").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IXUSR), 0u);  // a program file
        }
    }
}

TEST(DriveEndToEnd, AMissingFileFailsTheProgram)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("drive_load_save")}, options);
    EXPECT_TRUE(rom_failed(r)) << r.out << r.err;
}

}  // namespace
