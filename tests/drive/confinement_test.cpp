// What a program in the machine can do to the host through the drive: it stays inside
// the disk (directory changes, names from the index, links), a cut name reaches only
// the file the listing shows under it, and a save never loses the old file.
#include <functional>

#include "drive_fixture.h"

namespace {

// The disk is a directory "disk" inside the test's directory; next to it lies a file
// that no program of the machine may touch.
class ConfinementTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        ASSERT_EQ(mkdir(dir_.file("disk").c_str(), 0755), 0);
        dir_.write("victim", "precious");
        enter_disk();
    }

    void enter_disk()
    {
        ASSERT_EQ(chdir(disk().c_str()), 0);
        store_set_root();
        drive_reset();
        status();
    }

    std::string disk() const { return dir_.file("disk"); }
    std::string cwd() const
    {
        char buffer[4096];
        return getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    // A host text as the machine sends it: host letters as its unshifted and shifted ones.
    static Bytes machine_text(const std::string& host, const std::string& prefix = "")
    {
        Bytes b = bytes_of(prefix);
        for (char c : host) b.push_back(store_host_to_drive(uint8_t(c)));
        return b;
    }

    std::string run(const Bytes& text)
    {
        command(text);
        return status();
    }
    std::string run(const std::string& text) { return run(bytes_of(text)); }

    void expect_victim_intact()
    {
        EXPECT_EQ(dir_.read("victim"), "precious");
        EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"disk", "victim"}));
    }
};

TEST_F(ConfinementTest, DirectoryChangesStayInsideTheDisk)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("sub/deeper", 0755), 0);
    ASSERT_EQ(symlink("..", "up"), 0);                            // the test's directory
    ASSERT_EQ(symlink(dir_.path().c_str(), "outside"), 0);         // the same, absolute
    ASSERT_EQ(symlink("sub", "inner"), 0);                         // a link inside the disk
    const struct {
        Bytes command;
        const char* status;
        std::string then_in;  // the current directory afterwards
    } cases[] = {
        {bytes_of("G:.."), "62,FILE NOT FOUND,00,00", disk()},
        {bytes_of("G:/"), "62,FILE NOT FOUND,00,00", disk()},
        {bytes_of("G:UP"), "62,FILE NOT FOUND,00,00", disk()},
        {bytes_of("G:OUTSIDE"), "62,FILE NOT FOUND,00,00", disk()},
        {machine_text(dir_.path(), "G:"), "62,FILE NOT FOUND,00,00", disk()},
        {bytes_of("G:SUB/../.."), "62,FILE NOT FOUND,00,00", disk()},
        {bytes_of("G:SUB"), "00,OK,00,00", disk() + "/sub"},
        {bytes_of("G:../.."), "62,FILE NOT FOUND,00,00", disk() + "/sub"},
        {bytes_of("G:DEEPER"), "00,OK,00,00", disk() + "/sub/deeper"},
        {bytes_of("G:../.."), "00,OK,00,00", disk()},
        {bytes_of("G:INNER"), "00,OK,00,00", disk() + "/sub"},
        {bytes_of("G:."), "00,OK,00,00", disk() + "/sub"},
        {machine_text(disk(), "G:"), "00,OK,00,00", disk()},
        {machine_text(disk() + "/sub/deeper", "G:"), "00,OK,00,00", disk() + "/sub/deeper"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text_of(c.command));
        EXPECT_EQ(run(c.command), c.status);
        EXPECT_EQ(cwd(), c.then_in);
    }
    // Left there, the disk cannot be scratched out of its root either.
    EXPECT_EQ(run("S:*"), "01,FILES SCRATCHED,00,00");
    expect_victim_intact();
}

TEST_F(ConfinementTest, IndexNamesAreFilesOfTheDiskOnly)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir_.write("disk/sub/x", "in a subdirectory");
    dir_.write("disk/ok", "fine");
    dir_.write(std::string("disk/") + DRIVE_INDEX_FILE, "../victim prg \"V1\"\n" + dir_.file("victim") +
                                             " prg \"V2\"\n"
                                             "sub/x prg \"V3\"\n"
                                             ". prg \"V4\"\n"
                                             ".. prg \"V5\"\n"
                                             "ok prg \"OK\"\n");
    drive_reset();
    status();
    ASSERT_EQ(Directory.count, 1);
    EXPECT_STREQ(Directory.entries[0].name, "OK");
    for (const char* name : {"V1", "V2", "V3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(name), Bytes{13});
        EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
    }
    EXPECT_EQ(run("S:*"), "01,FILES SCRATCHED,01,00");
    EXPECT_EQ(run("R:V9=V1"), "62,FILE NOT FOUND,00,00");
    // A save under such a name is a new file of the disk.
    save("@V1", bytes_of("new"));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(load("V1"), bytes_of("new"));
    expect_victim_intact();
    EXPECT_EQ(dir_.read("disk/sub/x"), "in a subdirectory");
}

TEST_F(ConfinementTest, WritesReplaceALinkInsteadOfItsTarget)
{
    ASSERT_EQ(symlink(dir_.file("victim").c_str(), "link"), 0);
    dir_.write("disk/src", "source");
    drive_reset();
    status();
    // Reading through the link still works.
    EXPECT_EQ(load("LINK"), bytes_of("precious"));
    const struct {
        const char* what;
        std::function<void()> write;
        std::string expected;
    } cases[] = {
        {"save", [&] { save("@LINK", bytes_of("saved")); }, "saved"},
        {"append",
         [&] {
             open_file(2, "LINK,P,A");
             write_channel(2, bytes_of("+more"));
             close_file(2);
         },
         "precious+more"},
        {"copy", [&] { command("C:@LINK=SRC"); }, "source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink("link");
        ASSERT_EQ(symlink(dir_.file("victim").c_str(), "link"), 0);
        drive_reset();
        status();
        c.write();
        EXPECT_EQ(status(), "00,OK,00,00");
        struct stat st;
        ASSERT_EQ(lstat("link", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(dir_.read("disk/link"), c.expected);
        expect_victim_intact();
    }
    // A header file reached through a link is renamed in a copy of its own.
    dir_.write("victim", header_file("GAME", "payload"));
    ASSERT_EQ(symlink(dir_.file("victim").c_str(), "game.p00"), 0);
    drive_reset();
    status();
    EXPECT_EQ(run("R:NEWNAME=GAME"), "00,OK,00,00");
    EXPECT_EQ(load("NEWNAME"), bytes_of("payload"));
    EXPECT_EQ(dir_.read("victim"), header_file("GAME", "payload"));
}

// Host files "abcdefghijklmnop" (16 characters) and "abcdefghijklmnopqr" (18), both
// listed as ABCDEFGHIJKLMNOP.
TEST_F(ConfinementTest, ACutNameReachesOnlyWhatTheListingShowsUnderIt)
{
    const std::string shorter = "abcdefghijklmnop", longer = "abcdefghijklmnopqr";
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string command;
        const char* status;
        std::vector<std::string> left;
        std::string has_long_data;  // a file left that holds the long file's data
    } cases[] = {
        {"scratch the long one", {longer, "other"}, "S:ABCDEFGHIJKLMNOPQR", "01,FILES SCRATCHED,01,00", {"other"}, ""},
        {"scratch both listed", {shorter, longer, "other"}, "S:ABCDEFGHIJKLMNOPQR", "01,FILES SCRATCHED,02,00",
         {"other"}, ""},
        {"scratch a longer name with the listed 16 first", {longer, "other"}, "S:ABCDEFGHIJKLMNOPXYZ",
         "01,FILES SCRATCHED,01,00", {"other"}, ""},
        {"rename", {longer, "other"}, "R:NEW=ABCDEFGHIJKLMNOPQR", "00,OK,00,00", {"new", "other"}, "new"},
        {"rename onto the cut name", {"other"}, "R:ABCDEFGHIJKLMNOPQR=OTHER", "00,OK,00,00", {shorter}, ""},
        {"copy", {longer}, "C:COPY=ABCDEFGHIJKLMNOP", "00,OK,00,00", {longer, "copy"}, "copy"},
        {"copy onto the cut name", {longer, "other"}, "C:ABCDEFGHIJKLMNOPXY=OTHER", "63,FILE EXISTS,00,00",
         {longer, "other"}, longer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : names_in(disk())) unlink(f.c_str());
        for (const std::string& f : c.files) dir_.write("disk/" + f, "data of " + f);
        drive_reset();
        status();
        EXPECT_EQ(run(c.command), c.status);
        EXPECT_EQ(names_in(disk()), c.left);
        if (!c.has_long_data.empty()) {
            EXPECT_EQ(dir_.read("disk/" + c.has_long_data), "data of " + longer);
        }
    }

    // Loading and saving under a longer name reach the long file only.
    for (const std::string& f : names_in(disk())) unlink(f.c_str());
    dir_.write("disk/" + longer, "data of the long one");
    drive_reset();
    status();
    EXPECT_EQ(load("ABCDEFGHIJKLMNOPQRSTUV"), bytes_of("data of the long one"));
    open_file(1, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    close_file(1);
    save("@ABCDEFGHIJKLMNOPQRST", bytes_of("replaced"));
    EXPECT_EQ(status(), "00,OK,00,00");
    EXPECT_EQ(names_in(disk()), std::vector<std::string>{longer});
    EXPECT_EQ(dir_.read("disk/" + longer), "replaced");
}

TEST_F(ConfinementTest, WhatASaveCreatesLoadsBackUnderItsListedName)
{
    const std::string typed = "THIRTYSIXCHARACTERSOFANAMEFORTHEFILE";
    ASSERT_EQ(typed.size(), 36u);
    save(typed, bytes_of("content"));
    EXPECT_EQ(status(), "00,OK,00,00");
    Bytes listing = load("$");
    ASSERT_EQ(listing.size(), 96u);
    std::string line = text_of(Bytes(listing.begin() + 32, listing.begin() + 64));
    size_t open = line.find('"');
    std::string listed = line.substr(open + 1, line.find('"', open + 1) - open - 1);
    EXPECT_EQ(listed, typed.substr(0, DRIVE_NAME_MAX));
    EXPECT_EQ(load(listed), bytes_of("content"));
    EXPECT_EQ(load(typed), bytes_of("content"));
}

TEST_F(ConfinementTest, AFailedSaveInIndexedModeLeavesNoFileAndNoEntry)
{
    dir_.write("disk/h1", "one");
    dir_.write(std::string("disk/") + DRIVE_INDEX_FILE, "h1 prg \"ONE\"\n");
    drive_reset();
    status();
    {
        FileSizeLimit limit(100);
        save("NEW", pattern_bytes(300));
        EXPECT_EQ(status(), "28,WRITE ERROR,00,00");
        save("@ONE", pattern_bytes(300));
        EXPECT_EQ(status(), "28,WRITE ERROR,00,00");
    }
    EXPECT_EQ(names_in(disk()), (std::vector<std::string>{DRIVE_INDEX_FILE, "h1"}));
    EXPECT_EQ(dir_.read("disk/h1"), "one");
    ASSERT_EQ(Directory.count, 1);
    // A save while another runs takes the next generated name, and both end up listed.
    open_file(2, "FIRST,P,W");
    write_channel(2, bytes_of("first"));
    save("SECOND", bytes_of("second"));
    close_file(2);
    EXPECT_EQ(load("FIRST"), bytes_of("first"));
    EXPECT_EQ(load("SECOND"), bytes_of("second"));
    EXPECT_EQ(Directory.count, 3);
}

}  // namespace
