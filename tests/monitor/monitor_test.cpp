#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "test_support.h"

namespace {

// The monitor of the real program on a pipe: the test ROM stops in the monitor at
// $E00A through an unknown emulator trap. `options` go before the ROM image's.
ProcessResult monitor_session(const std::string& commands, const std::string& rom = "monitor",
                              const std::vector<std::string>& options = {})
{
    return run_rom(test_rom(rom), options, commands);
}

const std::string Entry =
    "Illegal emulator trap 9 at $E00A\n"
    "PC=$E00A A=$12 X=$34 Y=$56 S=$FF P=$34 --*BI--- Cycle(15)\n"
    "$E00A: Emul\t#$09\n";

TEST(Monitor, SteppingOverSubroutinesAndBranches)
{
    ProcessResult r = monitor_session("pc e00c\nr\nn\nu\nu\nu\nu\ng\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Entry +
                         ".."
                         "PC=$E00C A=$12 X=$34 Y=$56 S=$FF P=$34 --*BI--- Cycle(15)\n"
                         "$E00C: JSR\t$E01B\n"
                         ".Breakpoint (tempory)\n"
                         "PC=$E00F A=$77 X=$34 Y=$56 S=$FF P=$34 --*BI--- Cycle(31)\n"
                         "$E00F: LDX\t#$00\n"
                         ".PC=$E011 A=$77 X=$00 Y=$56 S=$FF P=$36 --*BI-Z- Cycle(33)\n"
                         "$E011: INX\t\n"
                         ".PC=$E012 A=$77 X=$01 Y=$56 S=$FF P=$34 --*BI--- Cycle(35)\n"
                         "$E012: CPX\t#$03\n"
                         ".PC=$E014 A=$77 X=$01 Y=$56 S=$FF P=$B4 N-*BI--- Cycle(37)\n"
                         "$E014: BNE\t-05\t=$E011\n"
                         ".Breakpoint (tempory)\n"
                         "PC=$E016 A=$77 X=$03 Y=$56 S=$FF P=$37 --*BI-ZC Cycle(53)\n"
                         "$E016: STA\t$0400\t=$FF\n"
                         ".");
}

TEST(Monitor, BreakpointsAndContinuingOnTheTrap)
{
    struct Case {
        const char* commands;
        const char* expected_after_entry;
    };
    const Case cases[] = {
        // c continues until the breakpoint; g without an address clears it and runs to the end.
        {"b e016\npc e00c\nc\ng\n",
         "...Breakpoint\n"
         "PC=$E016 A=$77 X=$03 Y=$56 S=$FF P=$37 --*BI-ZC Cycle(53)\n"
         "$E016: STA\t$0400\t=$FF\n"
         "."},
        // g with an address stops there.
        {"pc e00c\ng e011\nX\n",
         "..Breakpoint\n"
         "PC=$E011 A=$77 X=$00 Y=$56 S=$FF P=$36 --*BI-Z- Cycle(33)\n"
         "$E011: INX\t\n"
         "."},
        // n stops earlier at the breakpoint inside the subroutine.
        {"b e01d\npc e00c\nn\nX\n",
         "...Breakpoint (tempory)\n"
         "PC=$E01D A=$77 X=$34 Y=$56 S=$FD P=$34 --*BI--- [$E00E]  Cycle(23)\n"
         "$E01D: NOP\t\n"
         "."},
        // Continuing without changing PC executes the same trap again.
        {"c\nX\n",
         ".Illegal emulator trap 9 at $E00A\n"
         "PC=$E00A A=$12 X=$34 Y=$56 S=$FF P=$34 --*BI--- Cycle(18)\n"
         "$E00A: Emul\t#$09\n"
         "."},
    };
    for (const Case& c : cases) {
        ProcessResult r = monitor_session(c.commands);
        EXPECT_EQ(r.status, 0) << c.commands << r.err;
        EXPECT_EQ(r.out, Entry + c.expected_after_entry) << c.commands;
    }
}

TEST(Monitor, MemoryCommands)
{
    ProcessResult r = monitor_session(
        "m e100\n"
        "m e100 e10f\n"
        "a e100 e10f\n"
        "e 0400 12\n"
        "m 400 400\n"
        "e 0401=34\n"
        "m 400 400\n"
        "f 0400 0404 ab\n"
        "m 400 400\n"
        "d e00c e016\n"
        "X\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ff = "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF \n";
    EXPECT_EQ(r.out, Entry +
                         ".$E100: 48 45 4C 4C 4F 00 1F 7F 80 C1 FF 20 41 61 0D 01 \n"
                         "$E110: " + ff +
                         ".$E100: 48 45 4C 4C 4F 00 1F 7F 80 C1 FF 20 41 61 0D 01 \n"
                         ".$E100: H E L L O ^-@ ^-_ \x7f ~-^-@ ~-A ~-\x7f   A a ^-M ^-A \n"
                         "..$0400: 12 FF 00 00 FF FF 00 00 FF FF 00 00 FF FF 00 00 \n"
                         "..$0400: 12 00 00 00 FF FF 00 00 FF FF 00 00 FF FF 00 00 \n"
                         "..$0400: AB AB AB AB FF FF 00 00 FF FF 00 00 FF FF 00 00 \n"
                         ".$E00C: JSR\t$E01B\n"
                         "$E00F: LDX\t#$00\n"
                         "$E011: INX\t\n"
                         "$E012: CPX\t#$03\n"
                         "$E014: BNE\t-05\t=$E011\n"
                         "$E016: STA\t$0400\t=$AB\n"
                         ".");
}

// Addresses are 16 bits: a range whose end lies beyond $FFFF ends at $FFFF, and a start
// beyond it is taken in 16 bits, so no end given can make a listing run on and on.
TEST(Monitor, RangesEndAtTheTopOfMemory)
{
    ProcessResult r = monitor_session(
        "m fff0 100000\n"
        "a fff0 7fffffffffffffff\n"
        "d fffe 123456789\n"
        "m 1fff0\n"
        "m 0 ffffffff\n"
        "X\n");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.substr(0, Entry.size()), Entry);
    std::vector<std::string> lines;
    size_t at = Entry.size();
    for (size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // m and a: the one row at $FFF0; d: the instruction at $FFFE; m 1fff0: the row at
    // $FFF0 and, with no end, none past the top; m 0 ffffffff: 4096 rows.
    ASSERT_EQ(lines.size(), 4u + 4096u) << r.out.substr(0, 2000);
    EXPECT_EQ(lines[0].substr(0, 8), ".$FFF0: ");
    EXPECT_EQ(lines[1].substr(0, 8), ".$FFF0: ");
    EXPECT_EQ(lines[2].substr(0, 8), ".$FFFE: ");
    EXPECT_EQ(lines[3].substr(0, 8), ".$FFF0: ");
    EXPECT_EQ(lines[4].substr(0, 8), ".$0000: ");
    EXPECT_EQ(lines.back().substr(0, 7), "$FFF0: ");
}

TEST(Monitor, NumbersAddressesBreakpointAndVectors)
{
    ProcessResult r = monitor_session(
        "#100\n# 100\n# 0x20\n# 010\n"
        "pc 1\npc ffff\npc fffe\nr\n"
        "b\nb e016\nb\nB\nb\n"
        "v\nS\nz\nX\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Entry +
                         ".$0000, 00000\n"
                         ".$0064, 00100\n"
                         ".$0020, 00032\n"
                         ".$0008, 00008\n"
                         ".Bad address!\n"
                         ".Bad address!\n"
                         "..PC=$FFFE A=$12 X=$34 Y=$56 S=$FF P=$34 --*BI--- Cycle(15)\n"
                         // $1F is ASLORA abs,X; its operand's high byte comes from $0000.
                         "$FFFE: ASLORA\t$00E0,X\t=[$0114]=$00\n"
                         ".Breakpoint $0000\n"
                         "..Breakpoint $E016\n"
                         "..Breakpoint $0000\n"
                         ".Irq/Brk vector $E01F\n"
                         "Nmi     vector $E01F\n"
                         "...");
}

TEST(Monitor, HelpWorkingDirectoryAndEndOfInput)
{
    // The ROM stops at an unknown trap: the end of the input after that fatal stop ends
    // the program with its status, the exit command with 0.
    ProcessResult help = monitor_session("?\n");
    EXPECT_EQ(help.status, EXIT_FATAL_STOP);
    EXPECT_EQ(help.out, Entry +
                            ".\nMonitor help\n"
                            "# n\tPrint number conversion\n"
                            "%\t\tCycle vertical retrace hook\n"
                            "a [adr] [adr]\tAsciidump from to\n"
                            "b [adr]\t\tset/display break-point (only one for now)\n"
                            "B\t\tdisable break-point\n"
                            "c\t\tcontinue until break-point\n"
                            "C\t\tcontinue until break-point no display\n"
                            "g [adr]\t\tcontinue until break-point\n"
                            "G [adr]\t\tcontinue until break-point no display\n"
                            "n\t\tExecute sub routine without trace\n"
                            "N\t\tExecute sub routine without trace no display\n"
                            "r\t\tDisplay 6510 registers\n"
                            "s\t\tSingle step\n"
                            "RET\t\tSingle step\n"
                            "u\t\tStep until after branch\n"
                            "U\t\tStep until after branch no display\n"
                            "pc [adr]\tSet program counter\n"
                            "d [adr] [adr]\tDisassemble from to\n"
                            "e adr=val\tEdit memory\n"
                            "f adr adr val\tFill memory from to with\n"
                            "m [adr] [adr]\tMemory dump from to\n"
                            "i\t\tPrint emulator state infos\n"
                            "I\t\tPrint sid info\n"
                            "v\t\tPrint 6502 vectors\n"
                            "w dir\tChange working directory to dir\n"
                            "X\t\tExit emulator\n\n"
                            ".\n");
    EXPECT_EQ(monitor_session("X\n").status, 0);

    TempDir elsewhere;
    ProcessResult dirs = monitor_session("w " + elsewhere.path() + "\nw\nw /nonexistent/x\n");
    EXPECT_EQ(dirs.status, EXIT_FATAL_STOP);
    EXPECT_EQ(dirs.out, Entry + ".New working directory `" + elsewhere.path() + "'\n" +
                            ".Current working directory `" + elsewhere.path() + "'\n" +
                            ".Can't change directory to `/nonexistent/x'\n.\n");
}

TEST(Monitor, RetraceHookRing)
{
    ProcessResult r = monitor_session("%\n%\n%\n%\n%\n");
    EXPECT_EQ(r.out, Entry +
                         ".Showing time per frame\n"
                         ".Showing program counter\n"
                         ".Showing time per 20Sec\n"
                         ".Showing nothing\n"
                         ".Showing time per frame\n"
                         ".\n");
}

TEST(Monitor, TimingRun)
{
    ProcessResult r = monitor_session("pc e020\nT\nX\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch m;
    std::regex timing(R"(\.\.Timing: Time=(\d+\.\d\d)s for 39312000 Cycles \(ZUV=39\.90s\)\nPC=\$E020 .* Cycle\((\d+)\)\n\$E020: JMP\t\$E020\n\.$)");
    ASSERT_TRUE(std::regex_search(r.out, m, timing)) << r.out;
    // The action is due 39312000 cycles after the command; JMP takes 3 cycles.
    long cycle = std::stol(m[2]);
    EXPECT_GE(cycle, 15 + 39312000 - 1048575 * 3);  // rebased at most a few times
    std::cout << "Timing run: " << m[1] << " s for 39.90 s of the real machine\n";
}

// The state print of a known chip state: timer A started with force load at cycle 26
// with latch $1234 (due at 26 + 4660 + 1), the volume lost while sound is off, the
// VIC's stored register images and pointers, the frame settings from the options.
TEST(Monitor, StatePrint)
{
    ProcessResult r = monitor_session("i\nX\n", "monitor_state",
                                      {"-f", "10", "-F", "3", "-r", "2", "-u", "3", "-v", "50"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Illegal emulator trap 9 at $E036\n"
              "PC=$E036 A=$1F X=$FF Y=$00 S=$FF P=$34 --*BI--- Cycle(69)\n"
              "$E036: Emul\t#$09\n"
              ".....: 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
              "CIA1:00 00 00 00 34 12 00 00 00 00 00 00 00 00 11 00 \n"
              "CIA2:00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
              "SID1:00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
              "SID2:00 00 00 00 00 00 00 00 10 00 00 00 00 00 00 00 \n"
              "VIC0:00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
              "VIC1:00 1B 00 00 00 00 D8 00 15 00 00 00 00 00 00 00 \n"
              "VIC2:0E 06 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
              "Config - - -\n"
              "Cycle=69 Action=126 Next in=57\n"
              "Cia1: Mask $01 Alarm: -- 00 00 00 00\n"
              "  TimerA=    4660 Latch=    4660 Action=    4687\n"
              "  TimerB=       0 Latch=       0 Action=      -1\n"
              "Cia2: Mask $00 Alarm: -- 00 00 00 00\n"
              "  TimerA=       0 Latch=       0 Action=      -1\n"
              "  TimerB=       0 Latch=       0 Action=      -1\n"
              "Vic:   Action=126 IrqAction=-1\n"
              "  Rasterline=2 ($002) IrqRasterline=0 ($000)\n"
              "VicFetch 10 VicFetchAdd 3\n"
              "Bank $0000 V-Ram $0400 B-Ram $0000 C-Ram $C000\n"
              "Displaymode: Multi-color-text\n"
              "  Updates: 2\tRefreshes: 3\tSyncSpeed: 50\n"
              ".");
}

// The register display disassembles the instruction at PC through the read handlers
// but keeps the read-to-clear latches; a dump reads them for real.
TEST(Monitor, RegisterDisplayKeepsReadToClearLatches)
{
    ProcessResult r = monitor_session("pc e01d\nr\nr\nm dc0d dc0d\nm dc0d dc0d\nX\n", "monitor_latch");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string registers = "PC=$E01D A=$19 X=$FF Y=$00 S=$FF P=$34 --*BI--- Cycle(39)\n"
                                  "$E01D: LDA\t$DC0D\t=$81\n";
    EXPECT_EQ(r.out,
              "Illegal emulator trap 9 at $E01B\n"
              "PC=$E01B A=$19 X=$FF Y=$00 S=$FF P=$34 --*BI--- Cycle(39)\n"
              "$E01B: Emul\t#$09\n"
              ".." + registers + "." + registers +
                  // ICR, CRA after the one-shot underflow, CRB, the ports, DDRs, timer A's
                  // count of 1, timer B, the time of day and the serial register.
                  ".$DC0D: 81 08 00 FF FF 00 00 01 00 00 00 00 00 00 00 00 \n"
                  ".$DC0D: 00 08 00 FF FF 00 00 01 00 00 00 00 00 00 00 00 \n"
                  ".");
}

}  // namespace
