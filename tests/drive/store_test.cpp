// The drive's file store: pattern matching, the plain-mode table built from host files
// and permission bits, header files, the index file and its generated host names.
#include <cstring>

#include "drive_fixture.h"

namespace {

// One row of the pattern table: the listed name, the pattern it is matched against and whether
// store_match must accept it.
struct MatchCase {
    const char* name;
    const char* pattern;
    bool match;
};

// Rows read: '*' takes any run including none, so "" and "a**c" match; '?' takes exactly one
// character; a backslash makes the next character literal, so "\\*" matches only "*"; a backslash
// at the end stands for nothing, so "a" matches "a\\" but "a\\" does not; letters match in either
// case; without '*' the lengths must agree, and the empty pattern matches only the empty name.
const MatchCase MatchCases[] = {
    {"", "*", true},          {"anything", "*", true},    {"ab", "a*b", true},
    {"axxb", "a*b", true},    {"abx", "a*b", false},      {"*", "\\*", true},
    {"x", "\\*", false},      {"", "?", false},           {"a", "?", true},
    {"ab", "?", false},       {"GAME", "game", true},     {"game", "GA?E", true},
    {"abc", "a**c", true},    {"abc", "abc*", true},      {"ab", "abc", false},
    {"abc", "ab", false},     {"a\\", "a\\", false},      {"a", "a\\", true},
    {"xaybzc", "*a*b*c", true}, {"xaybz", "*a*b*c", false}, {"", "", true},
};

TEST(StoreMatch, PatternRules)
{
    for (const MatchCase& c : MatchCases)
        EXPECT_EQ(store_match(c.name, c.pattern), c.match) << "name '" << c.name << "' pattern '" << c.pattern << "'";
}

TEST(StoreNames, MachineLettersMapToHostSpelling)
{
    // Unshifted drive letters 'A' to 'Z' become host lower case, and shifted 0xC1 to 0xDA become
    // host upper case; digits, 0xDB and a lower-case 'a' given as a drive byte pass through
    // unchanged. The host side maps back: 'a' to 'A', 'A' to 0xC1, '.' unchanged.
    EXPECT_EQ(store_drive_to_host('A'), 'a');
    EXPECT_EQ(store_drive_to_host('Z'), 'z');
    EXPECT_EQ(store_drive_to_host(0xC1), 'A');
    EXPECT_EQ(store_drive_to_host(0xDA), 'Z');
    EXPECT_EQ(store_drive_to_host('1'), '1');
    EXPECT_EQ(store_drive_to_host(0xDB), 0xDB);
    EXPECT_EQ(store_drive_to_host('a'), 'a');
    EXPECT_EQ(store_host_to_drive('a'), 'A');
    EXPECT_EQ(store_host_to_drive('A'), 0xC1);
    EXPECT_EQ(store_host_to_drive('.'), '.');
}

class StoreTest : public DriveTest {
protected:
    // Finds an entry by its listed name with a linear search over the first Directory.count
    // entries. It returns nullptr when no entry carries that name, which the tests use to show
    // that a file was left out.
    const DriveDirEntry* entry(const std::string& name)
    {
        for (int i = 0; i < Directory.count; i++)
            if (name == Directory.entries[i].name) return &Directory.entries[i];
        return nullptr;
    }
};

// One permission case: the host mode a file is made with, and the type letter and flags its
// plain-mode entry must get.
struct TypeCase {
    mode_t mode;
    uint8_t type;
    uint8_t flags;
};

TEST_F(StoreTest, PlainModeTypesComeFromPermissionBits)
{
    // The set-user bit makes 'S', the set-group bit 'U', and otherwise the type is 'P'; mode 0
    // lists as a locked 'D'. Without the owner's write bit the entry is locked, as 0444 and 04444
    // show, while 0600 stays 'P' unlocked like 0644.
    const TypeCase cases[] = {
        {0644, 'P', 0}, {04644, 'S', 0}, {02644, 'U', 0}, {0, 'D', DRIVE_FLAG_LOCKED},
        {0444, 'P', DRIVE_FLAG_LOCKED}, {04444, 'S', DRIVE_FLAG_LOCKED}, {0600, 'P', 0},
    };
    for (size_t i = 0; i < std::size(cases); i++) make_sized(numbered("f", i), 10, cases[i].mode);
    ASSERT_TRUE(store_scan());
    // With no index file in the directory the scan takes plain mode and lists each host file
    // itself.
    EXPECT_FALSE(Directory.indexed);
    EXPECT_EQ(Directory.count, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); i++) {
        const DriveDirEntry* e = entry(numbered("f", i));
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->type, cases[i].type) << "mode " << std::oct << cases[i].mode;
        EXPECT_EQ(e->flags, cases[i].flags) << "mode " << std::oct << cases[i].mode;
        EXPECT_EQ(e->size, 10);
        // Host names this short are listed unchanged and leave host_name empty; the long and
        // header names below fill it.
        EXPECT_STREQ(e->host_name, "");
    }
    // The end marker follows the last entry.
    EXPECT_EQ(Directory.entries[Directory.count].name[0], 0);
    // entries[count] is zeroed in name and type, so the table holds one entry more than count.
    EXPECT_EQ(Directory.entries[Directory.count].type, 0);
}

TEST_F(StoreTest, LargeDirectoriesAreTakenWhole)
{
    // More entries than a table starts with, in both modes.
    const int count = 300;
    // Each index line is the host name, a type word and the drive name in quotes.
    std::string index;
    for (int i = 0; i < count; i++) {
        dir_.write(numbered("f", i), "x");
        index += numbered("f", i) + " seq \"" + numbered("N", i) + "\"\n";
    }
    // The same 300 host files are scanned first without an index and then with one. In indexed
    // mode the entries take the quoted names and the index file itself is not counted, so both
    // passes give 300.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexed" : "plain");
        if (indexed) dir_.write(DRIVE_INDEX_FILE, index);
        ASSERT_TRUE(store_scan());
        ASSERT_EQ(Directory.count, count);
        for (int i = 0; i < count; i++)
            EXPECT_NE(entry(numbered(indexed ? "N" : "f", size_t(i))), nullptr) << i;
        EXPECT_EQ(Directory.entries[count].name[0], 0);
        EXPECT_EQ(Directory.entries[count].type, 0);
    }
}

TEST_F(StoreTest, RelativeFilesNeedTheirSignature)
{
    // Mode 06644 asks for a relative file. Only content that starts with "r64" followed by a
    // nonzero record length byte (20 here) is listed, as 'L'; a zero length, another signature or
    // a two-byte file leaves the file out of the table.
    dir_.write("rel", std::string("r64") + char(20) + "records");
    dir_.write("badlen", std::string("r64") + char(0) + "records");
    dir_.write("nosig", std::string("xyz") + char(20));
    dir_.write("short", "r6");
    for (const char* name : {"rel", "badlen", "nosig", "short"}) chmod(dir_.file(name).c_str(), 06644);
    store_scan();
    ASSERT_EQ(Directory.count, 1);
    EXPECT_STREQ(Directory.entries[0].name, "rel");
    EXPECT_EQ(Directory.entries[0].type, 'L');
}

TEST_F(StoreTest, DirectoriesAndBigFiles)
{
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0755), 0);
    // (size + 253) / 254 above 65535 is too big to list; sparse files cost no disk.
    make_sized("big", off_t(65535) * 254 + 1);
    // With 254 bytes to a block, max has 16,645,890 bytes and (16,645,890 + 253) / 254 = 65535, so
    // it still lists as 'P'; big's one byte more gives 65536 and DRIVE_TYPE_BIG.
    make_sized("max", off_t(65535) * 254);
    mkfifo(dir_.file("fifo").c_str(), 0644);
    store_scan();
    EXPECT_EQ(Directory.count, 3);  // the fifo is no drive file
    EXPECT_EQ(entry("sub")->type, DRIVE_TYPE_DIR);
    EXPECT_EQ(entry("big")->type, DRIVE_TYPE_BIG);
    EXPECT_EQ(entry("max")->type, 'P');
}

TEST_F(StoreTest, HeaderFilesCarryNameAndType)
{
    // The drive name comes from the header, spelled for the host: shifted 0xC1 turns into 'A',
    // giving "gameA". The size counts only the content after the header, 3 and 300 bytes here, and
    // the type is the extension's first letter in either case, so "S12" gives 'S'.
    dir_.write("game.p00", header_file("GAME\xC1", "abc"));
    dir_.write("text.S12", header_file("NOTES", std::string(300, 'n')));
    // A 20-character header name is cut to 16 characters and listed as "abcdefghijklmnop".
    dir_.write("long.u01", header_file("ABCDEFGHIJKLMNOPQRST", ""));
    dir_.write("x.p00", std::string("ZUVFile\0GAME", 12));          // shorter than 26 bytes
    dir_.write("y.p00", "NOTFILE" + std::string(30, '\0'));          // other signature
    dir_.write("z.p0", header_file("ZED", ""));                   // name form
    dir_.write("w.q00", header_file("WED", ""));                  // type letter
    store_scan();
    const DriveDirEntry* game = entry("gameA");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->type, 'P');
    EXPECT_EQ(game->flags, DRIVE_FLAG_HEADER);
    EXPECT_EQ(game->size, 3);
    EXPECT_STREQ(game->host_name, "game.p00");
    const DriveDirEntry* notes = entry("notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->type, 'S');
    EXPECT_EQ(notes->size, 300);
    EXPECT_NE(entry("abcdefghijklmnop"), nullptr);
    // Each rejected file stays in the table as a plain 'P' under its own host name, without the
    // header flag.
    for (const char* plain : {"x.p00", "y.p00", "z.p0", "w.q00"}) {
        const DriveDirEntry* e = entry(plain);
        ASSERT_NE(e, nullptr) << plain;
        EXPECT_EQ(e->flags, 0) << plain;
        EXPECT_EQ(e->type, 'P') << plain;
    }
}

TEST_F(StoreTest, LongHostNamesAreListedCutAndKeptWhole)
{
    // The name has 21 characters: the listed name holds at most 16, while host_name keeps the
    // file's whole name.
    dir_.write("averyveryverylongname", "x");
    store_scan();
    ASSERT_EQ(Directory.count, 1);
    EXPECT_STREQ(Directory.entries[0].name, "averyveryverylon");
    EXPECT_STREQ(Directory.entries[0].host_name, "averyveryverylongname");
}

TEST_F(StoreTest, IndexLinesAndTheirRules)
{
    for (const char* host : {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"}) dir_.write(host, "12345");
    // '#' lines and empty lines are skipped. Blanks and tabs may lead a line and separate its
    // fields, and a trailing "\r" or trailing blanks still leave a valid line.
    dir_.write(DRIVE_INDEX_FILE,
               "# a comment\n"
               "\n"
               "h1 prg \"FIRST\"\n"
               "  \th2\tseq  \"say \"hi\" there, a long name\"  \r\n"
               "h3 PRG \"UPPER\"\n"         // type words are lower case only
               "h4 usr \"\"\n"              // empty drive name
               "h5 del \"NOEND\n"          // no final quote
               "missing prg \"GONE\"\n"    // no host file
               "h6 rel \"REL\"\n"          // not a type of the index
               "h7 usr \"USER\"\t \n"
               "h8 del \"DEL\"\n");
    ASSERT_TRUE(store_scan());
    EXPECT_TRUE(Directory.indexed);
    ASSERT_EQ(Directory.count, 4);
    // Entries keep the order of the index file. h2's name runs from its first quote to the last
    // quote on the line, keeping the inner quotes, and is cut to 16 characters, ending on the
    // blank after the comma. The rejected lines drop out without stopping the scan.
    const struct {
        const char* name;
        const char* host;
        uint8_t type;
    } expected[] = {{"FIRST", "h1", 'P'}, {"say \"hi\" there, ", "h2", 'S'}, {"USER", "h7", 'U'}, {"DEL", "h8", 'D'}};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(Directory.entries[i].name, expected[i].name);
        EXPECT_STREQ(Directory.entries[i].host_name, expected[i].host);
        EXPECT_EQ(Directory.entries[i].type, expected[i].type);
        // Sizes come from the host files, five bytes each, not from the index.
        EXPECT_EQ(Directory.entries[i].size, 5);
        EXPECT_EQ(Directory.entries[i].flags, 0);
    }
}

TEST_F(StoreTest, PendingNamesSkipExistingFilesAndEachOther)
{
    // An index file is enough for indexed mode, even when it is empty.
    dir_.write(DRIVE_INDEX_FILE, "");
    dir_.write("00000002.zuv", "x");
    store_scan();
    ASSERT_TRUE(Directory.indexed);
    // Pending names count up from 00000001.zuv. They skip names a host file already has
    // (00000002.zuv) and names already given to pending entries, so TWO gets 3. The relative type
    // 'L' gets no name and takes no slot.
    EXPECT_STREQ(store_add_pending("ONE", 'P'), "00000001.zuv");
    EXPECT_STREQ(store_add_pending("TWO", 'S'), "00000003.zuv");
    EXPECT_EQ(store_add_pending("REL", 'L'), nullptr);
    // ONE and TWO hold two slots, so this loop fills the rest up to DRIVE_PENDING_MAX, and FULL is
    // then refused with nullptr.
    for (int i = 2; i < DRIVE_PENDING_MAX; i++) EXPECT_NE(store_add_pending("MORE", 'U'), nullptr) << i;
    EXPECT_EQ(store_add_pending("FULL", 'P'), nullptr);
    ASSERT_TRUE(store_write_index());
    // Writing the index turns every pending entry into an index line and empties the pending list.
    EXPECT_EQ(Directory.pending_count, 0);
    std::string index = dir_.read(DRIVE_INDEX_FILE);
    // Each pending line has 23 characters: the 12-character name, "prg", the quoted "ONE", two
    // blanks and the line end. So 50 characters cover both lines and the start of the third, in
    // the order the names were given.
    EXPECT_EQ(index.substr(0, 50), "00000001.zuv prg \"ONE\"\n00000003.zuv seq \"TWO\"\n0000");
}

TEST_F(StoreTest, IndexIsRewrittenWithoutScratchedEntries)
{
    dir_.write("a", "1");
    dir_.write("b", "2");
    dir_.write(DRIVE_INDEX_FILE, "a prg \"AA\"\nb seq \"BB\"\n");
    store_scan();
    // Marking an entry scratched in the table is enough for store_write_index to leave its line
    // out; b keeps its line as written.
    Directory.entries[0].type = DRIVE_TYPE_SCRATCHED;
    ASSERT_TRUE(store_write_index());
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE), "b seq \"BB\"\n");
}

// The program file named on the command line comes first, under the name given, while
// the drive serves its directory: once, whatever its host name; in no index the drive
// writes; not in another directory of the disk.
TEST_F(StoreTest, ServedProgramComesFirstUnderItsName)
{
    dir_.write("My Game.PRG", std::string("\x01\x08xyz"));
    dir_.write("other", "1");
    mkdir(dir_.file("sub").c_str(), 0755);
    // The arguments are the drive name, the host file name and the directory the file lies in.
    store_serve_program("my game", "My Game.PRG", dir_.path().c_str());
    ASSERT_TRUE(store_scan());
    ASSERT_EQ(Directory.count, 3);
    const DriveDirEntry& served = Directory.entries[0];
    EXPECT_STREQ(served.name, "my game");
    EXPECT_STREQ(served.host_name, "My Game.PRG");
    EXPECT_EQ(served.type, 'P');
    EXPECT_EQ(served.flags, DRIVE_FLAG_SERVED);
    // The size is the host file's five bytes, including the load address.
    EXPECT_EQ(served.size, 5);
    EXPECT_NE(entry("other"), nullptr);
    EXPECT_NE(entry("sub"), nullptr);
    // The name typed in capitals finds the lower-case listed name, and the load returns the host
    // file's bytes.
    EXPECT_EQ(text_of(load("MY GAME")), "\x01\x08xyz");

    dir_.write(DRIVE_INDEX_FILE, "other prg \"OTHER\"\n");
    ASSERT_TRUE(store_scan());
    // In indexed mode the served program still leads, followed only by the index's entries; "sub"
    // and the host file are not in the index.
    ASSERT_EQ(Directory.count, 2);
    EXPECT_STREQ(Directory.entries[0].name, "my game");
    EXPECT_STREQ(Directory.entries[1].name, "OTHER");
    ASSERT_TRUE(store_write_index());
    // The rewritten index leaves the served program out.
    EXPECT_EQ(dir_.read(DRIVE_INDEX_FILE), "other prg \"OTHER\"\n");
    // Removing the index returns the directory to plain mode for the rest of the test.
    unlink(dir_.file(DRIVE_INDEX_FILE).c_str());

    ASSERT_EQ(chdir("sub"), 0);
    ASSERT_TRUE(store_scan());
    // The program is served only in the directory given, so the empty "sub" lists nothing.
    EXPECT_EQ(Directory.count, 0);
    ASSERT_EQ(chdir(".."), 0);
    // A directory that cannot be found serves no program.
    store_serve_program("", "", "");
    ASSERT_TRUE(store_scan());
    // Once serving ends, the program's file lists as an ordinary plain entry under its host name,
    // next to "other" and "sub".
    EXPECT_EQ(Directory.count, 3);
    EXPECT_NE(entry("My Game.PRG"), nullptr);
}

TEST_F(StoreTest, UnreadableDirectoryGivesAnEmptyTable)
{
    ASSERT_EQ(mkdir("locked", 0755), 0);
    dir_.write("locked/f", "x");
    // Mode 0 denies listing. The child expects store_scan to return false and leave an empty
    // table, with its end marker at entries[0]; exit codes 10 to 12 tell which step failed.
    ASSERT_EQ(chmod("locked", 0), 0);
    // Root reads every directory: the scan runs in a child that gave up root.
    EXPECT_EXIT(
        {
            if (chdir("locked") != 0) _exit(10);
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(11);
            bool readable = store_scan();
            _exit(!readable && Directory.count == 0 && Directory.entries[0].name[0] == 0 ? 0 : 12);
        },
        testing::ExitedWithCode(0), "");
    // Read and search rights come back so that the directory and its file can be removed after the
    // test.
    chmod("locked", 0755);
}

TEST_F(StoreTest, CopyKeepsModeAndRefusesBadRequests)
{
    dir_.write("src", std::string(3000, 's'));
    chmod(dir_.file("src").c_str(), 04640);
    // After the two names come append and then truncate, as the cases below show. Asking for both
    // is refused with 2 and creates nothing; a missing source gives 1.
    EXPECT_EQ(store_copy("dst", "src", true, true), 2);
    EXPECT_FALSE(exists("dst"));
    EXPECT_EQ(store_copy("dst", "nothere", false, false), 1);
    // A fresh copy also takes the source's mode, including the set-user bit.
    EXPECT_EQ(store_copy("dst", "src", false, false), 0);
    EXPECT_EQ(dir_.read("dst"), std::string(3000, 's'));
    EXPECT_EQ(mode_of("dst"), mode_t(04640));
    // Without truncate the destination is written from its start and keeps the rest.
    dir_.write("short", "abc");
    dir_.write("long", "0123456789");
    EXPECT_EQ(store_copy("long", "short", false, false), 0);
    EXPECT_EQ(dir_.read("long"), "abc3456789");
    EXPECT_EQ(store_copy("long", "short", true, false), 0);
    EXPECT_EQ(dir_.read("long"), "abc3456789abc");
    // Truncate empties the destination first, so only the source's three bytes remain.
    EXPECT_EQ(store_copy("long", "short", false, true), 0);
    EXPECT_EQ(dir_.read("long"), "abc");
    // Onto itself: nothing lost; appended to itself: doubled once.
    EXPECT_EQ(store_copy("long", "long", false, true), 0);
    EXPECT_EQ(dir_.read("long"), "abc");
    EXPECT_EQ(store_copy("long", "long", true, false), 0);
    EXPECT_EQ(dir_.read("long"), "abcabc");
    // A destination in a directory that does not exist is refused with 2.
    EXPECT_EQ(store_copy("sub/x", "short", false, false), 2);
}

TEST_F(StoreTest, CopyThatCannotBeWrittenWholeLeavesTheDestination)
{
    // A 5000-byte source meets a file size limit of 1000, with truncate asked for.
    dir_.write("src", std::string(5000, 's'));
    dir_.write("dst", "keep");
    FileSizeLimit limit(1000);
    int error = 0;
    // The failure comes back as 2, with EFBIG stored in error. The destination keeps its old
    // contents and no other file is left in the directory.
    EXPECT_EQ(store_copy("dst", "src", false, true, 0, -1, &error), 2);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(dir_.read("dst"), "keep");
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"dst", "src"}));
}

}  // namespace
