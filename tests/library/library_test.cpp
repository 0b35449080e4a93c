// The program library "lib.zuv" and the autoload file: lookups in process, the listing
// and the start-up errors through the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/library.h"
#include "app/settings.h"
#include "core/memory.h"
#include "test_support.h"

namespace {

// Runs the lookups in a directory of their own, as start-up does after its chdir.
class Library : public ::testing::Test {
protected:
    // Each test runs inside its own temporary directory, so lib.zuv and autoload.zuv are looked up
    // there. Options and AutotypeText start cleared because the lookups write their results into
    // them.
    void SetUp() override
    {
        // getcwd with a null buffer and size 0 allocates the path, a glibc extension. The path is
        // freed in TearDown after changing back.
        previous_ = getcwd(nullptr, 0);
        // A failed chdir ends SetUp and the test body is skipped, so no lookup reads a lib.zuv
        // from the starting directory.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        Options = StartupOptions{};
        AutotypeText = nullptr;
    }
    void TearDown() override
    {
        // Null when getcwd failed; then there is nothing to go back to or free.
        if (previous_) {
            EXPECT_EQ(chdir(previous_), 0);
            free(previous_);
        }
        // Cleared again so no pointer into this test's data stays in the globals.
        Options = StartupOptions{};
        AutotypeText = nullptr;
    }
    TempDir dir;

private:
    char* previous_ = nullptr;
};

TEST_F(Library, Lookups)
{
    // 255 'x's: lines and fields longer than this must still be read whole.
    std::string long_line(255, 'x');
    // The long line's identifier comes to 260 characters and the long entry's text to 510.
    dir.write("lib.zuv",
              "# games of the club\n"
              "game1 dir1\tload\"game1\",8~\n"  // blank after the identifier, tab before the text
              " \t spaced\tmy games dir\trun~\n"  // leading delimiters; blanks inside the directory
              "two\tonly\n"                      // two fields: not an entry
              "four\ta\tb\tc\n"                  // four fields: not an entry
              "#hidden\td\tt\n"                  // comment
              "dup\tfirst\tA\n"
              "dup\tsecond\tB\n"
              "Mixed\tm\tM\n"
              "noend\tn\tN" +
                  std::string("\n") + long_line + "piece\tp\tP\n" +  // read whole
                  "long\tl\t" + long_line + long_line + "\n");
    // Kept as strings so the c_str pointers in the case table stay valid while the cases run.
    const std::string long_id = long_line + "piece", long_text = long_line + long_line;
    struct Case {
        const char* identifier;
        bool found;
        const char* directory;
        const char* text;
    };
    // Matches are whole identifiers without regard to case (GAME1, mixed), and the first of
    // duplicate entries wins. Lines of two or four fields and comment lines give nothing, and
    // piece is only the tail of the long identifier, so it is not found.
    const Case cases[] = {
        {"game1", true, "dir1", "load\"game1\",8~"},
        {"GAME1", true, "dir1", "load\"game1\",8~"},
        {"game", false, nullptr, nullptr},
        {"game11", false, nullptr, nullptr},
        {"spaced", true, "my games dir", "run~"},
        {"two", false, nullptr, nullptr},
        {"four", false, nullptr, nullptr},
        {"#hidden", false, nullptr, nullptr},
        {"hidden", false, nullptr, nullptr},
        {"dup", true, "first", "A"},
        {"mixed", true, "m", "M"},
        {"noend", true, "n", "N"},
        {"piece", false, nullptr, nullptr},
        {long_id.c_str(), true, "p", "P"},
        {"long", true, "l", long_text.c_str()},
    };
    for (const Case& c : cases) {
        // Reset before each lookup so a miss can be shown to leave both untouched.
        Options.dir = nullptr;
        AutotypeText = nullptr;
        EXPECT_EQ(library_find(c.identifier), c.found) << c.identifier;
        if (!c.found) {
            EXPECT_EQ(Options.dir, nullptr) << c.identifier;
            EXPECT_EQ(AutotypeText, nullptr) << c.identifier;
            continue;
        }
        // ASSERT stops the test here rather than passing a null pointer to EXPECT_STREQ.
        ASSERT_NE(Options.dir, nullptr) << c.identifier;
        ASSERT_NE(AutotypeText, nullptr) << c.identifier;
        EXPECT_STREQ(Options.dir, c.directory) << c.identifier;
        EXPECT_STREQ(AutotypeText, c.text) << c.identifier;
    }
}

TEST_F(Library, OptionNamesTheLibrary)
{
    dir.write("other.zuv", "x\tdx\ttx\n");
    // Options.library replaces lib.zuv as the file searched.
    Options.library = "other.zuv";
    EXPECT_TRUE(library_find("x"));
    EXPECT_STREQ(Options.dir, "dx");
}

// Builds an autoload image: the load address low byte first, then count bytes counting up from
// 0x80. For example, 0x0801 with 2 bytes gives 01 08 80 81.
std::vector<uint8_t> autoload_file(uint16_t address, size_t count)
{
    std::vector<uint8_t> bytes = {uint8_t(address), uint8_t(address >> 8)};
    for (size_t i = 0; i < count; i++) bytes.push_back(uint8_t(0x80 + i));
    return bytes;
}

TEST_F(Library, AutoloadFiles)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        uint32_t first, last;  // the bytes that must be loaded; first > last: none
    };
    // 0x0801 plus 100 bytes ends at 0x0864. From 0xFFF0 only 16 bytes fit, and the rest must not
    // wrap round to 0x0000. Files of two bytes or fewer load nothing.
    const Case cases[] = {
        {"$0801 with 100 bytes", autoload_file(0x0801, 100), 0x0801, 0x0864},
        {"$FFF0 with 100 bytes stops at $FFFF", autoload_file(0xFFF0, 100), 0xFFF0, 0xFFFF},
        {"load address only", autoload_file(0xC000, 0), 1, 0},
        {"one byte", {0x01}, 1, 0},
        {"empty", {}, 1, 0},
    };
    for (const Case& c : cases) {
        // 0x55 marks every byte the load must leave alone.
        memset(Ram, 0x55, 0x10000);
        dir.write("autoload.zuv", c.content);
        autoload_load();
        for (uint32_t a = 0; a < 0x10000; a++) {
            bool loaded = a >= c.first && a <= c.last;
            uint8_t want = loaded ? uint8_t(0x80 + (a - c.first)) : 0x55;
            // Only the first wrong address of each case is reported, instead of up to 65536 of
            // them.
            if (Ram[a] != want) {
                ADD_FAILURE() << c.what << ": $" << std::hex << a << " holds $" << int(Ram[a]);
                break;
            }
        }
    }
}

TEST_F(Library, AutoloadFallsBackToTheSetting)
{
    TempDir elsewhere;
    // The file sits outside the working directory, so it can only be found through
    // Options.autoload.
    elsewhere.write("mine.bin", autoload_file(0x2000, 3));
    std::string path = elsewhere.file("mine.bin");
    // path must outlive the loads because Options.autoload holds its c_str pointer.
    Options.autoload = path.c_str();
    memset(Ram, 0, 0x10000);
    autoload_load();
    EXPECT_EQ(Ram[0x2000], 0x80);
    EXPECT_EQ(Ram[0x2002], 0x82);

    // The file in the current directory comes first.
    dir.write("autoload.zuv", autoload_file(0x3000, 1));
    memset(Ram, 0, 0x10000);
    autoload_load();
    EXPECT_EQ(Ram[0x3000], 0x80);
    EXPECT_EQ(Ram[0x2000], 0x00);

    // Neither there: nothing, and no message.
    unlink(dir.file("autoload.zuv").c_str());
    Options.autoload = "missing.bin";
    memset(Ram, 0, 0x10000);
    // A missing fallback file must load nothing and print nothing; stdout is captured to check the
    // second part.
    testing::internal::CaptureStdout();
    autoload_load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Ram[0x2000], 0x00);
}

// The real program, for what ends the process.
ProcessResult run_xzuv(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& env = {})
{
    // The built program starts in the test's directory, so its lib.zuv is the one read. DISPLAY is
    // set empty after the caller's entries, and the run is allowed 30 seconds.
    std::vector<std::string> argv = {build_path("xzuv")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = env;
    options.env.push_back("DISPLAY=");
    options.timeout_seconds = 30;
    return run_process(argv, options);
}

// Each identifier fills 14 columns and a space follows it, 15 per column. COLUMNS=80 fits five, 40
// fits two, and an empty, zero or unreadable COLUMNS gives five. The comment line and the
// two-field line are not listed.
TEST(LibraryProgram, ListPrintsFiveIdentifiersPerLineOrAsColumnsAllows)
{
    TempDir dir;
    dir.write("lib.zuv",
              "alpha\ta\tA\nbeta\tb\tB\n# note\tx\ty\ngamma\tg\tG\ndelta\td\tD\nbad\tline\n"
              "epsilon\te\tE\nzeta\tz\tZ\n");
    // id must be at most 14 characters, or the size_t subtraction wraps.
    auto padded = [](const std::string& id) { return id + std::string(14 - id.size(), ' '); };
    const std::string wide = padded("alpha") + " " + padded("beta") + " " + padded("gamma") + " " +
                             padded("delta") + " " + padded("epsilon") + "\n" + padded("zeta") + " \n";
    const std::string narrow = padded("alpha") + " " + padded("beta") + "\n" + padded("gamma") + " " +
                               padded("delta") + "\n" + padded("epsilon") + " " + padded("zeta") + "\n";
    struct Case {
        const char* identifier;
        std::vector<std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {"LIST", {"COLUMNS="}, wide},
        {"list", {"COLUMNS=80"}, wide},
        {"List", {"COLUMNS=40"}, narrow},
        {"LIST", {"COLUMNS=0"}, wide},
        {"LIST", {"COLUMNS=junk"}, wide},
    };
    for (const Case& c : cases) {
        ProcessResult result = run_xzuv(dir, {c.identifier}, c.env);
        EXPECT_EQ(result.status, 0) << c.identifier << " " << c.env[0] << result.err;
        EXPECT_EQ(result.out, c.out) << c.identifier << " " << c.env[0];
        EXPECT_EQ(result.err, "") << c.identifier << " " << c.env[0];
    }
}

TEST(LibraryProgram, StartErrors)
{
    TempDir dir;
    // A line longer than 255 characters whose end looks like an entry of its own: it is
    // one line of five tokens, no entry at all.
    std::string lead = "game\t.\t";
    // lead is 7 characters, so 248 'x's bring the line to 255 before evil starts on the same line.
    // Neither game nor evil may be taken as an entry.
    dir.write("lib.zuv", "known\t.\tx\n" + lead + std::string(255 - lead.size(), 'x') + "evil\t/\tS:*~\n");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> env;
        std::string err;
    };
    // Every error exits with status 1, writes its message to stderr and nothing to stdout. A
    // library named by -l or ZUVLIB must exist, even for list.
    const Case cases[] = {
        {{"unknown"}, {}, "xzuv: cannot locate 'unknown'\n"},
        {{"evil"}, {}, "xzuv: cannot locate 'evil'\n"},
        {{"game"}, {}, "xzuv: cannot locate 'game'\n"},
        {{"-l", "nolib.zuv", "known"}, {}, "xzuv: library 'nolib.zuv' not present.\n"},
        {{"known"}, {"ZUVLIB=gone.zuv"}, "xzuv: library 'gone.zuv' not present.\n"},
        {{"-l", "nolib.zuv", "list"}, {}, "xzuv: library 'nolib.zuv' not present.\n"},
        // Without an identifier the program's own name is looked up.
        {{}, {}, "xzuv: cannot locate 'xzuv'\n"},
    };
    for (const Case& c : cases) {
        ProcessResult result = run_xzuv(dir, c.arguments, c.env);
        EXPECT_EQ(result.status, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "") << c.err;
    }
}

}  // namespace
