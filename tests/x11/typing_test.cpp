// The library text typed into the real programs. A 6502 program logs the key changes
// it sees; another imitates a slow keyboard reader without debouncing, which must
// receive the text exactly, in xzuv and zuv, paced and unpaced; and keys typed through
// the X server while xzuv cannot poll reach that reader one by one afterwards.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/keysym.h>
#include <sys/stat.h>

#include <csignal>

#include "x11_harness.h"

namespace {

TEST(X11Typing, LibraryTextIsTypedIntoTheMatrix)
{
    struct Case {
        const char* text;
        const char* directory;  // the entry's directory, made when `exists`
        bool exists;
        bool passes;
        const char* out;
    };
    const Case cases[] = {
        {"aa~B", "my dir", true, true, ""},
        {"aa~B", "no such dir", false, true, "Can't chdir to 'no such dir'\n"},
        // The program tells the texts apart: without SHIFT the log differs.
        {"aa~b", ".", true, false, ""},
    };
    Xvfb server;
    for (const Case& c : cases) {
        TempDir dir;
        if (c.exists) mkdir(dir.file(c.directory).c_str(), 0755);
        auto xzuv = start_xzuv(dir, server.display_name(), test_rom("x11_typing"), {}, c.text, c.directory);
        ASSERT_TRUE(xzuv->wait(30)) << c.text;
        if (c.passes) {
            EXPECT_TRUE(rom_passed(xzuv->status(), xzuv->signal(), xzuv->out())) << c.text << " " << xzuv->out() << xzuv->err();
            EXPECT_EQ(xzuv->out(), c.out) << c.text;
        } else {
            EXPECT_FALSE(rom_passed(xzuv->status(), xzuv->signal(), xzuv->out())) << c.text;
            EXPECT_NE(xzuv->out().find("Illegal instruction at $"), std::string::npos) << c.text << xzuv->out();
        }
    }
}

// Every kind of character: letters, capitals, digits, shifted digits right after their
// own digit, quotes, commas, doubled characters, punctuation, RETURN in the middle and
// at the end.
const std::string ReaderText = "load\"x2\"2,8~Run Aa 10*(3+4)-5/6=7;8:9<>?@[]^!#$%&'q~";

// The autoload file of the reader: at $C000 the text's length, then the text. Byte by
// byte: GCC 12 at -O3 misreads a range insert into a short vector as an overflow.
std::vector<uint8_t> expected_text_file(const std::string& text)
{
    std::vector<uint8_t> file = {0x00, 0xC0, uint8_t(text.size())};
    for (char c : text) file.push_back(uint8_t(c));
    return file;
}

// The directory of a run of the reader: the library entry "reader" typing `text`, and
// the text the program expects, loaded with the autoload file.
void reader_files(const TempDir& dir, const std::string& text)
{
    dir.write("lib.zuv", "reader\t.\t" + text + "\n");
    dir.write("autoload.zuv", expected_text_file(text));
}

// The reader stops in the monitor when the text differs: then the dump shows what
// arrived.
::testing::AssertionResult received_exactly(const ProcessResult& r)
{
    if (r.status == 0 && r.out.find("Illegal emulator trap") == std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << r.status << ", signal " << r.signal
                                         << "; what arrived from $C100:\n"
                                         << r.out << r.err;
}

TEST(LibraryTyping, SlowReaderReceivesTheTextExactly)
{
    struct Case {
        const char* program;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"zuv", {"-v", "100"}},
        {"zuv", {}},
        {"xzuv", {"-v", "100"}},
        {"xzuv", {}},
    };
    Xvfb server;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.options.empty() ? " unpaced" : " -v 100"));
        TempDir dir;
        reader_files(dir, ReaderText);
        std::vector<std::string> argv = {build_path(c.program), "-q", "-i", test_rom("typing_reader")};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back("reader");
        ProcessOptions options;
        options.cwd = dir.path();
        // zuv on the headless console, xzuv on the test's X server.
        options.env = {"ZUVCONSOLE=headless", "DISPLAY=" + server.display_name()};
        options.input = "m c100 c140\nX\n";
        options.timeout_seconds = 90;  // a hang guard: the reader gives up after 10 s
        EXPECT_TRUE(received_exactly(run_process(argv, options)));
    }
}

// A program with a keyboard routine of its own that keeps the Kernel's keyboard buffer
// runs a slow command after each RETURN (a delay loop, a long listing): the typing
// waits while the buffer is full, and the whole text arrives.
TEST(LibraryTyping, TextAfterSlowCommandsArrivesWhole)
{
    TempDir dir;
    reader_files(dir, "a~0123456789abcdefghij~klmnopqrstuvwxyz 0123456789~");
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = {"ZUVCONSOLE=headless"};
    options.input = "m c100 c140\nX\n";
    options.timeout_seconds = 90;  // a hang guard: the program gives up after 10 s without a key
    EXPECT_TRUE(received_exactly(
        run_process({build_path("zuv"), "-q", "-i", test_rom("typing_buffer"), "reader"}, options)));
}

// Keys typed while xzuv stands still arrive all at once when it goes on: each press and
// each release still holds for a frame of its own, so the reader sees every key.
TEST(X11Typing, KeysTypedWhileTheProgramStandsStillArriveOneByOne)
{
    Xvfb server;
    TempDir dir;
    const std::string text = "aab2\"~";
    // No library text (the entry types a character that has no key): the keys come
    // through the server.
    dir.write("autoload.zuv", expected_text_file(text));
    // Paced, so that the reader, which gives up after ten seconds without a key, waits
    // for the test's keys.
    auto xzuv = start_xzuv(dir, server.display_name(), test_rom("typing_reader"), {"-v", "100"}, "_");
    XClient client(server.display_name());
    Window window = client.find_emulator_window();
    ASSERT_NE(window, 0u) << xzuv->err();
    client.focus(window);
    // The border turns green once the reader scans.
    ASSERT_TRUE(client.wait_for_colour(window, 164, 250, 5, 20)) << xzuv->err();
    kill(xzuv->pid(), SIGSTOP);
    for (KeySym k : {XK_a, XK_a, XK_b, XK_2}) {
        client.key(k, true);
        client.key(k, false);
    }
    client.key(XK_Shift_L, true);
    client.key(XK_2, true);
    client.key(XK_2, false);
    client.key(XK_Shift_L, false);
    client.key(XK_Return, true);
    client.key(XK_Return, false);
    sleep_seconds(0.3);
    kill(xzuv->pid(), SIGCONT);
    ASSERT_TRUE(xzuv->wait(30));
    EXPECT_EQ(xzuv->status(), 0) << xzuv->out() << xzuv->err();
    EXPECT_EQ(xzuv->out().find("Illegal emulator trap"), std::string::npos) << xzuv->out();
}

}  // namespace
