// Commands on channel 15: scratch, rename, copy, directory change, device number,
// user commands and the refused ones, each with its status and effect on the host.
#include "drive_fixture.h"

namespace {

// Every test starts with the reset identification already read, so status() returns only what
// later commands set.
class CommandTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        status();  // past the identification text
    }

    // run sends one command over channel 15 and returns the status that command left.
    std::string run(const std::string& text)
    {
        command(text);
        return status();
    }

    // files writes each name with 'data of <name>' and the given mode, then resets so the drive
    // lists them and drains the reset status. Mode 04644 makes a file list as sequential.
    void files(std::initializer_list<std::pair<const char*, mode_t>> list)
    {
        for (auto [name, mode] : list) {
            dir_.write(name, std::string("data of ") + name);
            chmod(dir_.file(name).c_str(), mode);
        }
        drive_reset();
        status();
    }
};

// Stdout is captured because unimplemented commands print their text, with unprintable bytes as
// backslash escapes. Those four answer 65, while commands the drive does not know answer 31 and
// print nothing.
TEST_F(CommandTest, SimpleCommandsAndTheirStatus)
{
    testing::internal::CaptureStdout();
    const struct {
        Bytes command;
        const char* status;
    } cases[] = {
        {bytes_of("I"), "00,OK,00,00"},
        {bytes_of("I0"), "00,OK,00,00"},
        {bytes_of("N:DISK,ID"), "00,OK,00,00"},
        {bytes_of("V"), "00,OK,00,00"},
        {bytes_of("UI"), "00,OK,00,00"},
        {bytes_of("U9"), "00,OK,00,00"},
        {bytes_of("UP"), "00,OK,00,00"},
        {bytes_of("U1:2 0 18 0"), "65,NO BLOCK,00,00"},
        {bytes_of("UA"), "65,NO BLOCK,00,00"},
        {bytes_of("B-P 2 0"), "65,NO BLOCK,00,00"},
        {bytes_of("M-R\x01\x02"), "31,SYNTAX ERROR,00,00"},
        {bytes_of("UX"), "31,SYNTAX ERROR,00,00"},
        {bytes_of("U0>"), "31,SYNTAX ERROR,00,00"},
        {Bytes{'U', '0', '>', 31}, "31,SYNTAX ERROR,00,00"},
        {bytes_of("P\x02\x01"), "50,RECORD NOT PRESENT,00,00"},
        {bytes_of("S"), "34,SYNTAX ERROR,00,00"},
        {bytes_of("S:"), "30,SYNTAX ERROR,00,00"},
        {bytes_of("R:NEW"), "30,SYNTAX ERROR,00,00"},
        {bytes_of("G:"), "30,SYNTAX ERROR,00,00"},
        {bytes_of("GSUB"), "34,SYNTAX ERROR,00,00"},
        {bytes_of("C:NEW"), "30,SYNTAX ERROR,00,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text_of(c.command));
        command(c.command);
        EXPECT_EQ(status(), c.status);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "1541: not implemented 'U1:2 0 18 0'\n"
              "1541: not implemented 'UA'\n"
              "1541: not implemented 'B-P 2 0'\n"
              "1541: not implemented 'M-R\\01\\02'\n");
}

// UJ and 'U:' both reset the drive: open channels are closed and the status becomes the 73
// identification.
TEST_F(CommandTest, DriveResetClosesEveryChannel)
{
    open_file(2, "OPEN,S,W");
    ASSERT_TRUE(DriveChannels[2].flags & CHANNEL_OPEN);
    EXPECT_EQ(run("UJ"), std::string("73,") + DriveIdentification + ",00,00");
    EXPECT_FALSE(DriveChannels[2].flags & CHANNEL_OPEN);
    EXPECT_EQ(run("U:"), std::string("73,") + DriveIdentification + ",00,00");
}

// The count in the status is the number of files removed. 'S:*=S' removes only the two set-user-ID
// files, and 'S:C,C*' counts c once. A bad type anywhere in the list stops the whole command
// before anything is removed.
TEST_F(CommandTest, ScratchByPatternAndType)
{
    files({{"a", 0644}, {"b", 0644}, {"c", 0644}, {"seq1", 04644}, {"seq2", 04644}, {"prog", 0644}});
    EXPECT_EQ(run("S:A,B"), "01,FILES SCRATCHED,02,00");
    EXPECT_FALSE(exists("a"));
    EXPECT_FALSE(exists("b"));
    EXPECT_TRUE(exists("c"));
    EXPECT_EQ(run("S:*=S"), "01,FILES SCRATCHED,02,00");
    EXPECT_FALSE(exists("seq1"));
    EXPECT_TRUE(exists("prog"));
    EXPECT_EQ(run("S:X=Q"), "34,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("S0:NOTHING"), "01,FILES SCRATCHED,00,00");
    // An entry matched by two patterns is one file.
    EXPECT_EQ(run("S:C,C*"), "01,FILES SCRATCHED,01,00");
    // A bad pattern anywhere stops the command before anything is removed.
    EXPECT_EQ(run("S:PROG,X=Q"), "34,SYNTAX ERROR,00,00");
    EXPECT_TRUE(exists("prog"));
    // A blank after '=' (bit 5 cleared it becomes 0) is no type letter either: nothing goes.
    EXPECT_EQ(run("S:*= "), "34,SYNTAX ERROR,00,00");
    EXPECT_TRUE(exists("prog"));
    EXPECT_EQ(run("S:PROG=P"), "01,FILES SCRATCHED,01,00");
    EXPECT_FALSE(exists("prog"));
}

// Only plain files are removed and counted; the subdirectory and its contents stay.
TEST_F(CommandTest, ScratchEverythingCountsOnlyFilesRemovedAndLeavesDirectories)
{
    files({{"one", 0644}, {"two", 04644}});
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir_.write("sub/inner", "x");
    drive_reset();
    status();
    EXPECT_EQ(run("S:*"), "01,FILES SCRATCHED,02,00");
    EXPECT_FALSE(exists("one"));
    EXPECT_FALSE(exists("two"));
    EXPECT_TRUE(exists("sub/inner"));
}

// The new name is checked for an existing file, wildcards and path parts before the old file
// moves. A successful rename keeps the mode, so the renamed sequential file still fails to load as
// a program.
TEST_F(CommandTest, RenameChecksBothNames)
{
    files({{"a", 0644}, {"b", 04644}});
    EXPECT_EQ(run("R:B=A"), "63,FILE EXISTS,00,00");
    EXPECT_EQ(dir_.read("a"), "data of a");
    EXPECT_EQ(run("R:C=NOTHERE"), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("R:C="), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("R:C*=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("R:C=A?"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("R:=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("R:../OUT=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("R0:NEWB=0:B"), "00,OK,00,00");
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(dir_.read("newb"), "data of b");
    EXPECT_EQ(mode_of("newb"), 04644u);
    EXPECT_EQ(load("NEWB"), Bytes{13});  // a sequential file is no program
    EXPECT_EQ(status(), "64,FILE TYPE MISMATCH,00,00");
}

// Copy takes exactly one source. '@' replaces the target, which then takes the source's mode (b
// gets 04644). Copying a file onto itself with '@' leaves its data as it was.
TEST_F(CommandTest, CopyChecksAndReplaces)
{
    files({{"a", 04644}, {"b", 0644}, {"a1", 0644}});
    EXPECT_EQ(run("C:B=A"), "63,FILE EXISTS,00,00");
    EXPECT_EQ(dir_.read("b"), "data of b");
    EXPECT_EQ(run("C:D=A1,A2"), "31,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("C:D="), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("C:D=0:"), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("C:D=NOTHERE"), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("C:D*=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("C:D=A*"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("C:@=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("C:SUB/D=A"), "30,SYNTAX ERROR,00,00");
    EXPECT_EQ(run("C:@B=A"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("b"), "data of a");
    EXPECT_EQ(mode_of("b"), 04644u);
    EXPECT_EQ(run("C0:COPY=0:A1"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("copy"), "data of a1");
    // A file copied onto itself is kept.
    EXPECT_EQ(run("C:@A1=A1"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("a1"), "data of a1");
}

// The 1000-byte limit stops the 5000-byte copy partway. The status is 25, b keeps its old data,
// and no other file is left.
TEST_F(CommandTest, CopyThatCannotBeWrittenWholeIsAWriteErrorAndKeepsTheOldFile)
{
    files({{"a", 0644}, {"b", 0644}});
    dir_.write("a", std::string(5000, 'a'));
    FileSizeLimit limit(1000);
    EXPECT_EQ(run("C:@B=A"), "25,WRITE ERROR,00,00");
    EXPECT_EQ(dir_.read("b"), "data of b");
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"a", "b"}));
}

// A header file is copied as its payload only. Renaming it keeps the host name game.p00, and
// scratching it removes that host file.
TEST_F(CommandTest, HeaderFilesAreScratchedRenamedAndCopiedThroughTheirHostFile)
{
    dir_.write("game.p00", header_file("GAME", "payload"));
    drive_reset();
    status();
    EXPECT_EQ(run("C:PLAIN=GAME"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("plain"), "payload");
    EXPECT_EQ(run("R:NEWNAME=GAME"), "00,OK,00,00");
    EXPECT_EQ(load("NEWNAME"), bytes_of("payload"));
    EXPECT_TRUE(exists("game.p00"));
    EXPECT_EQ(run("S:NEWNAME"), "01,FILES SCRATCHED,01,00");
    EXPECT_FALSE(exists("game.p00"));
}

// In indexed mode a rename only edits the index line, and a copy gets a numbered host file with
// its own line. Scratch removes both host files and their lines.
TEST_F(CommandTest, IndexedModeScratchRenameCopy)
{
    dir_.write("h1", "one");
    dir_.write("h2", "two");
    dir_.write(DRIVE_INDEX_FILE, "h1 prg \"ONE\"\nh2 seq \"TWO\"\n");
    drive_reset();
    status();
    EXPECT_EQ(run("R:UNO=ONE"), "00,OK,00,00");
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE), "h1 prg \"uno\"\nh2 seq \"TWO\"\n");
    EXPECT_EQ(run("C:COPY=TWO"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("00000001.zuv"), "two");
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE), "h1 prg \"uno\"\nh2 seq \"TWO\"\n00000001.zuv seq \"copy\"\n");
    EXPECT_EQ(run("C:@COPY=UNO"), "00,OK,00,00");
    EXPECT_EQ(dir_.read("00000001.zuv"), "one");
    EXPECT_EQ(run("C:COPY=UNO"), "63,FILE EXISTS,00,00");
    EXPECT_EQ(run("S:UNO,TWO"), "01,FILES SCRATCHED,02,00");
    EXPECT_FALSE(exists("h1"));
    EXPECT_FALSE(exists("h2"));
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE), "00000001.zuv seq \"copy\"\n");
}

// With every pending slot taken, an indexed copy has no slot for its new entry and fails with 72.
TEST_F(CommandTest, IndexedCopyWithAFullPendingListIsDiskFull)
{
    dir_.write("h1", "one");
    dir_.write(DRIVE_INDEX_FILE, "h1 prg \"ONE\"\n");
    drive_reset();
    status();
    for (int i = 0; i < DRIVE_PENDING_MAX; i++) ASSERT_NE(store_add_pending("X", 'P'), nullptr);
    EXPECT_EQ(run("C:NEW=ONE"), "72,DISK FULL,00,00");
}

// After 'G:SUB', loads and the '$' listing look inside sub, and the listing names INSIDE. 'G:..'
// returns to the parent, where OUTSIDE loads again.
TEST_F(CommandTest, DirectoryChangeAndListing)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    dir_.write("sub/inside", "in");
    dir_.write("outside", "out");
    drive_reset();
    status();
    EXPECT_EQ(run("G:NOSUCH"), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(run("G:SUB"), "00,OK,00,00");
    EXPECT_EQ(load("INSIDE"), bytes_of("in"));
    Bytes listing = load("$");
    EXPECT_EQ(listing.size(), 96u);
    EXPECT_NE(text_of(listing).find("\"INSIDE\""), std::string::npos);
    EXPECT_EQ(run("G:.."), "00,OK,00,00");
    EXPECT_EQ(load("OUTSIDE"), bytes_of("out"));
}

// The file opened before the directory change is still written into the original directory on
// close. The test changes the process directory back so it can read it there.
TEST_F(CommandTest, OpenChannelsKeepTheirFilesAcrossADirectoryChange)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    open_file(2, "KEPT,S,W");
    write_channel(2, bytes_of("written"));
    EXPECT_EQ(run("G:SUB"), "00,OK,00,00");
    close_file(2);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(dir_.read("kept"), "written");
}

// 'U0>' followed by byte 9 moves the drive to device 9, so LISTEN 8 gets 0x80 and the status has
// to be read from device 9 by hand. UJ sent to device 9 brings it back to 8.
TEST_F(CommandTest, DeviceNumberMoves)
{
    command(Bytes{'U', '0', '>', 9});
    EXPECT_EQ(DriveDevice, 9);
    clear_st();
    bus_listen(8);
    EXPECT_EQ(st(), 0x80);
    clear_st();
    bus_talk(9);
    bus_talk_secondary(0x6F);
    std::string text;
    while (!(st() & 0x40)) text += char(bus_receive_byte());
    bus_untalk();
    EXPECT_EQ(text, "00,OK,00,00\r");
    // A drive reset brings it back to 8.
    bus_listen(9);
    bus_listen_secondary(0x6F);
    for (uint8_t b : bytes_of("UJ\r")) bus_send_byte(b);
    bus_unlisten();
    EXPECT_EQ(DriveDevice, 8);
}

// With the carriage return, the scratch sets Status.code before UNLISTEN. Zeroing it and seeing it
// stay 0 shows UNLISTEN does not run the command a second time.
TEST_F(CommandTest, CommandsRunAtCarriageReturnOrUnlisten)
{
    files({{"a", 0644}, {"b", 0644}});
    // Without a carriage return the command runs at UNLISTEN.
    write_channel(15, bytes_of("S:A"));
    EXPECT_FALSE(exists("a"));
    EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00");
    // With one it runs at once and nothing more happens at UNLISTEN.
    bus_listen(8);
    bus_listen_secondary(0x6F);
    for (uint8_t b : bytes_of("S:B\r")) bus_send_byte(b);
    EXPECT_FALSE(exists("b"));
    EXPECT_EQ(Status.code, 1);
    Status.code = 0;
    bus_unlisten();
    EXPECT_EQ(Status.code, 0);
    // The implicitly opened command channel is closed again.
    EXPECT_EQ(DriveChannels[15].descriptor, CHANNEL_CLOSED);
}

// The command is cut to 63 bytes, which drops only trailing commas, so scratch still removes a.
// Through OPEN the name is cut at 64 bytes, which loses '=X', so the rename has no source and
// gives 30.
TEST_F(CommandTest, OverlongCommandsAreCut)
{
    files({{"a", 0644}});
    // 63 bytes are kept; the rest up to the carriage return is dropped.
    std::string text = "S:A" + std::string(100, ',');
    command(text);
    EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00");
    // As an OPEN name, 64 bytes.
    std::string rename = "R:" + std::string(70, 'N') + "=X";
    open_file(15, rename);
    EXPECT_EQ(status(), "30,SYNTAX ERROR,00,00");
    close_file(15);
}

}  // namespace
