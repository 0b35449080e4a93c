// A program file, a disk image or a directory named on the command line instead of a
// library entry, through the real programs: each started by the keys typed into the
// free firmware and into a test ROM image of other Kernel code (autostart_shell), the
// programs loading their next part from the same directory or image and saving their
// mark there; the names the start must reject; and the served name in process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/autostart.h"
#include "disk_builder.h"
#include "firmware_machine.h"
#include "x11_harness.h"

namespace {

constexpr int FRAME_LIMIT = 3000;  // a minute of the machine: typing, loading, running

// A program of tests/firmware/programs whose last byte, its mark, is `mark`.
std::vector<uint8_t> marked(const std::string& stem, char mark)
{
    std::vector<uint8_t> program = test_program(stem);
    program.back() = uint8_t(mark);
    return program;
}

// The second part chain.prg loads: at $C800, its own name.
const std::vector<uint8_t> Part2 = {0x00, 0xC8, 'P', 'A', 'R', 'T', '2'};

struct Kernel {
    const char* what;
    std::string rom;
};
std::vector<Kernel> kernels() { return {{"free firmware", build_path("romimage.zuv")}, {"test ROM", test_rom("autostart_shell")}}; }

// zuv-headless started in `cwd` with the identifier, sound off, at most FRAME_LIMIT frames.
ProcessResult run_headless(const std::string& cwd, const std::string& rom, const std::string& identifier,
                           const std::vector<std::string>& env = {})
{
    ProcessOptions options;
    options.cwd = cwd;
    options.env = env;
    options.timeout_seconds = 120;
    return run_process({build_path("zuv-headless"), "--frames", std::to_string(FRAME_LIMIT), "-q", "-i", rom, identifier},
                       options);
}

TEST(Autostart, ProgramFilesStartOnEitherKernel)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;  // in the directory "games"
        std::string started;                                               // of them
        std::string mark;                                                  // saved as "ok"
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {"a program at the start of Basic, long mixed-case name with blanks",
         {{"My Chained Program (Side A).PRG", marked("chain", 'A')}, {"part2", Part2}},
         "My Chained Program (Side A).PRG", "A", {}, ""},
        {"machine code with a SYS line, two names alike in their first 16 characters",
         {{"Adventure Disk Side 1.prg", marked("chain", '1')},
          {"Adventure Disk Side 2.prg", marked("chain", '2')},
          {"part2", Part2}},
         "Adventure Disk Side 2.prg", "2", {}, ""},
        {"machine code loaded elsewhere, quotes, comma and colon in the name",
         {{"Quote\"d, part: one.prg", marked("high", 'Q')}}, "Quote\"d, part: one.prg", "Q", {}, ""},
        {"a plain name, and a disk image set up that the file replaces",
         {{"game", marked("chain", 'G')}, {"part2", Part2}},
         "game", "G", {"ZUVDISK=other.d64"}, "Disk image 'other.d64' not attached: the drive serves 'games/game'\n"},
    };
    for (const Kernel& kernel : kernels())
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kernel.what) + ": " + c.what);
            // Started one directory above the program's, which has a library without it.
            TempDir start;
            start.write("lib.zuv", "other\t.\trun~\n");
            mkdir(start.file("games").c_str(), 0755);
            for (const auto& [name, bytes] : c.files) start.write("games/" + name, bytes);
            ProcessResult r = run_headless(start.path(), kernel.rom, "games/" + c.started, c.env);
            EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(read_file(start.file("games/ok")), c.mark);
            // The directory holds what it held, and the mark: nothing of the served name.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(start.file("games")),
                                    std::filesystem::directory_iterator()),
                      std::ptrdiff_t(c.files.size() + 1));
        }
}

// The first program of the image is loaded with ,8,1 and started; it loads its second
// part from the image and saves its mark there.
TEST(Autostart, DiskImageStartsItsFirstProgram)
{
    for (const Kernel& kernel : kernels()) {
        SCOPED_TRACE(kernel.what);
        TempDir start;
        DiskBuilder disk;
        disk.header("AUTOSTART", "AS");
        disk.add_file("LOADER", marked("chain", 'D'));
        disk.add_file("PART2", Part2);
        disk.save(start.file("Two Parts.D64"));
        ProcessResult r = run_headless(start.path(), kernel.rom, "Two Parts.D64");
        EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
        disk.add_file("OK", {'D'});
        EXPECT_EQ(file_bytes(start.file("Two Parts.D64")), disk.bytes());
    }
}

// A directory is the drive's disk and nothing is typed: the test ROM, which saves "idle"
// after five seconds without a key, saves it there; the free firmware shows the screen it
// shows without a file named.
TEST(Autostart, DirectoryIsServedWithNothingTyped)
{
    TempDir start;
    mkdir(start.file("disk").c_str(), 0755);
    ProcessResult r = run_headless(start.path(), test_rom("autostart_shell"), "disk");
    EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
    EXPECT_EQ(read_file(start.file("disk/idle")), "i");

    ProcessOptions options;
    options.cwd = start.path();
    for (const char* form : {"named", "plain"}) {
        std::vector<std::string> argv = {build_path("zuv-headless"), "--frames", "200", "--png",
                                         start.file(std::string(form) + ".png"), "-q", "-i", build_path("romimage.zuv")};
        if (std::string(form) == "named") argv.push_back("disk");
        ProcessResult shown = run_process(argv, options);
        ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    }
    EXPECT_EQ(read_file(start.file("named.png")), read_file(start.file("plain.png")));
}

// xzuv on a true-colour screen and zuv on its headless console start a file the same way.
TEST(Autostart, BothProgramsStartAFile)
{
    TempDir start;
    mkdir(start.file("games").c_str(), 0755);
    start.write("games/First Part.prg", marked("chain", 'X'));
    start.write("games/part2", Part2);
    {
        Xvfb server(24);
        Child xzuv({build_path("xzuv"), "-q", "-i", build_path("romimage.zuv"), "games/First Part.prg"},
                   {"DISPLAY=" + server.display_name()}, start.path());
        ASSERT_TRUE(xzuv.wait(60)) << xzuv.out() << xzuv.err();
        EXPECT_TRUE(rom_passed(xzuv.status(), xzuv.signal(), xzuv.out())) << xzuv.out() << xzuv.err();
        EXPECT_EQ(read_file(start.file("games/ok")), "X");
    }
    unlink(start.file("games/ok").c_str());
    start.write("games/First Part.prg", marked("chain", 'Z'));
    ProcessOptions options;
    options.cwd = start.path();
    options.env = {"ZUVCONSOLE=headless"};
    ProcessResult r = run_process({build_path("zuv"), "-q", "-i", build_path("romimage.zuv"), "games/First Part.prg"},
                                  options);
    EXPECT_TRUE(rom_passed(r)) << r.out << r.err;
    EXPECT_EQ(read_file(start.file("games/ok")), "Z");
}

TEST(Autostart, NamesThatStartNothing)
{
    TempDir start;
    start.write("tiny.prg", std::vector<uint8_t>{0x01, 0x08});
    start.write("long.prg", data_file(0xFFF0, 17));
    start.write("short.d64", std::vector<uint8_t>(1000));
    // A link to the program named like a program file in the directory: only an argument
    // names a file, the program's own name never.
    start.write("mygame", marked("chain", 'M'));
    mkdir(start.file("bin").c_str(), 0755);
    ASSERT_EQ(symlink(build_path("zuv-headless").c_str(), start.file("bin/mygame").c_str()), 0);
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        bool library;
        std::string err;
    };
    // The messages name the file by its whole path.
    auto whole = [&](const char* name) { return std::filesystem::canonical(start.file(name)).string(); };
    const Case cases[] = {
        {"zuv-headless", {"nothing"}, true, "zuv-headless: cannot locate 'nothing'\n"},
        {"zuv-headless", {"nothing"}, false, "zuv-headless: library 'lib.zuv' not present.\n"},
        {"zuv-headless", {"tiny.prg"}, true, "zuv-headless: '" + whole("tiny.prg") + "' is no program file: 2 bytes\n"},
        {"zuv-headless", {"long.prg"}, false,
         "zuv-headless: '" + whole("long.prg") + "' is no program file: 17 bytes from $FFF0 run past $FFFF\n"},
        {"zuv-headless", {"short.d64"}, true,
         "zuv-headless: '" + whole("short.d64") + "' is no disk image: 1000 bytes, not 174848, 175531, 196608 or 197376\n"},
        {start.file("bin/mygame"), {}, true, "mygame: cannot locate 'mygame'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        if (c.library)
            start.write("lib.zuv", "other\t.\trun~\n");
        else
            unlink(start.file("lib.zuv").c_str());
        std::vector<std::string> argv = {c.program[0] == '/' ? c.program : build_path(c.program), "-q", "-i",
                                         build_path("romimage.zuv")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProcessOptions options;
        options.cwd = start.path();
        ProcessResult r = run_process(argv, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Autostart, ServedNamesAndStartCommands)
{
    const struct {
        const char* host_name;
        const char* drive_name;
    } names[] = {
        {"game.prg", "game"},
        {"GAME.PRG", "game"},
        {"My Chained Program (Side A).PRG", "my chained progr"},
        {"Quote\"d, part: one.prg", "quote-d- part- o"},
        {"a*b?c=d@e$f/g\\h", "a-b-c-d-e-f-g-h"},
        {"  spaced  .prg", "spaced"},
        {"x.prg.PRG", "x.prg"},
        {".prg", ".prg"},
        {"\xc3\xa9t\xc3\xa9", "--t--"},
        {"   ", "program"},
        {"1+2 v1.0-final", "1+2 v1.0-final"},
        {"abcdefghijklmno p", "abcdefghijklmno"},
    };
    for (const auto& n : names) EXPECT_EQ(autostart_drive_name(n.host_name), n.drive_name) << n.host_name;
    EXPECT_EQ(autostart_start_command(0x0801), "run~");
    EXPECT_EQ(autostart_start_command(0xC000), "sys49152~");
    EXPECT_EQ(autostart_start_command(0x0800), "sys2048~");
    EXPECT_EQ(autostart_start_command(0x1001), "sys4097~");
}

}  // namespace
