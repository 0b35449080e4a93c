/*
 * Tests start-up in two ways. startup_parse_options runs in-process and is checked through the
 * globals it writes, and each of those tests restores the globals it touched afterwards. The
 * program itself runs as a child in a temporary directory for the help page, program identifiers
 * looked up in the library, the working directory and signal handling. In those runs, standard
 * output, standard error and the exit status show which outcomes are fatal and which are only
 * reported.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/startup.h"
#include "chips/cia/cia.h"
#include "chips/sid/sid.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/memory.h"
#include "test_support.h"

namespace {

// Runs argv as a child process with dir as its working directory and env as the added environment
// entries, and returns the exit status with the captured output.
ProcessResult run_in(const TempDir& dir, const std::vector<std::string>& argv, std::vector<std::string> env = {})
{
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = std::move(env);
    return run_process(argv, options);
}

// The options, parsed in-process.
TEST(Options, NumericAndFlagOptions)
{
    struct Case {
        std::vector<const char*> args;
        int sync, emulate, update, fetch, fetch_add;
    };
    // Without -v, SyncSpeed stays 0 (unpaced). A -v value of 0, a negative one or non-numeric text
    // all give 100. -F with non-numeric text gives a VicFetchAdd of 0.
    const Case cases[] = {
        {{}, 0, 1, 1, 13, 2},
        {{"-v", "0"}, 100, 1, 1, 13, 2},
        {{"-v", "-5"}, 100, 1, 1, 13, 2},
        {{"-v", "50"}, 50, 1, 1, 13, 2},
        {{"-v", "abc"}, 100, 1, 1, 13, 2},
        {{"-r", "3", "-u", "2"}, 0, 3, 2, 13, 2},
        {{"-f", "20", "-F", "x"}, 0, 1, 1, 20, 0},
        {{"-r", "2", "-r", "4"}, 0, 4, 1, 13, 2},  // the last one wins
    };
    for (const Case& c : cases) {
        // The globals are reset before each row because the parse changes only what its options
        // set; the empty row expects exactly these values.
        SyncSpeed = 0;
        EmulateRatio = UpdateRatio = 1;
        VicFetch = 13;
        VicFetchAdd = 2;
        std::vector<char*> argv = {const_cast<char*>("zuv")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        // The count leaves out the terminating null pointer, which execv-style argument arrays
        // carry.
        startup_parse_options(int(argv.size() - 1), argv.data());
        EXPECT_EQ(SyncSpeed, c.sync);
        EXPECT_EQ(EmulateRatio, c.emulate);
        EXPECT_EQ(UpdateRatio, c.update);
        EXPECT_EQ(VicFetch, c.fetch);
        EXPECT_EQ(VicFetchAdd, c.fetch_add);
    }
    SyncSpeed = 0;
    VicFetch = 13;
    VicFetchAdd = 2;
}

TEST(Options, PathsJoystickSoundAndMirrors)
{
    Options = StartupOptions();
    SidOff = 0;
    MemoryMirrors = false;
    std::vector<char*> argv;
    // Each option is paired with a value that is distinct from the default, so every field check
    // shows which option set it.
    for (const char* a : {"zuv", "-l", "mylib", "-j", "-1", "-q", "-x", "-i", "img", "-c", "dir", "-a", "auto",
                          "-e", "ext", "-d", "disk", "-g", "+1+2", "-m", "progid"})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    startup_parse_options(int(argv.size() - 1), argv.data());
    EXPECT_STREQ(Options.library, "mylib");  // -j after -l leaves the library
    EXPECT_TRUE(Options.hardware_joystick);
    EXPECT_TRUE(Options.keypad_chosen);
    // -1 puts the keypad on Joystick1, -q sets SidOff to 3 and -x turns on MemoryMirrors.
    EXPECT_EQ(KeypadJoystick, &Joystick1);
    EXPECT_EQ(SidOff, 3);
    EXPECT_TRUE(MemoryMirrors);
    EXPECT_STREQ(Options.image, "img");
    EXPECT_STREQ(Options.dir, "dir");
    EXPECT_STREQ(Options.autoload, "auto");
    EXPECT_STREQ(Options.exrom, "ext");
    EXPECT_STREQ(Options.disk_image, "disk");
    EXPECT_STREQ(Options.geometry, "+1+2");
    EXPECT_TRUE(Options.m_flag);
    // Parsing stops at the first operand, which optind then indexes.
    EXPECT_STREQ(argv[optind], "progid");
    // Restores the defaults, including the keypad on Joystick2 and the other joystick on
    // Joystick1.
    Options = StartupOptions();
    SidOff = 0;
    MemoryMirrors = false;
    KeypadJoystick = &Joystick2;
    OtherJoystick = &Joystick1;
}

// The help page, through the real program.
TEST(HelpPage, StandardOutputOnRequestStandardErrorOnMistakes)
{
    TempDir dir;
    // The ZUVLIB environment value shows up among the current values that the page prints.
    ProcessResult help = run_in(dir, {build_path("zuv"), "-h"}, {"ZUVLIB=envlib"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // A requested help page goes to standard output with status 0 and nothing on standard error.
    EXPECT_NE(help.out.find("The ZUV Emulator Version 1.12"), std::string::npos);
    EXPECT_NE(help.out.find("Usage: zuv [-1] [-2] [-a n] [-c n] [-d n] [-e n] [-f n] [-F n] [-g g] [-h]\n"
                            "\t[-i n] [-j] [-l lib] [-q] [-r n ] [-u n] [-v n] [progid]\n"),
              std::string::npos);
    EXPECT_NE(help.out.find("\t-v n\tVideosync emulator to n% of the original speed.\n"
                            "\tprogid\tProgram identifier to lookup in library file.\n"
                            "Environment:\t  ZUVIMAGE, ZUVAUTOLOAD, ZUVDIR, ZUVLIB, ZUVPRINTCMD, ZUVEXROM.\n"
                            "/etc/default/zuv: ZUVIMAGE, ZUVAUTOLOAD, ZUVDIR, ZUVLIB, ZUVPRINTCMD, ZUVEXROM.\n"
                            "Current Values:\n"),
              std::string::npos)
        << help.out;
    // The current values, with option values counting as explicit.
    EXPECT_NE(help.out.find("ZUVLIB=envlib\n"), std::string::npos);
    // The -i value is shown as ZUVIMAGE, and an empty ZUVDIR from the environment is printed as
    // empty rather than replaced by a default.
    ProcessResult with_option = run_in(dir, {build_path("zuv"), "-i", "mine.img", "-h"}, {"ZUVDIR="});
    EXPECT_NE(with_option.out.find("ZUVIMAGE=mine.img\n"), std::string::npos);
    EXPECT_NE(with_option.out.find("ZUVDIR=\n"), std::string::npos);

    // The cases are an unknown option, -v without its value, two operands, and three operands
    // after an option. Each one gives status 1, the usage text and current values on standard
    // error, and nothing on standard output.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"-z"}, {"-v"}, {"one", "two"}, {"-q", "a", "b", "c"}}) {
        args.insert(args.begin(), build_path("zuv"));
        ProcessResult bad = run_in(dir, args);
        EXPECT_EQ(bad.status, 1) << args[1];
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("Usage: zuv"), std::string::npos);
        EXPECT_NE(bad.err.find("Current Values:\n"), std::string::npos);
    }
}

// Program identifiers, the working directory and the library, through the real program.
TEST(ProgramIdentifier, OwnNameArgumentAndErrors)
{
    TempDir dir;
    // Started as zuv without an argument: no identifier, no library needed.
    ProcessResult plain = run_in(dir, {build_path("zuv"), "-q", "-i", test_rom("smoke")});
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;

    // Started through a link named after a library entry: that name is looked up.
    std::string link = dir.file("pacman");
    // The program name in messages and the identifier looked up both come from the link's name,
    // and the library is looked for as lib.zuv in the working directory.
    ASSERT_EQ(symlink(build_path("zuv").c_str(), link.c_str()), 0);
    ProcessResult no_library = run_in(dir, {link, "-q", "-i", test_rom("smoke")});
    EXPECT_EQ(no_library.status, 1);
    EXPECT_EQ(no_library.err, "pacman: library 'lib.zuv' not present.\n");

    // Library lines are tab-separated: name, directory and a third field. An entry named
    // differently does not match.
    dir.write("lib.zuv", "other\t.\tx\n");
    ProcessResult not_found = run_in(dir, {link, "-q", "-i", test_rom("smoke")});
    EXPECT_EQ(not_found.status, 1);
    EXPECT_EQ(not_found.err, "pacman: cannot locate 'pacman'\n");

    // With a plain zuv name, an operand is looked up in the same way and reported under the zuv
    // name.
    ProcessResult argument = run_in(dir, {build_path("zuv"), "-q", "-i", test_rom("smoke"), "nosuch"});
    EXPECT_EQ(argument.err, "zuv: cannot locate 'nosuch'\n");

    // An entry's directory is entered after start-up (relative to the ZUVDIR directory).
    mkdir(dir.file("game").c_str(), 0755);
    dir.write("lib.zuv", "pacman\tgame\tx\n");
    ProcessResult found = run_in(dir, {link, "-q", "-i", test_rom("smoke")});
    EXPECT_EQ(found.status, 0) << found.out << found.err;
    // Found and entered, the entry leaves standard output empty.
    EXPECT_EQ(found.out, "");

    dir.write("lib.zuv", "pacman\tmissing dir\tx\n");
    ProcessResult bad_dir = run_in(dir, {link, "-q", "-i", test_rom("smoke")});
    EXPECT_EQ(bad_dir.status, 0);
    // A missing entry directory is only reported on standard output with status 0, unlike a
    // failing -c or ZUVDIR directory.
    EXPECT_EQ(bad_dir.out, "Can't chdir to 'missing dir'\n");
}

TEST(WorkingDirectory, OptionWinsOverEnvironmentAndFailureIsFatal)
{
    TempDir dir;
    mkdir(dir.file("roms").c_str(), 0755);
    dir.write("roms/romimage.zuv", read_file(test_rom("smoke")));
    // ZUVDIR points nowhere, -c to the directory holding romimage.zuv: -c wins.
    ProcessResult ok = run_in(dir, {build_path("zuv"), "-q", "-c", dir.file("roms")}, {"ZUVDIR=/nonexistent"});
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    // Without -c, an unreachable ZUVDIR directory ends the program with status 1 and a message on
    // standard error.
    ProcessResult bad = run_in(dir, {build_path("zuv"), "-q"}, {"ZUVDIR=/nonexistent"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "zuv: Can't chdir to '/nonexistent'\n");
}

TEST(Signals, QuitSignalsExitWithTheirNumberAndCrashesActOnce)
{
    struct Case {
        int signal;
        int status;
        int killed_by;
        const char* out;
    };
    // Quit signals end the program through a normal exit with the signal's number as status. For
    // crash signals a status of -1 with killed_by set marks an end by the signal itself, after the
    // handler printed the number.
    const Case cases[] = {
        {SIGINT, 2, 0, ""},
        {SIGTERM, 15, 0, ""},
        {SIGHUP, 1, 0, ""},
        {SIGQUIT, 3, 0, ""},
        // The crash handler restores the host, prints the number and lets the signal end the process.
        {SIGSEGV, -1, SIGSEGV, "11\n"},
        {SIGABRT, -1, SIGABRT, "6\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ProcessOptions options;
        options.cwd = dir.path();
        // The signal is sent 500 ms after start, while the loop ROM keeps the machine running.
        options.signal_after_ms = 500;
        options.signal_number = c.signal;
        ProcessResult r = run_process({build_path("zuv"), "-q", "-i", test_rom("loop")}, options);
        EXPECT_EQ(r.status, c.status) << "signal " << c.signal;
        EXPECT_EQ(r.signal, c.killed_by) << "signal " << c.signal;
        EXPECT_EQ(r.out, c.out) << "signal " << c.signal;
    }
}

}  // namespace
