// The free firmware in the real xzuv on a real X server (Xvfb at depth 8): keys typed
// through XTest, the screen read back from the window through the Character ROM, the
// drive serving the test's directory; the demo started by its library entry, its
// picture and its sound; and the run command as a new user would give it.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names: its headers come after.
#include <X11/keysym.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "firmware_machine.h"
#include "picture.h"
#include "x11_harness.h"

namespace {

// The keys of a character on a PC keyboard as the X11 front end maps them: its keysym
// and whether SHIFT goes with it.
struct PcKey {
    KeySym sym;
    bool shift;
};

PcKey pc_key(char c)
{
    if (c >= 'a' && c <= 'z') return {KeySym(XK_a + (c - 'a')), false};
    if (c >= '0' && c <= '9') return {KeySym(XK_0 + (c - '0')), false};
    switch (c) {
    case '"': return {XK_2, true};
    case '$': return {XK_4, true};
    case ',': return {XK_comma, false};
    case '.': return {XK_period, false};
    case ' ': return {XK_space, false};
    case ':': return {XK_semicolon, false};  // the machine's colon key
    case '@': return {XK_bracketleft, false};
    case '=': return {XK_backslash, false};  // the machine's = key
    case '\n': return {XK_Return, false};
    default: throw std::runtime_error(std::string("no key for ") + c);
    }
}

// xzuv on the free firmware at the real machine's speed, its window focused.
class Machine {
public:
    // The files are on the disk (the test's directory) before the machine starts.
    explicit Machine(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files = {})
        : client_(server_.display_name())
    {
        for (const auto& [name, bytes] : files) dir_.write(name, bytes);
        xzuv_ = start_xzuv(dir_, server_.display_name(), build_path("romimage.zuv"), {"-v", "100"});
        window_ = client_.find_emulator_window();
        if (window_) client_.focus(window_);
        chars_ = character_rom_of(build_path("romimage.zuv"));
    }
    const TempDir& dir() const { return dir_; }
    XClient& client() { return client_; }

    Picture picture()
    {
        int width, height;
        std::vector<int> colours = client_.capture(window_, width, height);
        return picture_from_colours(colours, width, height);
    }
    std::string screen() { return picture_text(picture(), chars_, 0x000000); }

    // Waits until the screen's text (rows joined with newlines) passes `check`.
    bool wait_for_screen(const std::function<bool(const std::string&)>& check, double seconds = 15)
    {
        return client_.wait_for_picture(
            window_,
            [&](const std::vector<int>& colours, int width, int height) {
                return check(picture_text(picture_from_colours(colours, width, height), chars_, 0x000000));
            },
            seconds);
    }
    // Waits until a row of the screen reads exactly `row`.
    bool wait_for_row(const std::string& row, double seconds = 15)
    {
        return wait_for_screen(
            [&](const std::string& text) { return ("\n" + text).find("\n" + row + "\n") != std::string::npos; },
            seconds);
    }

    // The window came up and shows the prompt.
    testing::AssertionResult at_prompt()
    {
        if (!window_) return testing::AssertionFailure() << "no window: " << xzuv_->err();
        if (!wait_for_row("READY.")) return testing::AssertionFailure() << "no prompt:\n" << screen();
        return testing::AssertionSuccess();
    }

    void type(const std::string& text)
    {
        for (char c : text) {
            PcKey k = pc_key(c);
            if (k.shift) client_.key(XK_Shift_L, true);
            client_.tap(k.sym);
            if (k.shift) client_.key(XK_Shift_L, false);
        }
    }

private:
    Xvfb server_;
    TempDir dir_;
    XClient client_;
    std::unique_ptr<Child> xzuv_;
    Window window_ = 0;
    std::vector<uint8_t> chars_;
};

}  // namespace

TEST(FirmwareX11, BootsToThePromptAndRunsTypedCommands)
{
    Machine m;
    ASSERT_TRUE(m.at_prompt());
    EXPECT_NE(m.screen().find("FREE FIRMWARE"), std::string::npos);
    m.type("help\n");
    ASSERT_TRUE(m.wait_for_row("NUMBERS: DECIMAL, OR HEX AS $C000")) << m.screen();
    EXPECT_NE(m.screen().find("\nHELP\n"), std::string::npos) << m.screen();
}

TEST(FirmwareX11, DriveDirectoryStatusAndRoundTrip)
{
    Machine m({{"original", data_file(0x0801, 600)}});
    ASSERT_TRUE(m.at_prompt());

    // The directory of the test's directory, loaded and listed.
    m.type("load\"$\",8\nlist\n");
    ASSERT_TRUE(m.wait_for_row("3    \"ORIGINAL\"        :PRG")) << m.screen();
    EXPECT_NE(m.screen().find("\"LIB.ZUV\""), std::string::npos) << m.screen();

    // Opening the listing left the drive's status at 00.
    m.type("@\n");
    ASSERT_TRUE(m.wait_for_row("00,OK,00,00")) << m.screen();

    // Saved and loaded back byte for byte.
    m.type("load\"original\",8\nsave\"copy\",8\n");
    ASSERT_TRUE(wait_for_file_size(m.dir().file("copy"), 602, 20)) << m.screen();
    ASSERT_TRUE(m.wait_for_row("SAVING COPY")) << m.screen();
    sleep_seconds(0.5);
    EXPECT_EQ(file_bytes(m.dir().file("copy")), data_file(0x0801, 600));
    m.type("new\nload\"copy\",8\nsave\"again\",8\n");
    ASSERT_TRUE(wait_for_file_size(m.dir().file("again"), 602, 20)) << m.screen();
    sleep_seconds(0.5);
    EXPECT_EQ(file_bytes(m.dir().file("again")), data_file(0x0801, 600));
}

TEST(FirmwareX11, MachineCodeProgramPrintsAndReadsKeys)
{
    Machine m({{"echo", test_program("echo")}});
    ASSERT_TRUE(m.at_prompt());
    m.type("load\"echo\",8\nrun\n");
    ASSERT_TRUE(m.wait_for_row("KEYS:")) << m.screen();
    m.type("zx");
    ASSERT_TRUE(m.wait_for_row("KEYS:[Z][X]")) << m.screen();
    m.type("\n");
    ASSERT_TRUE(m.wait_for_row("BYE")) << m.screen();
}

TEST(FirmwareX11, DriveCommandAndItsStatus)
{
    Machine m({{"old", data_file(0x0801, 10)}});
    ASSERT_TRUE(m.at_prompt());
    m.type("@\n");
    // After the drive's reset its status is the identification (code 73).
    ASSERT_TRUE(m.wait_for_screen([](const std::string& text) { return text.find("\n73,") != std::string::npos; }))
        << m.screen();
    m.type("@r:new=old\n");
    ASSERT_TRUE(m.wait_for_row("00,OK,00,00")) << m.screen();
    struct stat st;
    EXPECT_EQ(stat(m.dir().file("new").c_str(), &st), 0);
    EXPECT_NE(stat(m.dir().file("old").c_str(), &st), 0);
}

TEST(FirmwareX11, RestoreKeyLeavesARunningProgram)
{
    Machine m({{"demo", file_bytes(std::string(DEMO_DISK) + "/demo")}});
    ASSERT_TRUE(m.at_prompt());
    m.type("load\"demo\",8\nrun\n");
    ASSERT_TRUE(m.wait_for_row("  RASTER BARS * SPRITES * THREE VOICES")) << m.screen();
    m.client().tap(XK_End);  // RESTORE
    ASSERT_TRUE(m.wait_for_row("READY.")) << m.screen();
    EXPECT_EQ(m.screen().find("RASTER BARS"), std::string::npos) << m.screen();
}
