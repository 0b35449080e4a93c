// Register file: read-backs, raster line and interrupt, acknowledge and enable,
// memory pointers and the state report.
#include <gtest/gtest.h>

#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "vic_fixture.h"

namespace {

// Each test starts on a fresh chip through vic_machine_init; tests that loop over cases call it
// again per case where one case's state would carry into the next.
class VicRegisters : public ::testing::Test {
protected:
    void SetUp() override { vic_machine_init(); }
};

// One write to an address and the byte a read of the same address must then return.
struct ReadBack {
    uint16_t address;
    uint8_t written;
    uint8_t expected;
};

TEST_F(VicRegisters, ReadBackRules)
{
    // The cases run in order and share one chip, so later reads see earlier writes: the last case
    // writes $44 to the mirror $D040, which leaves $D000 reading $44 instead of the $A7 written
    // first.
    const ReadBack cases[] = {
        {0xD000, 0xA7, 0xA7},  // sprite X: as written
        {0xD00F, 0x33, 0x33},  // sprite 7 Y
        {0xD010, 0x81, 0x81},
        {0xD013, 0x12, 0xE0},  // light pen X: fixed
        {0xD014, 0x12, 0x01},  // light pen Y: fixed
        {0xD015, 0x5A, 0x5A},
        {0xD016, 0x00, 0xC0},  // bits 6-7 read 1
        {0xD016, 0x1F, 0xDF},
        {0xD017, 0xFF, 0xFF},
        {0xD018, 0x14, 0x15},  // bit 0 reads 1
        {0xD01A, 0xFF, 0xF7},  // only bits 0-2 are stored
        {0xD01A, 0x00, 0xF0},
        {0xD01B, 0x0F, 0x0F},
        {0xD020, 0x03, 0xF3},  // colours: four bits, the rest 1
        {0xD020, 0xFE, 0xFE},
        {0xD021, 0x16, 0xF6},
        {0xD024, 0x0C, 0xFC},
        {0xD026, 0x21, 0xF1},
        {0xD02E, 0x07, 0xF7},
        {0xD800, 0x05, 0xF5},  // colour RAM
        {0xDBFF, 0xFA, 0xFA},
        {0xD040, 0x44, 0x44},  // a mirror of $D000
    };
    for (const ReadBack& c : cases) {
        mem_write(c.address, c.written);
        EXPECT_EQ(mem_read(c.address), c.expected) << std::hex << c.address;
    }
    EXPECT_EQ(mem_read(0xD000), 0x44);
    // The $DBFF write of $FA keeps only the low four bits and stores them as $0A x 16 = $A0; the
    // read sets the upper four bits, giving $FA again.
    EXPECT_EQ(ColourRam[0x3FF], 0xA0);  // colour RAM stores colour x 16
    // The register holds only the four colour bits ($06) even though the read-back of $16 shows
    // $F6.
    EXPECT_EQ(Vic.regs[0x21], 0x06);
}

TEST_F(VicRegisters, InterruptLatchReadsBitsFourToSix)
{
    // With nothing latched, only the bits that always read 1 show ($70); with $81 stored, the read
    // is $81 | $70 = $F1.
    EXPECT_EQ(mem_read(0xD019), 0x70);
    Vic.regs[0x19] = 0x81;
    EXPECT_EQ(mem_read(0xD019), 0xF1);
}

TEST_F(VicRegisters, CollisionRegistersClearOnRead)
{
    // Each read returns the stored bits and then zeroes them, so a second read gives 0.
    Vic.regs[0x1E] = 0x03;
    Vic.regs[0x1F] = 0x80;
    mem_write(0xD01E, 0xFF);  // writes are ignored
    EXPECT_EQ(mem_read(0xD01E), 0x03);
    EXPECT_EQ(mem_read(0xD01E), 0x00);
    EXPECT_EQ(mem_read(0xD01F), 0x80);
    EXPECT_EQ(mem_read(0xD01F), 0x00);
}

TEST_F(VicRegisters, ColourWordsFollowTheRegisters)
{
    mem_write(0xD020, 0x0E);
    mem_write(0xD021, 0x06);
    mem_write(0xD02A, 0x07);  // sprite 3
    // Each colour word repeats one byte four times: $0E gives $1E per byte, $06 gives $16 and
    // sprite 3's $07 gives $67.
    EXPECT_EQ(Vic.border_word, 0x1E1E1E1Eu);
    EXPECT_EQ(Vic.background_word, 0x16161616u);
    EXPECT_EQ(Sprites[3].colour_word, 0x67676767u);
    mem_write(0xD001, 50);
    EXPECT_EQ(Sprites[0].start_line, 51);
}

// A new line number becomes readable VicFetch + VicFetchAdd cycles before its action.
TEST_F(VicRegisters, VisibleRasterLine)
{
    run_until_line(100);
    // With the defaults 13 and 2 the new number shows 15 cycles early, so 16 cycles before the
    // action the read still gives 99.
    Cpu.cycles = Vic.line_action_cycle - 16;
    EXPECT_EQ(mem_read(0xD012), 99);
    Cpu.cycles = Vic.line_action_cycle - 15;
    EXPECT_EQ(mem_read(0xD012), 100);

    // With 20 and 5 the switch moves to 25 cycles before the action. The defaults are restored
    // afterwards because these globals persist into later tests.
    VicFetch = 20;
    VicFetchAdd = 5;
    Cpu.cycles = Vic.line_action_cycle - 26;
    EXPECT_EQ(mem_read(0xD012), 99);
    Cpu.cycles = Vic.line_action_cycle - 25;
    EXPECT_EQ(mem_read(0xD012), 100);
    VicFetch = 13;
    VicFetchAdd = 2;

    run_until_line(300);
    Cpu.cycles = Vic.line_action_cycle - 1;
    EXPECT_EQ(mem_read(0xD012), 300 & 0xFF);
    EXPECT_EQ(mem_read(0xD011) & 0x80, 0x80);

    // Just before the first line action of a frame the previous frame's last line shows.
    run_until_line(0);
    Cpu.cycles = Vic.line_action_cycle - 20;
    EXPECT_EQ(mem_read(0xD012), 0x37);
    EXPECT_EQ(mem_read(0xD011) & 0x80, 0x80);
    Cpu.cycles = Vic.line_action_cycle - 10;
    EXPECT_EQ(mem_read(0xD012), 0);
    EXPECT_EQ(mem_read(0xD011) & 0x80, 0);
}

TEST_F(VicRegisters, CompareLineNinthBitComesFromD011)
{
    // Bit 7 of $D011 supplies compare bit 8, so $9B with $10 gives $110. The read masks bit 7
    // because that bit reads back the raster line, not the written value.
    mem_write(0xD011, 0x9B);
    mem_write(0xD012, 0x10);
    EXPECT_EQ(Vic.raster_compare, 0x110);
    EXPECT_EQ(mem_read(0xD011) & 0x7F, 0x1B);
    mem_write(0xD011, 0x1B);
    EXPECT_EQ(Vic.raster_compare, 0x010);
}

struct CompareCase {
    const char* what;
    int compare;     // compare line written
    int64_t offset;  // expected irq cycle minus the next line action's cycle
};

// Raster interrupt scheduling, with the next line action at line 100.
TEST_F(VicRegisters, RasterCompareScheduling)
{
    const CompareCase cases[] = {
        {"the coming line", 100, -13},
        {"a later line", 110, 10 * 63 - 13},
        {"the line just processed: at once", 99, -63 - 13},
        {"a line already past: next frame", 98, -2 * 63 - 13 + 19656},
        {"line 1: next frame", 1, -99 * 63 - 13 + 19656},
        {"the last line of the frame", 311, 211 * 63 - 13},
        {"beyond 311: line compare-312 of the next frame", 400, 300 * 63 - 13},
    };
    for (const CompareCase& c : cases) {
        vic_machine_init();
        run_until_line(100);
        Cpu.cycles = Vic.line_action_cycle - 30;
        // Compare bit 8 is moved to bit 7 of $D011: (c & $100) >> 1 = $80.
        mem_write(0xD011, uint8_t(0x1B | ((c.compare & 0x100) >> 1)));
        mem_write(0xD012, uint8_t(c.compare));
        EXPECT_EQ(int64_t(int32_t(Vic.irq_action_cycle - Vic.line_action_cycle)), c.offset) << c.what;
        EXPECT_EQ(Scheduler.next_action_cycle, std::min(Vic.irq_action_cycle, Vic.line_action_cycle)) << c.what;
    }
}

TEST_F(VicRegisters, CompareLineZeroAfterResetSchedulesNothing)
{
    run_until_line(40);
    // Writing 0 leaves the interrupt unscheduled (CYCLE_IDLE), while the changed value 50
    // schedules one.
    mem_write(0xD012, 0);
    EXPECT_EQ(Vic.irq_action_cycle, CYCLE_IDLE);
    mem_write(0xD012, 50);
    EXPECT_NE(Vic.irq_action_cycle, CYCLE_IDLE);
}

TEST_F(VicRegisters, SameCompareValueTwiceDoesNotMoveTheInterrupt)
{
    run_until_line(40);
    mem_write(0xD012, 50);
    uint32_t first = Vic.irq_action_cycle;
    run_until_line(60);  // the interrupt fired and moved on by a frame
    // After it fires, the interrupt is due one frame later, and a second write of the same value
    // leaves that cycle as it is.
    EXPECT_EQ(Vic.irq_action_cycle, first + 19656);
    mem_write(0xD012, 50);
    EXPECT_EQ(Vic.irq_action_cycle, first + 19656);
}

TEST_F(VicRegisters, RasterInterruptLatchesAndRequests)
{
    run_until_line(40);
    mem_write(0xD012, 45);
    run_until_line(50);
    // Latched but not enabled: bit 0 is set, bit 7 is clear and the line stays down.
    EXPECT_EQ(Vic.regs[0x19], 0x01);  // latched, not enabled: no request
    EXPECT_FALSE(Scheduler.irq_line);

    mem_write(0xD01A, 0x01);
    EXPECT_FALSE(Scheduler.irq_line);  // enabling a latched source raises nothing
    mem_write(0xD019, 0x01);
    run_until_line(0);
    run_until_line(50);
    EXPECT_EQ(Vic.regs[0x19], 0x81);
    EXPECT_TRUE(Scheduler.irq_line);
}

TEST_F(VicRegisters, RasterInterruptEntersTheHandlerWhenIClear)
{
    Cpu.sp = 0xFF;
    Cpu.pc = 0x2000;
    Cpu.status &= ~FLAG_I;
    mem_write(0xD01A, 0x01);
    run_until_line(40);
    mem_write(0xD012, 45);
    run_until_line(45);
    uint32_t due = Vic.irq_action_cycle;
    Cpu.cycles = due;
    Scheduler.next_action();
    EXPECT_EQ(Cpu.pc, 0x1000);  // the test machine's IRQ vector
    EXPECT_EQ(Cpu.cycles, due + 7);
    EXPECT_EQ(Ram[0x1FF], 0x20);
    EXPECT_EQ(Ram[0x1FE], 0x00);
    EXPECT_TRUE(Cpu.status & FLAG_I);
}

// The opcode stored at PC tells the $D019 write which instruction makes it. Read-modify-write
// opcodes clear the whole latch, while stores clear only the bits written.
struct AckCase {
    const char* what;
    uint8_t latch, enable, opcode, value;
    uint8_t cia1_flags;
    uint8_t latch_after;
    bool irq_line_after;
};

TEST_F(VicRegisters, AcknowledgeRules)
{
    // Example: latch $87, enable $07, STA $01 clears bit 0 and leaves $06; bits 1-2 are still
    // latched and enabled, so bit 7 stays ($86) and the line stays up.
    const AckCase cases[] = {
        {"STA clears the raster bit", 0x81, 0x01, 0x8D, 0x01, 0x00, 0x00, false},
        {"STA $01 with collisions still enabled keeps bit 7", 0x87, 0x07, 0x8D, 0x01, 0x00, 0x86, true},
        {"STX behaves as STA", 0x87, 0x07, 0x8E, 0x01, 0x00, 0x86, true},
        {"INC clears the whole register", 0x87, 0x07, 0xEE, 0x01, 0x00, 0x00, false},
        {"DEC abs,X clears the whole register", 0x87, 0x07, 0xDE, 0x00, 0x00, 0x00, false},
        {"LSR clears the whole register", 0x87, 0x07, 0x4E, 0x00, 0x00, 0x00, false},
        {"SLO abs (combined RMW) clears", 0x87, 0x07, 0x0F, 0x00, 0x00, 0x00, false},
        {"ISC abs,X (combined RMW) clears", 0x87, 0x07, 0xFF, 0x00, 0x00, 0x00, false},
        {"STA $07 clears every source", 0x87, 0x07, 0x8D, 0x07, 0x00, 0x00, false},
        {"latched but masked stays without bit 7", 0x85, 0x01, 0x8D, 0x01, 0x00, 0x04, false},
        {"INC with nothing enabled still latched acts as a write", 0x05, 0x01, 0xEE, 0x01, 0x00, 0x04, false},
        {"CIA1 keeps the line up", 0x81, 0x01, 0x8D, 0x01, 0x81, 0x00, true},
    };
    for (const AckCase& c : cases) {
        vic_machine_init();
        Cpu.pc = 0x3000;
        Ram[0x3000] = c.opcode;
        Vic.regs[0x19] = c.latch;
        Vic.regs[0x1A] = c.enable;
        Cia1.regs[13] = c.cia1_flags;
        Scheduler.irq_line = true;
        mem_write(0xD019, c.value);
        EXPECT_EQ(Vic.regs[0x19], c.latch_after) << c.what;
        EXPECT_EQ(Scheduler.irq_line, c.irq_line_after) << c.what;
    }
    // CIA1's flags are cleared so the tests that follow do not see its bit 7.
    Cia1.regs[13] = 0;
}

TEST_F(VicRegisters, MaskingTheLatchedSourcesDropsTheRequest)
{
    Vic.regs[0x19] = 0x83;
    Vic.regs[0x1A] = 0x03;
    Scheduler.irq_line = true;
    // Enable $02 still covers latched bit 1, so bit 7 stays set; enable $04 covers nothing
    // latched, so bit 7 drops, leaving $03.
    mem_write(0xD01A, 0x02);  // still one latched source enabled
    EXPECT_EQ(Vic.regs[0x19], 0x83);
    EXPECT_TRUE(Scheduler.irq_line);
    mem_write(0xD01A, 0x04);
    EXPECT_EQ(Vic.regs[0x19], 0x03);
    EXPECT_FALSE(Scheduler.irq_line);
    // Bits 4-7 of the read are 1 and bit 3 reads 0, as in the read-back case $FF -> $F7.
    EXPECT_EQ(mem_read(0xD01A), 0xF4);
}

struct PointerCase {
    uint8_t pra, ddra, d018;
    uint32_t bank, matrix, bitmap;
    int charset_rom;  // offset in the Character ROM, or -1
    uint32_t charset_ram;
};

TEST_F(VicRegisters, BankAndPointerSelection)
{
    // The bank is 3 minus the port value, with input bits read as 1: pra 0 and ddra 1 give 0 | 2 =
    // 2, hence bank 1 ($4000). With $D018 = $3E, the matrix is bank + 3 x $400 = $CC00. The bitmap
    // is bank + $2000 (bit 3), and the charset is bank + 7 x $800 = $F800.
    const PointerCase cases[] = {
        {0x03, 0x03, 0x14, 0x0000, 0x0400, 0x0000, 0x000, 0},          // bank 0: upper-case ROM set
        {0x03, 0x03, 0x16, 0x0000, 0x0400, 0x0000, 0x800, 0},          // lower-case ROM set
        {0x00, 0x03, 0x14, 0xC000, 0xC400, 0xC000, -1, 0xD000},        // bank 3: RAM
        {0x02, 0x03, 0x14, 0x4000, 0x4400, 0x4000, -1, 0x5000},        // bank 1: RAM
        {0x01, 0x03, 0x14, 0x8000, 0x8400, 0x8000, 0x000, 0},          // bank 2: ROM
        {0x00, 0x00, 0x14, 0x0000, 0x0400, 0x0000, 0x000, 0},          // inputs select bank 0
        {0x00, 0x01, 0x14, 0x4000, 0x4400, 0x4000, -1, 0x5000},        // only bit 0 output
        {0x03, 0x03, 0xF8, 0x0000, 0x3C00, 0x2000, -1, 0x2000},        // bitmap at $2000
        {0x03, 0x03, 0x1A, 0x0000, 0x0400, 0x2000, -1, 0x2800},
        {0x00, 0x03, 0x3E, 0xC000, 0xCC00, 0xE000, -1, 0xF800},
    };
    for (const PointerCase& c : cases) {
        Cia2.regs[0] = c.pra;
        Cia2.regs[2] = c.ddra;
        // CIA2's registers are set directly, so the bank is recomputed before $D018 is written.
        vic_recompute_pointers();
        mem_write(0xD018, c.d018);
        EXPECT_EQ(Vic.bank_base, c.bank) << int(c.pra) << " " << int(c.d018);
        EXPECT_EQ(Vic.matrix_base, c.matrix);
        EXPECT_EQ(Vic.bitmap_base, c.bitmap);
        if (c.charset_rom >= 0)
            EXPECT_EQ(Vic.charset_base, CharacterRom + c.charset_rom);
        else
            EXPECT_EQ(Vic.charset_base, Ram + c.charset_ram);
    }
    Cia2.regs[0] = Cia2.regs[2] = 0;
}

TEST_F(VicRegisters, StateReport)
{
    Cia2.regs[0] = 0x01;
    Cia2.regs[2] = 0x03;
    mem_write(0xD018, 0x16);
    // $3B sets the bitmap bit; in the second report, $5B with $D016 $18 combines ECM and
    // multicolour, which is reported as Illegal.
    mem_write(0xD011, 0x3B);
    testing::internal::CaptureStdout();
    vic_report();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VicFetch 13 VicFetchAdd 2\n"
              "Bank $8000 V-Ram $8400 B-Ram $8000 C-Ram $C800\n"
              "Displaymode: Bitmap\n");
    Cia2.regs[0] = Cia2.regs[2] = 0;
    vic_recompute_pointers();
    mem_write(0xD018, 0x1C);
    mem_write(0xD011, 0x5B);
    mem_write(0xD016, 0x18);
    testing::internal::CaptureStdout();
    vic_report();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VicFetch 13 VicFetchAdd 2\n"
              "Bank $0000 V-Ram $0400 B-Ram $2000 C-Ram $3000\n"
              "Displaymode: Illegal\n");
}

TEST_F(VicRegisters, RendererSelection)
{
    const struct {
        uint8_t d011, d016;
        int renderer;
    } cases[] = {
        {0x1B, 0x08, 0}, {0x1B, 0x18, 1}, {0x3B, 0x08, 2}, {0x3B, 0x18, 3},
        {0x5B, 0x08, 4}, {0x5B, 0x18, 5}, {0x7B, 0x08, 6}, {0x7B, 0x18, 7},
    };
    // The renderer index is ECM x 4 + bitmap x 2 + multicolour (bit 4 of $D016): $7B with $18
    // gives 7.
    for (const auto& c : cases) {
        mem_write(0xD016, c.d016);
        mem_write(0xD011, c.d011);
        EXPECT_EQ(Vic.line_renderer, c.renderer);
        // The chip goes back to plain text between the two orders, so the second check cannot pass
        // on the state the first one left.
        mem_write(0xD011, 0x1B);
        mem_write(0xD016, 0x08);
        mem_write(0xD011, c.d011);  // the other order
        mem_write(0xD016, c.d016);
        EXPECT_EQ(Vic.line_renderer, c.renderer);
    }
}

}  // namespace
