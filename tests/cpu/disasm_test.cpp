// The disassembler's line texts and lengths, and which bytes it reads through the
// memory map's handlers.
#include <string>

#include "cpu_fixture.h"
#include "monitor/disasm.h"

namespace {

// One row of the table: the bytes placed at $1000, the X and Y the processor holds, the exact text
// disassemble must print (no newline), and the length it must return; name becomes the test's
// suffix.
struct DisasmCase {
    const char* name;
    std::vector<uint8_t> bytes;  // at $1000
    uint8_t x, y;
    const char* text;
    int length;
};

class DisasmLine : public CpuTest, public ::testing::WithParamInterface<DisasmCase> {
protected:
    // Seeds the memory the operands reach. For example, ($10,X) with X=2 reads the pointer at
    // $12/$13, which is $1234, so it shows $5A; ($12),Y with Y=4 lands on $1238 and shows $6B.
    void SetUp() override
    {
        CpuTest::SetUp();
        Ram[0x12] = 0x34;
        Ram[0x13] = 0x12;  // ($12) points to $1234
        Ram[0x14] = 0xAB;
        Ram[0x1234] = 0x5A;
        Ram[0x1238] = 0x6B;
        Ram[0x2000] = 0x7C;
        Ram[0x2003] = 0x8D;
        // Reading $FF and then $00 gives the pointer $2F00, so indirect_y_pointer_wraps shows $9E.
        // Addresses $00 and $01 are set through port_write, not Ram.
        Ram[0x00FF] = 0x00;  // ($FF) takes its high byte from $00, the data direction register
        port_write(1, 0x37);
        port_write(0, 0x2F);
        Ram[0x2F00] = 0x9E;
    }
};

TEST_P(DisasmLine, ShowsMnemonicOperandAndValue)
{
    const DisasmCase& c = GetParam();
    poke_bytes(0x1000, c.bytes);
    Cpu.x = c.x;
    Cpu.y = c.y;
    testing::internal::CaptureStdout();
    // Only the printed text and the returned length are checked, so a BRK followed by $12 must
    // still count as one byte.
    int length = disassemble(0x1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_EQ(length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisasmLine,
    ::testing::Values(
        DisasmCase{"immediate", {0xA9, 0x41}, 0, 0, "LDA\t#$41", 2},
        DisasmCase{"implied_trailing_tab", {0x18}, 0, 0, "CLC\t", 1},
        DisasmCase{"brk", {0x00, 0x12}, 0, 0, "BRK\t", 1},
        DisasmCase{"accumulator", {0x0A}, 0, 0, "ASL\tA", 1},
        DisasmCase{"zero_page", {0xA5, 0x14}, 0, 0, "LDA\t$14\t=$AB", 2},
        DisasmCase{"zero_page_x_wraps", {0xB5, 0xF0}, 0x24, 0, "LDA\t$F0,X\t=$AB", 2},
        DisasmCase{"zero_page_y", {0xB6, 0x10}, 0, 0x03, "LDX\t$10,Y\t=$12", 2},
        DisasmCase{"absolute", {0xAD, 0x34, 0x12}, 0, 0, "LDA\t$1234\t=$5A", 3},
        DisasmCase{"absolute_store", {0x8D, 0x00, 0x20}, 0, 0, "STA\t$2000\t=$7C", 3},
        DisasmCase{"absolute_x", {0xBD, 0x34, 0x12}, 4, 0, "LDA\t$1234,X\t=[$1238]=$6B", 3},
        DisasmCase{"absolute_y", {0x79, 0xFE, 0x1F}, 0, 5, "ADC\t$1FFE,Y\t=[$2003]=$8D", 3},
        DisasmCase{"absolute_x_wraps", {0xBD, 0xFF, 0xFF}, 0x13, 0, "LDA\t$FFFF,X\t=[$0012]=$34", 3},
        DisasmCase{"indirect_x", {0xA1, 0x10}, 2, 0, "LDA\t($10,X)\t=[$1234]=$5A", 2},
        DisasmCase{"indirect_y", {0xB1, 0x12}, 0, 4, "LDA\t($12),Y\t=[$1238]=$6B", 2},
        DisasmCase{"indirect_y_pointer_wraps", {0x11, 0xFF}, 0, 0, "ORA\t($FF),Y\t=[$2F00]=$9E", 2},
        DisasmCase{"branch_back", {0xD0, 0xFE}, 0, 0, "BNE\t-02\t=$1000", 2},
        DisasmCase{"branch_forward", {0x10, 0x10}, 0, 0, "BPL\t+16\t=$1012", 2},
        DisasmCase{"jsr", {0x20, 0x00, 0x20}, 0, 0, "JSR\t$2000", 3},
        DisasmCase{"jmp", {0x4C, 0x34, 0x12}, 0, 0, "JMP\t$1234", 3},
        DisasmCase{"trap", {0x02, 0x05}, 0, 0, "Emul\t#$05", 2},
        DisasmCase{"noop_zero_page_as_immediate", {0x04, 0x10}, 0, 0, "NOOP\t#$10", 2},
        DisasmCase{"noop_implied", {0xDA}, 0, 0, "NOOP\t", 1},
        DisasmCase{"noop_absolute_x_as_absolute", {0x1C, 0x34, 0x12}, 0, 0, "NOOP\t$1234", 3},
        DisasmCase{"aslora_with_value", {0x1F, 0x34, 0x12}, 4, 0, "ASLORA\t$1234,X\t=[$1238]=$6B", 3},
        DisasmCase{"roradc_without_value", {0x6F, 0x34, 0x12}, 0, 0, "RORADC\t$1234", 3},
        DisasmCase{"deccmp_ind_y_without_value", {0xD3, 0x12}, 0, 0, "DECCMP\t($12),Y", 2},
        DisasmCase{"incsbc_zp_without_value", {0xE7, 0x14}, 0, 0, "INCSBC\t$14", 2},
        DisasmCase{"ldax", {0xA7, 0x14}, 0, 0, "LDAX\t$14\t=$AB", 2},
        DisasmCase{"standx_zp_without_value", {0x87, 0x14}, 0, 0, "STANDX\t$14", 2},
        DisasmCase{"standx_zp_y_with_value", {0x97, 0x10}, 0, 4, "STANDX\t$10,Y\t=$AB", 2},
        DisasmCase{"andyhi", {0x9C, 0x00, 0x10}, 0, 0, "ANDY+HI+1\t$1000,X", 3},
        DisasmCase{"andxhi", {0x9E, 0x00, 0x10}, 0, 0, "ANDX+HI+1\t$1000,Y", 3},
        DisasmCase{"andaxhi", {0x9F, 0x00, 0x10}, 0, 0, "ANDA+X+HI+1\t$1000,Y", 3},
        DisasmCase{"andnc", {0x0B, 0x80}, 0, 0, "ANDN->C\t#$80", 2},
        DisasmCase{"andlsr", {0x4B, 0x0F}, 0, 0, "ANDLSR\t#$0F", 2},
        DisasmCase{"andtax", {0xAB, 0x0F}, 0, 0, "ANDTAX\t#$0F", 2},
        DisasmCase{"sub", {0xEB, 0x01}, 0, 0, "SUB\t#$01", 2}),
    [](const auto& info) { return std::string(info.param.name); });

class DisasmIllegal : public CpuTest, public ::testing::WithParamInterface<uint8_t> {};

// Every listed opcode prints ILL and takes one byte, even though $34 $12 follows it.
TEST_P(DisasmIllegal, IsIllWithLengthOne)
{
    poke_bytes(0x1000, {GetParam(), 0x34, 0x12});
    testing::internal::CaptureStdout();
    EXPECT_EQ(disassemble(0x1000), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ILL\t");
}

INSTANTIATE_TEST_SUITE_P(Opcodes, DisasmIllegal,
                         ::testing::Values(0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2,
                                           0xF2, 0x2B, 0x6B, 0x83, 0x8B, 0x93, 0x9B, 0xBB, 0xCB));

// Captures what disassemble prints at address. When length is non-null, it also stores the
// returned byte count there.
std::string disassembly_at(uint16_t address, int* length = nullptr)
{
    testing::internal::CaptureStdout();
    int n = disassemble(address);
    if (length) *length = n;
    return testing::internal::GetCapturedStdout();
}

TEST_F(CpuTest, DisasmJmpIndirectWrapsInThePointersPage)
{
    // The pointer $10FF takes its high byte from $1000, in the pointer's own page, not from $1100.
    // That gives $6C34 rather than $9934.
    poke_bytes(0x1000, {0x6C, 0xFF, 0x10});
    Ram[0x10FF] = 0x34;
    Ram[0x1100] = 0x99;
    // $1000 holds the instruction's own opcode $6C: the target's high byte.
    EXPECT_EQ(disassembly_at(0x1000), "JMP\t($10FF)\t=$6C34");
}

TEST_F(CpuTest, DisasmReturnAddressesFromTheStack)
{
    // With S=$F0, RTS reads $FF,$2F from $1F1/$1F2, so $2FFF+1 shows $3000. RTI reads $2F,$30 from
    // $1F2/$1F3, which gives $302F.
    Cpu.sp = 0xF0;
    // RTS: the word at S+1, S+2 plus one; RTI: the word at S+2, S+3 (S+1 is P).
    poke_bytes(0x1F1, {0xFF, 0x2F, 0x30});
    poke_bytes(0x1000, {0x60, 0x40});
    EXPECT_EQ(disassembly_at(0x1000), "RTS\t\t=$3000");
    EXPECT_EQ(disassembly_at(0x1001), "RTI\t\t=$302F");
    // The stack page wraps.
    Cpu.sp = 0xFE;
    // With S=$FE, S+1 is $1FF and S+2 wraps to $100. RTS therefore gives $2211+1=$2212, and RTI
    // reads $100/$101 to give $3322.
    poke_bytes(0x1FF, {0x11});
    poke_bytes(0x100, {0x22, 0x33});
    EXPECT_EQ(disassembly_at(0x1000), "RTS\t\t=$2212");
    EXPECT_EQ(disassembly_at(0x1001), "RTI\t\t=$3322");
}

// The addressed register is read through its handler, with its side effects.
int RegisterReads;
// The returned value is $E0 plus the reads made so far, so the printed value shows how many reads
// came before it.
uint8_t counting_register(uint32_t) { return uint8_t(0xE0 + RegisterReads++); }

// $D000,X with X=$20 addresses the register whose handler is swapped here. The count stays at one
// across JMP and the STANDX store ($8F), which show no value. The old handler is put back at the
// end, because EXPECT failures do not return early.
TEST_F(CpuTest, DisasmReadsTheAddressedRegisterThroughItsHandler)
{
    ReadHandler saved = ReadHandlers[KIND_VIC_FIRST + 0x20];
    ReadHandlers[KIND_VIC_FIRST + 0x20] = counting_register;
    RegisterReads = 0;
    poke_bytes(0x1000, {0xBD, 0x00, 0xD0, 0x4C, 0x20, 0xD0, 0x8F, 0x20, 0xD0});
    Cpu.x = 0x20;
    EXPECT_EQ(disassembly_at(0x1000), "LDA\t$D000,X\t=[$D020]=$E0");
    EXPECT_EQ(RegisterReads, 1);
    // No value, no read.
    EXPECT_EQ(disassembly_at(0x1003), "JMP\t$D020");
    EXPECT_EQ(disassembly_at(0x1006), "STANDX\t$D020");
    EXPECT_EQ(RegisterReads, 1);
    ReadHandlers[KIND_VIC_FIRST + 0x20] = saved;
}

// The opcode and its operand bytes also come through the map: code in the Kernel ROM
// is shown from the ROM, not from the RAM underneath.
TEST_F(CpuTest, DisasmReadsCodeThroughTheMap)
{
    KernelRom[0x0000] = 0xA2;
    KernelRom[0x0001] = 0x07;
    // $EA in RAM under the ROM must not show up: the line comes from KernelRom's $A2 $07.
    Ram[0xE000] = 0xEA;
    int length = 0;
    EXPECT_EQ(disassembly_at(0xE000, &length), "LDX\t#$07");
    EXPECT_EQ(length, 2);
}

// Walking a listing by the returned lengths stays in step with the instructions.
TEST_F(CpuTest, DisasmWalksAListingByItsLengths)
{
    // Nothing is executed, so the indexed lines use the fixture's X, not the LDX's. BNE $F7 from
    // $100B goes back 9 to $1002. RTS with S=$FF reads $FFFF from $100/$101, and adding one wraps
    // it to $0000.
    poke_bytes(0x1000, {0xA2, 0x00, 0xBD, 0x00, 0x20, 0x9D, 0x00, 0x30, 0xE8, 0xD0, 0xF7, 0x60});
    const char* expected[] = {"LDX\t#$00", "LDA\t$2000,X\t=[$2000]=$7C", "STA\t$3000,X\t=[$3000]=$00",
                              "INX\t", "BNE\t-09\t=$1002", "RTS\t\t=$0000"};
    Ram[0x3000] = 0;
    Ram[0x2000] = 0x7C;
    Ram[0x100] = 0xFF;
    Ram[0x101] = 0xFF;
    Cpu.sp = 0xFF;
    uint16_t address = 0x1000;
    for (const char* line : expected) {
        int length = 0;
        EXPECT_EQ(disassembly_at(address, &length), line);
        // The six lengths 2+3+3+1+2+1 add up to 12 bytes, which ends the walk at $100C.
        address = uint16_t(address + length);
    }
    EXPECT_EQ(address, 0x100C);
}

}  // namespace
