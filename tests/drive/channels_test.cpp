// Channels as the Kernel drives them over the bus: LOAD, SAVE, files on channels 2 to
// 14, the error channel, the names the drive accepts and refuses, host failures.
#include <fcntl.h>

#include "drive_fixture.h"

namespace {

class ChannelTest : public DriveTest {};

// A fresh reset leaves status 73 with the identification text, and reading it once turns the
// status into 00,OK.
TEST_F(ChannelTest, ResetStatusIsTheIdentificationThenOk)
{
    EXPECT_EQ(status(), std::string("73,") + DriveIdentification + ",00,00");
    EXPECT_EQ(status(), "00,OK,00,00");
}

// The sizes sit around 256-byte marks, and each size is tried as a plain host file and inside a
// header file named PROG. This covers buffer refills and header skipping. The drive is reset after
// each write so the new file is seen.
TEST_F(ChannelTest, LoadDeliversEveryByteAndEndOfFileWithTheLast)
{
    for (size_t size : {1u, 2u, 255u, 256u, 257u, 512u, 1000u}) {
        for (bool header : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << size << (header ? " with header" : ""));
            Bytes data = pattern_bytes(size);
            if (header) {
                dir_.write("prog.p00", header_file("PROG", text_of(data)));
            } else {
                dir_.write("prog", data);
            }
            drive_reset();
            clear_st();
            open_file(0, "PROG");
            EXPECT_EQ(st(), 0);
            bus_talk(8);
            bus_talk_secondary(0x60);
            Bytes got;
            for (size_t i = 0; i < size; i++) {
                got.push_back(bus_receive_byte());
                // ST stays clear until the last byte, which carries end of file alone.
                ASSERT_EQ(st(), i + 1 == size ? 0x40 : 0) << "byte " << i;
            }
            bus_untalk();
            close_file(0);
            EXPECT_EQ(got, data);
            EXPECT_EQ(st(), 0x40);
            // Both variants list as PROG, so each pass removes its own host file before the other
            // variant is written.
            unlink(header ? "prog.p00" : "prog");
        }
    }
}

// A zero-length program still yields one byte, a carriage return, with end of file and timeout
// both set in ST (0x40 | 0x02 = 0x42).
TEST_F(ChannelTest, EmptyProgramGivesCarriageReturnWithEndAndTimeOut)
{
    dir_.write("empty", "");
    drive_reset();
    open_file(0, "EMPTY");
    EXPECT_EQ(read_channel(0), Bytes{13});
    EXPECT_EQ(st(), 0x42);
}

// The OPEN itself leaves ST clear and the failure shows only as status 62. Reading the
// never-opened channel then gives a timeout carriage return and turns the status into 61.
TEST_F(ChannelTest, MissingFileLeavesTheChannelClosed)
{
    open_file(2, "NOTHERE");
    EXPECT_EQ(st(), 0);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(read_channel(2), Bytes{13});
    EXPECT_EQ(st(), 0x02);
    EXPECT_EQ(status(), "61,FILE NOT OPEN,00,00");
}

// The scan at reset still lists GONE, so the name lookup succeeds and only opening the host file
// fails, which is still reported as 62.
TEST_F(ChannelTest, FileThatVanishedAfterTheScanIsNotFound)
{
    dir_.write("gone", "data");
    drive_reset();
    unlink("gone");
    open_file(0, "GONE");
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
}

// The host file is cut to 300 bytes after the OPEN, so the channel must end with end of file after
// exactly the 300 bytes that remain.
TEST_F(ChannelTest, FileThatShrankEndsWhereItsDataEnds)
{
    dir_.write("shrink", pattern_bytes(1000));
    drive_reset();
    open_file(2, "SHRINK");
    ASSERT_EQ(truncate("shrink", 300), 0);
    Bytes got = read_channel(2);
    EXPECT_EQ(got, pattern_bytes(300));
    EXPECT_EQ(st(), 0x40);
}

// Only one byte is requested. The read-error bit it causes must still be set after UNTALK and
// CLOSE, because the check comes after both.
TEST_F(ChannelTest, FileTheHostCannotReadEndsWithAReadError)
{
    dir_.write("prog", pattern_bytes(1000));
    drive_reset();
    // Listed as a file, a directory when it is opened: no byte of it can be read.
    ASSERT_EQ(unlink("prog"), 0);
    ASSERT_EQ(mkdir("prog", 0755), 0);
    // As the Kernel's LOAD: the status cleared before the name goes out, and kept
    // through the transfer.
    clear_st();
    open_file(0, "prog");
    bus_talk(8);
    bus_talk_secondary(0x60);
    bus_receive_byte();
    bus_untalk();
    close_file(0);
    EXPECT_EQ(st() & 0x10, 0x10) << "the read error, with which a LOAD fails";
    EXPECT_EQ(status(), "23,READ ERROR,00,00");
}

// Each row clears ST and drains the pending status first, so the checked status comes only from
// that row's OPEN; failed opens read back a lone carriage return. Prefixes 0: and 9: pass while
// 10: gives 74, '#' names give 70, an empty name 62, '@' on a read 33, and ',S' on a program 64.
TEST_F(ChannelTest, PatternsAndDriveNumbersSelectFiles)
{
    dir_.write("alpha", "A");
    dir_.write("beta", "B");
    drive_reset();
    const struct {
        const char* name;
        const char* result;
        const char* status;
    } cases[] = {
        {"ALPHA", "A", "00,OK,00,00"},       {"B*", "B", "00,OK,00,00"},
        {"?LPHA", "A", "00,OK,00,00"},       {"0:BETA", "B", "00,OK,00,00"},
        {"9:ALPHA", "A", "00,OK,00,00"},     {"10:ALPHA", "\r", "74,DRIVE NOT READY,00,00"},
        {"#", "\r", "70,NO CHANNEL,00,00"},  {"#5", "\r", "70,NO CHANNEL,00,00"},
        {"", "\r", "62,FILE NOT FOUND,00,00"}, {"@ALPHA", "\r", "33,SYNTAX ERROR,00,00"},
        {"ALPHA,S", "\r", "64,FILE TYPE MISMATCH,00,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_st();
        status();
        open_file(0, c.name);
        EXPECT_EQ(text_of(read_channel(0)), c.result);
        close_file(0);
        EXPECT_EQ(status(), c.status);
    }
}

// Every refused name must leave the channel without CHANNEL_OPEN. The two exists checks after the
// loop prove that the slash and '..' names created nothing on the host. The row ending in a zero
// byte is built as a Bytes list because bytes_of on a string literal would stop at the NUL.
TEST_F(ChannelTest, NamesTheDriveRefuses)
{
    dir_.write("name", "x");
    drive_reset();
    const struct {
        int channel;
        Bytes name;
        const char* status;
    } cases[] = {
        {3, bytes_of("REL,L,\x14"), "50,RECORD NOT PRESENT,00,00"},
        {3, Bytes{'R', 'E', 'L', ',', 'L', ',', 0}, "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("REL,L,\xFE"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("NAME,X"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("NAME,S,X"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("NAME,S,WW"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("NAME,"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE,S,W"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("@NEW,S,A"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("@NAME,P,R"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("NAME=Q"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("$,S"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("SUB/FILE,S,W"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("../ESCAPE,S,W"), "33,SYNTAX ERROR,00,00"},
        {3, bytes_of("MISSING*,S,W"), "62,FILE NOT FOUND,00,00"},
        {3, bytes_of("N*,S,W"), "64,FILE TYPE MISMATCH,00,00"},
        {3, bytes_of("NAME,P,W"), "63,FILE EXISTS,00,00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text_of(c.name));
        open_file(c.channel, c.name);
        EXPECT_EQ(status(), c.status);
        EXPECT_FALSE(DriveChannels[c.channel].flags & CHANNEL_OPEN);
        close_file(c.channel);
    }
    EXPECT_FALSE(exists("sub"));
    EXPECT_FALSE(exists("../escape"));
}

// Host modes follow the type: Directory.create_mode for programs, plus S_ISUID for sequential and
// S_ISGID for user files, and mode 0 for type D. A name saved with ',P,W' matches a plain save.
// The second row shows how name bytes map to the case of the host name.
TEST_F(ChannelTest, SaveCreatesHostFilesWithTypeBits)
{
    mode_t create = Directory.create_mode;
    const struct {
        int channel;
        const char* name;
        const char* host;
        mode_t mode;
    } cases[] = {
        {1, "PROG", "prog", create},
        {1, "0:MIXED\xC3\xC1SE", "mixedCAse", create},
        {2, "SEQFILE,S,W", "seqfile", create | S_ISUID},
        {3, "USRFILE,U,W", "usrfile", create | S_ISGID},
        {4, "DELFILE,D,W", "delfile", 0},
        {5, "PRGFILE,P,W", "prgfile", create},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_st();
        Bytes data = pattern_bytes(300);
        open_file(c.channel, c.name);
        write_channel(c.channel, data);
        close_file(c.channel);
        EXPECT_EQ(st(), 0);
        EXPECT_EQ(status(), "00,OK,00,00");
        EXPECT_EQ(bytes_of(dir_.read(c.host)), data);
        EXPECT_EQ(mode_of(c.host), c.mode);
    }
    // Saved files list and load with their types.
    open_file(2, "SEQFILE,S,R");
    EXPECT_EQ(read_channel(2), pattern_bytes(300));
    close_file(2);
    open_file(2, "USRFILE,U");
    EXPECT_EQ(read_channel(2), pattern_bytes(300));
    close_file(2);
    open_file(2, "DELFILE,D");
    EXPECT_EQ(read_channel(2), pattern_bytes(300));
    close_file(2);
    EXPECT_EQ(mode_of("delfile"), 0u);
}

// Each size gets its own name and is saved with '@' even though no such file exists. The empty
// save loads back as a single carriage return, like any empty program.
TEST_F(ChannelTest, SaveOfEachBlockBoundary)
{
    for (size_t size : {0u, 1u, 255u, 256u, 257u, 1024u}) {
        SCOPED_TRACE(size);
        std::string name = numbered("S", size);
        save("@" + name, pattern_bytes(size));
        EXPECT_EQ(bytes_of(dir_.read(numbered("s", size))), pattern_bytes(size));
        EXPECT_EQ(load(name), size ? pattern_bytes(size) : Bytes{13});
    }
}

// Mode 04644 carries S_ISUID, so the file lists as sequential. ',S,W' refuses it, ',S,A' appends,
// '@0:' replaces it, and the final program save through '@' resets the mode to
// Directory.create_mode.
TEST_F(ChannelTest, ExistingFilesAreRefusedReplacedOrAppended)
{
    dir_.write("name", "old");
    chmod("name", 04644);
    drive_reset();
    open_file(3, "NAME,S,W");
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    close_file(3);
    EXPECT_EQ(dir_.read("name"), "old");

    open_file(3, "NAME,S,A");
    write_channel(3, bytes_of("+more"));
    close_file(3);
    EXPECT_EQ(dir_.read("name"), "old+more");

    open_file(3, "@0:NAME,S,W");
    write_channel(3, bytes_of("new"));
    close_file(3);
    EXPECT_EQ(dir_.read("name"), "new");
    EXPECT_EQ(status(), "00,OK,00,00");

    // Replacing a sequential file with a program changes its type bits.
    save("@NAME", bytes_of("prog"));
    EXPECT_EQ(mode_of("name"), Directory.create_mode);
}

// Writing into a channel opened for reading sets ST 0x03 and status 61 but leaves the channel
// readable with its data untouched. A write to channel 5, never opened, sets only 0x02.
TEST_F(ChannelTest, ReadingAndWritingTheWrongWayIsRefused)
{
    dir_.write("file", "abc");
    drive_reset();
    open_file(2, "FILE");
    write_channel(2, bytes_of("xyz"));
    EXPECT_EQ(st(), 0x03);
    EXPECT_EQ(status(), "61,FILE NOT OPEN,00,00");
    clear_st();
    EXPECT_EQ(text_of(read_channel(2)), "abc");
    close_file(2);
    EXPECT_EQ(dir_.read("file"), "abc");
    // A closed channel takes no data either.
    clear_st();
    write_channel(5, bytes_of("x"));
    EXPECT_EQ(st(), 0x02);
}

// A second OPEN on channel 2 without a CLOSE must write out the first file before taking the new
// name, so ONE keeps what was sent to it.
TEST_F(ChannelTest, ChannelOpenedAgainFinishesItsFileFirst)
{
    open_file(2, "ONE,S,W");
    write_channel(2, bytes_of("kept"));
    open_file(2, "TWO,S,W");
    write_channel(2, bytes_of("second"));
    close_file(2);
    EXPECT_EQ(dir_.read("one"), "kept");
    EXPECT_EQ(dir_.read("two"), "second");
}

// The file is never closed over the bus, so drive_reset alone must write out the buffered bytes
// and clear CHANNEL_OPEN.
TEST_F(ChannelTest, ResetFinishesOpenFiles)
{
    open_file(2, "KEEP,S,W");
    write_channel(2, bytes_of("unflushed"));
    drive_reset();
    EXPECT_EQ(dir_.read("keep"), "unflushed");
    EXPECT_FALSE(DriveChannels[2].flags & CHANNEL_OPEN);
}

// FileSizeLimit caps the host file size while limit lives. 200 bytes stay buffered, so ST stays 0
// until close flushes them. In the second attempt the 256th byte fills a buffer, and the failing
// flush shows at once with file_position back at 0. Both failures must keep the original file and
// leave no temporary file.
TEST_F(ChannelTest, FailingHostWritesAreReportedAndKeepTheOldFile)
{
    dir_.write("old", "old content");
    drive_reset();
    status();
    FileSizeLimit limit(100);
    // A save that fits one buffer fails when the channel is closed.
    open_file(1, "@OLD");
    write_channel(1, pattern_bytes(200));
    EXPECT_EQ(st(), 0);
    close_file(1);
    EXPECT_EQ(st(), 0x03);
    EXPECT_EQ(status(), "28,WRITE ERROR,00,00");
    // A longer one fails at its first full buffer.
    clear_st();
    open_file(1, "@OLD");
    write_channel(1, pattern_bytes(255));
    EXPECT_EQ(st(), 0);
    write_channel(1, pattern_bytes(1));
    EXPECT_EQ(st(), 0x03);
    EXPECT_EQ(DriveChannels[1].file_position, 0);
    close_file(1);
    EXPECT_EQ(status(), "28,WRITE ERROR,00,00");
    // The old file is whole, and nothing else is left behind.
    EXPECT_EQ(dir_.read("old"), "old content");
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"old"});
}

// A directory already named taken blocks creating the host file, so even a '@' replace ends in 28.
TEST_F(ChannelTest, UncreatableFileIsAWriteError)
{
    ASSERT_EQ(mkdir("taken", 0755), 0);
    drive_reset();
    open_file(2, "@TAKEN,S,W");
    EXPECT_EQ(status(), "28,WRITE ERROR,00,00");
}

// Opening channel 15 with a name runs it as a command during the OPEN itself. The channel then
// stays open as CHANNEL_COMMAND until it is closed.
TEST_F(ChannelTest, ErrorChannelOpenedWithACommand)
{
    dir_.write("a", "1");
    drive_reset();
    open_file(15, "S:A");
    EXPECT_FALSE(exists("a"));
    EXPECT_TRUE(DriveChannels[15].flags & CHANNEL_OPEN);
    EXPECT_EQ(DriveChannels[15].descriptor, CHANNEL_COMMAND);
    EXPECT_EQ(status(), "01,FILES SCRATCHED,01,00");
    // The channel stays open across transactions; reading to the end says OK again.
    EXPECT_EQ(status(), "00,OK,00,00");
    close_file(15);
    EXPECT_FALSE(DriveChannels[15].flags & CHANNEL_OPEN);
}

// Channel 15 is read directly with secondary 0x6F, and each message is bounded to 40 bytes. Once
// the first message ends with 0x40, clearing ST lets the same TALK go on into a fresh OK message.
TEST_F(ChannelTest, ErrorChannelReadsAgainAfterItsEnd)
{
    open_file(2, "NOTHERE");
    bus_talk(8);
    bus_talk_secondary(0x6F);
    std::string first, second;
    for (int i = 0; i < 40 && !(st() & 0x40); i++) first += char(bus_receive_byte());
    EXPECT_EQ(first, "62,FILE NOT FOUND,00,00\r");
    clear_st();
    for (int i = 0; i < 40 && !(st() & 0x40); i++) second += char(bus_receive_byte());
    EXPECT_EQ(second, "00,OK,00,00\r");
    bus_untalk();
}

// The index file switches the drive to indexed mode. New files get numbered .zuv host names and
// index lines with a lowercase type and name, while the existing entry keeps its line. The second
// half checks that '@' rewrites the same numbered file and that appending adds no third host file.
TEST_F(ChannelTest, IndexedModeSavesUnderGeneratedNames)
{
    dir_.write("orig", "original");
    dir_.write(DRIVE_INDEX_FILE, "orig prg \"ORIGINAL\"\n");
    drive_reset();
    save("FIRST", bytes_of("one"));
    open_file(2, "SECOND,S,W");
    write_channel(2, bytes_of("two"));
    close_file(2);
    EXPECT_EQ(dir_.read("00000001.zuv"), "one");
    EXPECT_EQ(dir_.read("00000002.zuv"), "two");
    EXPECT_EQ(mode_of("00000002.zuv"), Directory.create_mode);
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE),
              "orig prg \"ORIGINAL\"\n00000001.zuv prg \"first\"\n00000002.zuv seq \"second\"\n");
    EXPECT_EQ(load("FIRST"), bytes_of("one"));
    EXPECT_EQ(load("ORIGINAL"), bytes_of("original"));
    EXPECT_FALSE(exists("first"));

    // An existing name is refused, replaced in its own host file, or appended to.
    open_file(1, "FIRST");
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00");
    close_file(1);
    save("@FIRST", bytes_of("uno"));
    EXPECT_EQ(dir_.read("00000001.zuv"), "uno");
    open_file(2, "SECOND,S,A");
    write_channel(2, bytes_of("+"));
    close_file(2);
    EXPECT_EQ(dir_.read("00000002.zuv"), "two+");
    EXPECT_EQ(Directory.count, 3);
    EXPECT_FALSE(exists("00000003.zuv"));
}

// The loop fills the pending list to DRIVE_PENDING_MAX, so the new save finds no free slot. The
// OPEN gives 72 and the channel stays closed.
TEST_F(ChannelTest, IndexedModeWithAFullPendingList)
{
    dir_.write(DRIVE_INDEX_FILE, "");
    drive_reset();
    for (int i = 0; i < DRIVE_PENDING_MAX; i++) ASSERT_NE(store_add_pending("X", 'P'), nullptr);
    open_file(1, "NEW");
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_FALSE(DriveChannels[1].flags & CHANNEL_OPEN);
}

// name_length stops at DRIVE_NAME_BYTES, and the host file of a save is named from at most
// DRIVE_NAME_MAX characters, lowercased.
TEST_F(ChannelTest, OverlongNamesAreCut)
{
    // 70 name bytes: the drive keeps 64 and the name itself is cut, never overrun.
    Bytes name(70, 'A');
    open_file(2, name);
    EXPECT_EQ(DriveChannels[2].name_length, DRIVE_NAME_BYTES);
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
    // A saved name is cut to the 16 characters of a drive name.
    Bytes save_name(70, 'B');
    open_file(1, save_name);
    write_channel(1, bytes_of("x"));
    close_file(1);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{std::string(DRIVE_NAME_MAX, 'b')});
}

}  // namespace

namespace {

class FullPlaceTest : public DriveTest {};

// A save or copy that meets a full disk: status 72, and the old file is as it was.
TEST_F(FullPlaceTest, SaveOntoAFullFileSystemIsDiskFullAndLosesNothing)
{
    // ScratchFileSystem mounts a 64k tmpfs at small, and the test skips where mounting is refused.
    // The process works from inside that mount so the drive sees only its contents.
    ScratchFileSystem fs(dir_.file("small"), "64k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_EQ(chdir(dir_.file("small").c_str()), 0);
    Bytes old = pattern_bytes(2002);
    dir_.write("small/big", old);
    drive_reset();
    status();
    // A replace of BIG and a new save are each fed bytes until ST shows 0x03, with a bound of one
    // million. Each must end in 72, with big unchanged and no partial file left.
    for (const char* name : {"@BIG", "NEW"}) {
        SCOPED_TRACE(name);
        clear_st();
        open_file(1, name);
        bus_listen(8);
        bus_listen_secondary(0x61);
        int64_t sent = 0;
        while (!(st() & 0x03) && sent < 1000000) {
            bus_send_byte(uint8_t(sent));
            sent++;
        }
        bus_unlisten();
        EXPECT_LT(sent, 1000000);
        close_file(1);
        EXPECT_EQ(st() & 0x03, 0x03);
        EXPECT_EQ(status(), "72,DISK FULL,00,00");
        EXPECT_EQ(dir_.read("small/big"), text_of(old));
        EXPECT_EQ(names_in(dir_.file("small")), std::vector<std::string>{"big"});
    }
    // A copy of the 2002-byte file still fits. A 40000-byte source, made visible by store_scan,
    // does not, and its failed copy must leave no copy2 behind.
    command("C:COPY=BIG");
    EXPECT_EQ(status(), "00,OK,00,00");
    dir_.write("small/huge", std::string(40000, 'h'));
    store_scan();
    command("C:COPY2=HUGE");
    EXPECT_EQ(status(), "72,DISK FULL,00,00");
    EXPECT_EQ(names_in(dir_.file("small")), (std::vector<std::string>{"big", "copy", "huge"}));
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

// The tmpfs is remounted read-only after the file is written. Opens and every command that would
// change the disk give 26, except scratching a name that matches nothing, which reports zero
// files.
TEST_F(FullPlaceTest, ReadOnlyFileSystemIsWriteProtectedAndNothingChanges)
{
    ScratchFileSystem fs(dir_.file("ro"), "64k");
    if (!fs.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    dir_.write("ro/file", "kept");
    ASSERT_EQ(mount(nullptr, dir_.file("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ASSERT_EQ(chdir(dir_.file("ro").c_str()), 0);
    drive_reset();
    status();
    open_file(1, "NEW");
    EXPECT_EQ(status(), "26,WRITE PROTECT ON,00,00");
    EXPECT_FALSE(DriveChannels[1].flags & CHANNEL_OPEN);
    const struct {
        const char* command;
        const char* status;
    } cases[] = {
        {"S:FILE", "26,WRITE PROTECT ON,00,00"},
        {"S:NOSUCH", "01,FILES SCRATCHED,00,00"},
        {"R:OTHER=FILE", "26,WRITE PROTECT ON,00,00"},
        {"C:OTHER=FILE", "26,WRITE PROTECT ON,00,00"},
    };
    for (const auto& c : cases) {
        command(c.command);
        EXPECT_EQ(status(), c.status) << c.command;
    }
    EXPECT_EQ(names_in(dir_.file("ro")), std::vector<std::string>{"file"});
    EXPECT_EQ(dir_.read("ro/file"), "kept");
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

}  // namespace
