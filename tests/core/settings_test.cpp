#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "test_support.h"

namespace {

// lookup_setting against a defaults file of the test's own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = DefaultsFile;
        defaults_ = dir_.file("zuv");
        DefaultsFile = defaults_.c_str();
        for (const char* name : {"ZUVLIB", "ZUVDIR", "ZUVIMAGE", "ZUVTESTX", "ZUVEXACT"}) unsetenv(name);
    }
    void TearDown() override
    {
        DefaultsFile = saved_;
        for (const char* name : {"ZUVLIB", "ZUVDIR", "ZUVIMAGE", "ZUVTESTX", "ZUVEXACT"}) unsetenv(name);
    }
    void defaults(const std::string& text) { dir_.write("zuv", text); }
    std::string lookup(const char* name, const char* explicit_value, const char* fallback)
    {
        const char* v = lookup_setting(name, explicit_value, fallback);
        return v ? v : "<none>";
    }

    TempDir dir_;
    std::string defaults_;
    const char* saved_ = nullptr;
};

TEST_F(Settings, ThreeLevelsThenFallback)
{
    defaults("ZUVLIB=fromfile\nZUVDIR=/x\n");
    EXPECT_EQ(lookup("ZUVLIB", nullptr, "fb"), "fromfile");
    setenv("ZUVLIB", "fromenv", 1);
    EXPECT_EQ(lookup("ZUVLIB", nullptr, "fb"), "fromenv");
    EXPECT_EQ(lookup("ZUVLIB", "explicit", "fb"), "explicit");
    // The environment wins even when empty.
    setenv("ZUVLIB", "", 1);
    EXPECT_EQ(lookup("ZUVLIB", nullptr, "fb"), "");
    EXPECT_EQ(lookup("ZUVIMAGE", nullptr, "fb"), "fb");
    EXPECT_EQ(lookup("ZUVIMAGE", nullptr, nullptr), "<none>");
}

TEST_F(Settings, DefaultsFileLineRules)
{
    struct Case {
        const char* file;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"ZUVLIB=lib2.zuv\n", "ZUVLIB", "lib2.zuv"},
        // Prefix comparison: the character after the name is the separator.
        {"ZUVLIBRARY=x\n", "ZUVLIB", "ARY=x"},
        // Any separator character; blanks are kept.
        {"ZUVLIB  spaced value  \n", "ZUVLIB", " spaced value  "},
        // Nothing after the separator, or nothing after the name: fallback.
        {"ZUVDIR=\n", "ZUVDIR", "fallback"},
        {"ZUVDIR\n", "ZUVDIR", "fallback"},
        {"ZUVDIR", "ZUVDIR", "fallback"},
        // The first matching line wins; a line without newline at the end works.
        {"ZUVDIR=a\nZUVDIR=b\n", "ZUVDIR", "a"},
        {"# comment\nZUVDIR=last", "ZUVDIR", "last"},
        // Case-sensitive.
        {"zuvdir=lower\n", "ZUVDIR", "fallback"},
        // A name given as empty finds nothing.
        {"=x\n", "", "fallback"},
    };
    for (const Case& c : cases) {
        defaults(c.file);
        EXPECT_EQ(lookup(c.name, nullptr, "fallback"), c.expected) << c.file;
    }
    defaults("ZUVDIR=x\n");
    EXPECT_EQ(lookup(nullptr, nullptr, "fallback"), "fallback");
}

// ZUVEXACT: 1 chooses the hardware-exact mode, no value, an empty one or 0 the standard
// one; anything else is reported and the standard mode used.
TEST_F(Settings, ExactModeIsOneOnly)
{
    struct Case {
        const char* environment;  // null: not set
        const char* file;
        bool exact;
        const char* report;
    };
    const Case cases[] = {
        {nullptr, "", false, ""},
        {nullptr, "ZUVEXACT=1\n", true, ""},
        {nullptr, "ZUVEXACT 0\n", false, ""},
        {"1", "", true, ""},
        {"0", "ZUVEXACT=1\n", false, ""},
        {"", "ZUVEXACT=1\n", false, ""},
        {"yes", "", false, "ZUVEXACT 'yes' is neither 0 nor 1, using 0\n"},
        {nullptr, "ZUVEXACT=1 \n", false, "ZUVEXACT '1 ' is neither 0 nor 1, using 0\n"},
    };
    for (const Case& c : cases) {
        defaults(c.file);
        if (c.environment)
            setenv("ZUVEXACT", c.environment, 1);
        else
            unsetenv("ZUVEXACT");
        ::testing::internal::CaptureStdout();
        bool exact = setting_exact_mode();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.report) << c.file;
        EXPECT_EQ(exact, c.exact) << (c.environment ? c.environment : "(unset)") << " " << c.file;
    }
}

TEST_F(Settings, LongLinesAreReadWhole)
{
    // A setting hidden after the first 255 characters of a longer line is no line of its
    // own; a long value is taken whole.
    std::string filler(255, 'y');
    defaults(filler + "ZUVDIR=hidden\nZUVLIB=" + std::string(4000, 'z') + "\n");
    EXPECT_EQ(lookup("ZUVDIR", nullptr, "fb"), "fb");
    EXPECT_EQ(lookup("ZUVLIB", nullptr, "fb"), std::string(4000, 'z'));
}

TEST_F(Settings, MissingOrUnreadableDefaultsFileIsNoError)
{
    EXPECT_EQ(lookup("ZUVDIR", nullptr, "fb"), "fb");  // never written
    defaults("ZUVDIR=x\n");
    if (geteuid() != 0) {
        chmod(defaults_.c_str(), 0);
        EXPECT_EQ(lookup("ZUVDIR", nullptr, "fb"), "fb");
    }
    DefaultsFile = "/nonexistent/dir/zuv";
    EXPECT_EQ(lookup("ZUVDIR", nullptr, "fb"), "fb");
}

}  // namespace
