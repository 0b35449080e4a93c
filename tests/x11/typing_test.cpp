// The library text typed into the real xzuv: a 6502 program logs the key changes it
// sees and ends with PASS only for the changes the text "aa~B" must give.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

#include "x11_harness.h"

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
