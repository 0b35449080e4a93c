// The free firmware's start-up and command shell on the real interpreter, with the
// drive serving a temporary directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "firmware_machine.h"

namespace {

// Returns a copy of `size` bytes of the emulated RAM from `address` on, so a test can compare a
// whole range with an expected vector in one check.
std::vector<uint8_t> ram(uint16_t address, size_t size)
{
    return std::vector<uint8_t>(Ram + address, Ram + address + size);
}

// The row after the last one that reads exactly `command`: where its output starts.
int output_row(const FirmwareMachine& m, const std::string& command)
{
    // Scans from the bottom row (24) up, so when a command was typed more than once (as "@" is)
    // the latest copy wins; -1 means no row matches.
    for (int r = 24; r >= 0; r--)
        if (m.row(r) == command) return r + 1;
    return -1;
}

// The last row of output of `command`: the one before the prompt that follows it.
std::string last_output(const FirmwareMachine& m, const std::string& command)
{
    // Walks down from the command's first output row to the first READY. prompt. Example: command
    // on row 5, output on rows 6 and 7, READY. on row 8 gives row 7. If READY. directly follows
    // the command, the answer is "(no output)".
    int first = output_row(m, command);
    if (first < 0) return "(command not on the screen)";
    for (int r = first; r < 25; r++)
        if (m.row(r) == "READY.") return r > first ? m.row(r - 1) : "(no output)";
    return "(no prompt after the command)";
}

}  // namespace

// After eight frames the shell waits at its prompt with the cursor at the start of the next row,
// and interrupts are enabled.
TEST(Boot, PromptWithInterruptsOnWithinEightFrames)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    int ready = m.find_row("READY.");
    ASSERT_GE(ready, 0) << m.screen();
    EXPECT_NE(m.find_row("FREE FIRMWARE"), -1) << m.screen();
    // The cursor sits on the row just below READY., at its first column.
    EXPECT_EQ(Ram[CURSOR_ROW], ready + 1);
    EXPECT_EQ(Ram[CURSOR_COLUMN], 0);
    EXPECT_EQ(Cpu.status & FLAG_I, 0) << "waiting for keys with interrupts off";
    // These tests treat $A2 as the low byte of the interrupt-driven count, so a value above zero
    // means the clock interrupt has run at least once.
    EXPECT_GT(Ram[0xA2], 0) << "no clock interrupt ran";
}

TEST(Boot, ClockInterruptRunsSixtyTimesASecond)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    // The count is read as two bytes, $A1 high and $A2 low, so a low byte that wraps during the
    // second still counts correctly.
    int before = Ram[0xA1] * 256 + Ram[0xA2];
    m.run_frames(50);  // 50 frames of 19656 cycles: one second of the 985248 Hz clock
    int jiffies = Ram[0xA1] * 256 + Ram[0xA2] - before;
    // One interrupt either way is allowed, because the 50 frames need not start and end at the
    // same point between interrupts.
    EXPECT_GE(jiffies, 59);
    EXPECT_LE(jiffies, 61);
}

// One row of the command table: the text typed and the last line printed before the prompt.
struct CommandCase {
    const char* typed;
    const char* expected;  // the last row of output, before the prompt
};

class ShellCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ShellCommand, Answers)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    // "~" ends the typed line.
    m.type(std::string(GetParam().typed) + "~");
    std::string command = GetParam().typed;
    // The screen shows the echoed command in capitals, so the search uses the upper-cased text.
    for (char& c : command) c = char(toupper(c));
    EXPECT_EQ(last_output(m, command), GetParam().expected) << m.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShellCommand,
    ::testing::Values(CommandCase{"help", "NUMBERS: DECIMAL, OR HEX AS $C000"},
                      CommandCase{"frob", "?UNKNOWN COMMAND - TYPE HELP"},
                      CommandCase{"listen", "?UNKNOWN COMMAND - TYPE HELP"},
                      CommandCase{"sys", "?SYNTAX ERROR"},
                      CommandCase{"sys 70000", "?ILLEGAL QUANTITY"},
                      CommandCase{"poke 1,300", "?ILLEGAL QUANTITY"},
                      CommandCase{"list 10", "?SYNTAX ERROR"},
                      CommandCase{"load", "?MISSING FILE NAME"},
                      CommandCase{"load\"x\",9", "?DEVICE NOT PRESENT"},
                      CommandCase{"load\"x\",2", "?ILLEGAL DEVICE NUMBER"},
                      CommandCase{"save\"x\",1", "?DEVICE NOT PRESENT"},
                      CommandCase{"run", "?NOTHING TO RUN"},
                      CommandCase{"peek", "?SYNTAX ERROR"},
                      CommandCase{"sys $", "?SYNTAX ERROR"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) {
        // A test name is the table index plus the typed text, with each non-alphanumeric character
        // turned into '_'. For example, index 8, load"x",9 becomes 8_load_x__9. The index keeps
        // names such as the two "sys" cases apart.
        std::string name = std::to_string(info.index) + "_";
        for (const char* c = info.param.typed; *c; c++) name += isalnum(uint8_t(*c)) ? *c : '_';
        return name;
    });

TEST(Shell, PokeWritesWhatPeekReads)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("poke 49152,171~");
    EXPECT_EQ(Ram[0xC000], 171);
    // Hex with $ works for both address and value, and PEEK answers in decimal: $5A prints as 90.
    m.type("poke $c001,$5a~peek 49153~");
    EXPECT_EQ(m.row(output_row(m, "PEEK 49153")), "90") << m.screen();
}

TEST(Shell, DirectoryListsTheDisk)
{
    TempDir disk;
    // 298 data bytes plus the two-byte load address make the 300 bytes.
    disk.write("alpha", data_file(0x0801, 298));  // 300 bytes: 2 blocks
    disk.write("beta", data_file(0x0801, 10));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("$~");
    // The header is the first row after the echoed "$".
    int header = output_row(m, "$");
    ASSERT_GT(header, 0) << m.screen();
    EXPECT_EQ(m.row(header).substr(0, 3), "0 \"") << m.screen();
    int alpha = m.find_row("\"ALPHA\"");
    int beta = m.find_row("\"BETA\"");
    ASSERT_GT(alpha, header) << m.screen();
    ASSERT_GT(beta, header) << m.screen();
    EXPECT_EQ(m.row(alpha), "2    \"ALPHA\"           :PRG") << m.screen();
    EXPECT_EQ(m.row(beta), "1    \"BETA\"            :PRG") << m.screen();
    // The header row and the two file rows come first, so the free-blocks line is three rows below
    // the header.
    EXPECT_NE(m.row(header + 3).find("BLOCKS FREE."), std::string::npos) << m.screen();
    EXPECT_EQ(m.row(header + 4), "READY.");
    // "$" reads the drive without touching the program area.
    EXPECT_EQ(Ram[0x0802], 0);
}

TEST(Shell, LoadedDirectoryLists)
{
    TempDir disk;
    disk.write("alpha", data_file(0x0801, 298));
    FirmwareMachine m(disk);
    m.run_frames(8);
    // Loading "$" puts the directory into the program area as a program that LIST prints.
    m.type("load\"$\",8~");
    m.type("list~");
    int listed = output_row(m, "LIST");
    ASSERT_GT(listed, 0) << m.screen();
    EXPECT_EQ(m.row(listed).substr(0, 3), "0 \"") << m.screen();
    EXPECT_EQ(m.row(listed + 1), "2    \"ALPHA\"           :PRG") << m.screen();
    EXPECT_NE(m.row(listed + 2).find("BLOCKS FREE."), std::string::npos) << m.screen();
}

TEST(Shell, SaveAndLoadRoundTripByteForByte)
{
    TempDir disk;
    std::vector<uint8_t> original = data_file(0x0801, 1000);
    disk.write("original", original);
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"original\",8~");
    // 1000 bytes from $0801 end at $0801 + 999 = $0BE8.
    EXPECT_NE(m.find_row("LOADED $0801-$0BE8"), -1) << m.screen();
    m.type("save\"copy\",8~", 60);
    // The saved copy must match the file that was loaded, load address included.
    EXPECT_EQ(disk.read("copy"), disk.read("original")) << m.screen();
    m.type("new~");
    // NEW clears the program area, so the following load must restore it rather than find old
    // bytes.
    EXPECT_EQ(Ram[0x0802], 0);
    m.type("load\"copy\",8~");
    // The file's first two bytes are its load address, not data, so they are skipped.
    EXPECT_EQ(ram(0x0801, 1000), std::vector<uint8_t>(original.begin() + 2, original.end()));
}

TEST(Shell, LoadAddressFollowsTheSecondaryAddress)
{
    TempDir disk;
    std::vector<uint8_t> file = data_file(0xC000, 100);
    std::vector<uint8_t> data(file.begin() + 2, file.end());
    disk.write("high", file);
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"high\",8~");
    // 100 bytes placed at $0801 end at $0864. With ,1 they go to $C000 and end at $C063.
    EXPECT_EQ(ram(0x0801, 100), data) << "without ,1 the program goes to the program area";
    EXPECT_NE(m.find_row("LOADED $0801-$0864"), -1) << m.screen();
    m.type("load\"high\",8,1~");
    EXPECT_EQ(ram(0xC000, 100), data);
    EXPECT_NE(m.find_row("LOADED $C000-$C063"), -1) << m.screen();
}

TEST(Shell, FailuresShowTheDriveStatus)
{
    TempDir disk;
    disk.write("there", data_file(0x0801, 10));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"missing\",8~");
    EXPECT_EQ(m.row(output_row(m, "SEARCHING FOR MISSING")), "?LOAD FAILED: 62,FILE NOT FOUND,00,00")
        << m.screen();
    m.type("save\"there\",8~");
    // Saving over an existing name without @ is refused with 63, and the file keeps its bytes.
    EXPECT_EQ(m.row(output_row(m, "SAVING THERE")), "?SAVE FAILED: 63,FILE EXISTS,00,00") << m.screen();
    std::vector<uint8_t> there = data_file(0x0801, 10);
    EXPECT_EQ(disk.read("there"), std::string(there.begin(), there.end()));
    // With @ before the name the file is replaced.
    m.type("new~save\"@there\",8~");
    // After NEW the saved file holds only the load address $0801, low byte first, and two zero
    // bytes.
    EXPECT_EQ(disk.read("there"), std::string("\x01\x08\x00\x00", 4)) << m.screen();
}

// A SAVE the drive cannot finish (the file grows past the size the host allows) shows
// the drive's reason, and the old file stays as it was.
TEST(Shell, SaveThatFailsAfterTheFirstBytesShowsTheReason)
{
    TempDir disk;
    std::vector<uint8_t> big = data_file(0x0801, 6000), old = data_file(0x0801, 100);
    disk.write("big", big);
    disk.write("old", old);
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"big\",8~");
    // 6000 bytes from $0801 end at $0801 + 5999 = $1F70.
    ASSERT_NE(m.find_row("LOADED $0801-$1F70"), -1) << m.screen();
    {
        // The limit lasts until the closing brace. Both saves write 6002 bytes, past 4096, so each
        // fails partway.
        FileSizeLimit limit(4096);
        m.type("save\"@old\",8~", 60);
        m.type("save\"new\",8~", 60);
    }
    EXPECT_EQ(m.row(output_row(m, "SAVING @OLD")), "?SAVE FAILED: 28,WRITE ERROR,00,00") << m.screen();
    EXPECT_EQ(m.row(output_row(m, "SAVING NEW")), "?SAVE FAILED: 28,WRITE ERROR,00,00") << m.screen();
    // A failed replacing save leaves the old file unchanged.
    EXPECT_EQ(disk.read("old"), std::string(old.begin(), old.end()));
    // A failed new save leaves an empty file on the host.
    EXPECT_EQ(file_bytes(disk.file("new")), std::vector<uint8_t>{});
    // Within the limit the same SAVE works and says nothing more.
    m.type("save\"@old\",8~", 60);
    EXPECT_EQ(m.row(output_row(m, "SAVING @OLD")), "READY.") << m.screen();
    EXPECT_EQ(disk.read("old"), std::string(big.begin(), big.end()));
}

TEST(Shell, DriveStatusAndCommands)
{
    TempDir disk;
    disk.write("junk", data_file(0x0801, 10));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("@~");
    std::string identification = m.row(output_row(m, "@"));
    // The first status read after the reset gives the drive's identification, code 73.
    EXPECT_EQ(identification.substr(0, 3), "73,") << m.screen();
    m.type("@~");
    // Once read, the status reverts to 00,OK.
    EXPECT_EQ(m.row(output_row(m, "@")), "00,OK,00,00") << m.screen();
    m.type("@s:junk~");
    EXPECT_EQ(m.row(output_row(m, "@S:JUNK")), "01,FILES SCRATCHED,01,00") << m.screen();
    struct stat st;
    // After the scratch, stat must fail because the file is gone.
    EXPECT_NE(stat(disk.file("junk").c_str(), &st), 0) << "the file is still there";
}

TEST(Shell, RunStartsTheSysLineOfTheProgramArea)
{
    TempDir disk;
    disk.write("echo", test_program("echo"));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"echo\",8~run~");
    // The echo program prints KEYS:, shows each typed key in brackets up to the end of the line,
    // then prints BYE and returns to the prompt.
    EXPECT_NE(m.find_row("KEYS:"), -1) << m.screen();
    m.type("ab~");
    int keys = m.find_row("KEYS:");
    EXPECT_EQ(m.row(keys), "KEYS:[A][B]") << m.screen();
    EXPECT_EQ(m.row(keys + 1), "BYE") << m.screen();
    EXPECT_EQ(m.row(keys + 2), "READY.") << m.screen();
}

TEST(Shell, RunStartsOtherProgramsAtTheirLoadAddress)
{
    TempDir disk;
    // At $C000: LDA #$5A; STA $C100; RTS.
    disk.write("marker", std::vector<uint8_t>{0x00, 0xC0, 0xA9, 0x5A, 0x8D, 0x00, 0xC1, 0x60});
    disk.write("data", data_file(0x0801, 20));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"marker\",8,1~run~");
    EXPECT_EQ(Ram[0xC100], 0x5A) << m.screen();
    m.type("load\"data\",8~run~");
    // A program loaded into the program area runs only through a SYS line, and plain data has
    // none.
    EXPECT_EQ(m.row(output_row(m, "RUN")), "?NO SYS LINE: NOT MACHINE CODE") << m.screen();
}

TEST(Shell, SysPassesAndKeepsTheRegisters)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    // At $C000: INX; INY; STA $C100; RTS.
    const uint8_t code[] = {0xE8, 0xC8, 0x8D, 0x00, 0xC1, 0x60};
    for (size_t i = 0; i < sizeof code; i++) Ram[0xC000 + i] = code[i];
    // 780, 781 and 782 ($030C-$030E) hold A, X and Y for SYS. The code stores A = 7, and the
    // values read back show X 1 → 2 and Y 2 → 3 after INX and INY.
    m.type("poke 780,7~poke 781,1~poke 782,2~sys 49152~");
    EXPECT_EQ(Ram[0xC100], 7);
    EXPECT_EQ(Ram[0x030D], 2) << "X after the call";
    EXPECT_EQ(Ram[0x030E], 3) << "Y after the call";
}

// Keys typed while a slow command runs pile up in the firmware's keyboard buffer, which
// holds ten: the rest of the text waits until the shell takes keys again, and every
// command after the slow one arrives whole.
TEST(Shell, TextTypedAfterASlowCommandArrivesWhole)
{
    TempDir disk;
    // 200 files make the directory listing take long enough to stand in as a slow command.
    for (int i = 0; i < 200; i++) disk.write("listed" + std::to_string(i), data_file(0x0801, 300));
    FirmwareMachine m(disk);
    m.run_frames(8);
    // At $C000, about four seconds: LDA #12; STA $FB; 12 x 256 x 256 turns of DEX; BNE;
    // with DEY and DEC $FB around them; RTS.
    const uint8_t delay[] = {0xA9, 0x0C, 0x85, 0xFB, 0xA0, 0x00, 0xA2, 0x00, 0xCA, 0xD0,
                             0xFD, 0x88, 0xD0, 0xF8, 0xC6, 0xFB, 0xD0, 0xF2, 0x60};
    for (size_t i = 0; i < sizeof delay; i++) Ram[0xC000 + i] = delay[i];
    for (const char* slow : {"sys 49152~", "$~"}) {
        SCOPED_TRACE(slow);
        // The targets are cleared before each round, so the second round cannot pass on the first
        // round's bytes.
        for (int i = 0; i < 4; i++) Ram[0xC100 + i] = 0;
        // Four POKE lines, far more than ten keys, are typed while the slow command still runs.
        m.type(std::string(slow) + "poke 49408,11~poke 49409,22~poke 49410,33~poke 49411,44~");
        EXPECT_EQ(ram(0xC100, 4), (std::vector<uint8_t>{11, 22, 33, 44})) << m.screen();
    }
}

TEST(Shell, BrkAndRestoreReturnToThePrompt)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    Ram[0xC000] = 0x00;  // BRK
    m.type("sys 49152~");
    // BRK prints the address of the break on the top row, followed by the prompt.
    EXPECT_EQ(m.row(0), "BREAK AT $C000") << m.screen();
    EXPECT_EQ(m.row(1), "READY.") << m.screen();

    Ram[0xC010] = 0x4C;  // JMP $C010
    Ram[0xC011] = 0x10;
    Ram[0xC012] = 0xC0;
    m.type("sys 49168~");
    // SYS 49168 jumps into the endless JMP $C010 loop, so the processor stays at $C010 until
    // something interrupts it.
    EXPECT_EQ(Cpu.pc, 0xC010);
    nmi_request();  // the RESTORE key
    m.run_frames(5);
    EXPECT_EQ(m.row(0), "READY.") << m.screen();
    m.type("peek 49168~");
    // 76 is $4C, the JMP opcode: returning through RESTORE left the loop's code in memory.
    EXPECT_EQ(m.row(2), "76") << m.screen();
}

TEST(KernelFiles, WriteAndReadASequentialFile)
{
    TempDir disk;
    disk.write("files", test_program("files"));
    FirmwareMachine m(disk);
    m.run_frames(8);
    m.type("load\"files\",8~run~");
    EXPECT_EQ(m.row(output_row(m, "RUN")), "READ:HELLO FILE") << m.screen();
    EXPECT_EQ(disk.read("notes"), "HELLO FILE");
    struct stat st;
    ASSERT_EQ(stat(disk.file("notes").c_str(), &st), 0);
    // The host file carries the set-user-ID bit as the sequential-file mark.
    EXPECT_TRUE(st.st_mode & S_ISUID) << "a sequential file is marked as such on the host";
}

TEST(Shell, FilesAddedWhileRunningAreFound)
{
    TempDir disk;
    FirmwareMachine m(disk);
    m.run_frames(8);
    // The drive read the directory at the reset; the file comes later.
    disk.write("later", data_file(0x0801, 10));
    m.type("$~");
    // The directory is read again at "$", so a file written after the reset appears.
    EXPECT_NE(m.find_row("\"LATER\""), -1) << m.screen();
    disk.write("latest", data_file(0x0801, 20));
    m.type("load\"latest\",8~");
    // 20 bytes from $0801 end at $0814.
    EXPECT_NE(m.find_row("LOADED $0801-$0814"), -1) << m.screen();
}
