// The hardware-exact processor's own rules that programs cannot reach by themselves:
// the processor port's lines, the traps honoured only at their patch addresses, the BA
// line's waiting reads, DMA in SHA and friends, and what an action does in the middle
// of an instruction (a stop, the monitor, a reset). The opcodes, cycles and interrupt
// timing are the exact-mode test programs' (exact_program_test.cpp).
#include <cstring>
#include <string>
#include <vector>

#include "chips/cia/cia.h"
#include "core/cpu_exact.h"
#include "core/traps.h"
#include "cpu_fixture.h"
#include "monitor/monitor.h"

namespace {

class ExactCpuTest : public CpuTest {
protected:
    void SetUp() override
    {
        CpuTest::SetUp();
        cpu_select_exact();
        saved_raster_action_ = Scheduler.action[SLOT_RASTER_IRQ];
    }
    void TearDown() override
    {
        Scheduler.action[SLOT_RASTER_IRQ] = saved_raster_action_;
        cpu_select_standard();
        memory_build();
    }

    // An action of the test's own at a cycle, in the raster interrupt's slot.
    static void at_cycle(uint32_t cycle, ActionFn action)
    {
        Scheduler.action[SLOT_RASTER_IRQ] = action;
        Vic.irq_action_cycle = cycle;
        scheduler_recompute();
    }
    ActionFn saved_raster_action_;
};

// What a test's action does last: its slot is done.
void slot_done()
{
    Vic.irq_action_cycle = CYCLE_IDLE;
    scheduler_recompute();
}

// The halt that ends the test programs here: with nothing scheduled, cpu_run returns.
constexpr uint8_t HALT[] = {0x02, 0x00};

std::vector<uint8_t> halting(std::vector<uint8_t> program)
{
    program.insert(program.end(), std::begin(HALT), std::end(HALT));
    return program;
}

// ---------------------------------------------------------------------------------
// The processor port.

struct PortCase {
    const char* name;
    uint8_t ddr, port, reads;
};

class ExactPort : public ExactCpuTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ExactPort, InputsReadTheLinesOutside)
{
    const PortCase& c = GetParam();
    mem_write(1, c.port);
    mem_write(0, c.ddr);
    EXPECT_EQ(mem_read(1), c.reads);
    EXPECT_EQ(mem_read(0), c.ddr);
    // The bank lines select as before: an input line counts as high.
    EXPECT_EQ(memory_config(), (c.port | ~c.ddr) & 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactPort,
    ::testing::Values(
        // P0-P2 and the sense line P4 pulled high, the write line P3 and the motor line P5 low.
        PortCase{"all_inputs", 0x00, 0xFF, 0x17},
        PortCase{"as_the_firmware_sets_it", 0x2F, 0x37, 0x37},
        PortCase{"all_outputs_low", 0xFF, 0x00, 0x00},
        PortCase{"sense_line_input_reads_high", 0x2F, 0x00, 0x10},
        PortCase{"motor_line_input_reads_low", 0x0F, 0xFF, 0x1F},
        PortCase{"write_line_input_reads_low", 0xF7, 0xFF, 0xF7}),
    [](const auto& info) { return std::string(info.param.name); });

// P6 and P7 float: as inputs they keep the level they last drove for a while.
TEST_F(ExactCpuTest, UnconnectedPortBitsKeepTheirChargeForAWhile)
{
    mem_write(0, 0xFF);
    mem_write(1, 0x80);  // P7 driven high, P6 low
    Cpu.cycles = 1000;
    mem_write(0, 0x3F);  // both switched to input
    Cpu.cycles = 1000 + PORT_FADE_CYCLES - 1;
    EXPECT_EQ(mem_read(1), 0x80);
    Cpu.cycles = 1000 + PORT_FADE_CYCLES;
    EXPECT_EQ(mem_read(1), 0x00);
    // Driven again, the port register's value counts at once.
    mem_write(0, 0xFF);
    EXPECT_EQ(mem_read(1), 0x80);
    // A machine reset makes them inputs and drops the charge.
    machine_reset();
    EXPECT_EQ(mem_read(1), 0x17);
}

// ---------------------------------------------------------------------------------
// Traps.

struct TrapCase {
    const char* name;
    uint16_t address;
    uint8_t number;
    bool dispatched;
};

class ExactTrap : public ExactCpuTest, public ::testing::WithParamInterface<TrapCase> {};

TEST_P(ExactTrap, OnlyThePatchedNumberAtItsAddressIsATrap)
{
    const TrapCase& c = GetParam();
    kernel_patch_traps();
    // The resume address of the bus traps halts; so does a trap that is none.
    memcpy(KernelRom + (RESUME_BUS - 0xE000), HALT, sizeof HALT);
    std::vector<uint8_t> trap = {0x02, c.number};
    if (c.address >= 0xE000)
        memcpy(KernelRom + (c.address - 0xE000), trap.data(), trap.size());
    else
        poke_bytes(c.address, trap);
    Cpu.a = 0x08;
    Cpu.pc = c.address;
    cpu_run();
    EXPECT_TRUE(CpuExact.halted);
    EXPECT_EQ(Cpu.pc, c.dispatched ? RESUME_BUS : c.address);
    EXPECT_EQ(Cpu.a, 0x08);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactTrap,
                         ::testing::Values(TrapCase{"talk_at_its_address", KERNEL_TALK, 1, true},
                                           TrapCase{"untalk_at_its_address", KERNEL_UNTALK, 3, true},
                                           TrapCase{"another_number_there", KERNEL_TALK, 5, false},
                                           TrapCase{"in_ram", 0x1000, 1, false},
                                           TrapCase{"zero_in_ram", 0x1000, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// BA: reads wait, writes go on.

uint32_t StallUntil;

void start_stall()
{
    CpuExact.read_stall_until = StallUntil;
    slot_done();
}

TEST_F(ExactCpuTest, ReadsWaitForTheBusWritesGoOn)
{
    Ram[0x10] = 0x41;
    // INC $10: its cycles 3 and 4 write; the halt after it is fetched in cycle 5.
    uint32_t start = Cpu.cycles;
    StallUntil = start + 8;
    at_cycle(start + 3, start_stall);
    uint32_t cycles = run(0x1000, halting({0xE6, 0x10}));
    EXPECT_EQ(Ram[0x10], 0x42);
    // Without the wait 5 + 2; had the writes waited too, 8 + 2 + 2.
    EXPECT_EQ(cycles, 8u + 2) << "the writes at 3 and 4, the fetch waits until 8";
}

struct DmaCase {
    const char* name;
    uint16_t base;
    uint8_t x, y;
    bool stolen;
    uint16_t address;
    uint8_t value;
};

class ExactDma : public ExactCpuTest, public ::testing::WithParamInterface<DmaCase> {};

// SHY abs,X: Y AND (high byte + 1); a crossed page writes to the page of that value. A
// cycle stolen before the write drops the AND.
TEST_P(ExactDma, StolenCycleDropsTheHighByteFromShy)
{
    const DmaCase& c = GetParam();
    Cpu.x = c.x;
    Cpu.y = c.y;
    uint32_t start = Cpu.cycles;
    if (c.stolen) {
        StallUntil = start + 5;
        at_cycle(start + 3, start_stall);  // the read before the write waits
    }
    run(0x1000, halting({0x9C, uint8_t(c.base), uint8_t(c.base >> 8)}));
    EXPECT_EQ(Ram[c.address], c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactDma,
    ::testing::Values(DmaCase{"plain", 0x1200, 0x10, 0xFF, false, 0x1210, 0x13},
                      DmaCase{"stolen", 0x1200, 0x10, 0xFF, true, 0x1210, 0xFF},
                      DmaCase{"across_a_page", 0x12F0, 0x20, 0x0E, false, 0x0210, 0x02},
                      DmaCase{"across_a_page_stolen", 0x12F0, 0x20, 0x0E, true, 0x0E10, 0x0E}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------
// A chip's handler sees the cycle of its own access.

struct Access {
    uint32_t cycle;
    bool write;
    uint8_t value;
    bool operator==(const Access&) const = default;
};
std::vector<Access> Accesses;

uint8_t record_read(uint32_t)
{
    Accesses.push_back({Cpu.cycles, false, 0x80});
    return 0x80;
}
void record_write(uint32_t, uint8_t value) { Accesses.push_back({Cpu.cycles, true, value}); }

TEST_F(ExactCpuTest, ReadModifyWriteWritesTheByteBackThenTheNewOne)
{
    ReadHandler saved_read = ReadHandlers[KIND_UNCONNECTED];
    WriteHandler saved_write = WriteHandlers[KIND_UNCONNECTED];
    ReadHandlers[KIND_UNCONNECTED] = record_read;
    WriteHandlers[KIND_UNCONNECTED] = record_write;
    Accesses.clear();
    uint32_t start = Cpu.cycles;
    run(0x1000, halting({0x0E, 0x00, 0xDE}));  // ASL $DE00: reads in its fourth cycle
    const std::vector<Access> expected = {
        {start + 3, false, 0x80}, {start + 4, true, 0x80}, {start + 5, true, 0x00}};
    EXPECT_EQ(Accesses, expected);
    EXPECT_TRUE(cpu_status_byte() & FLAG_C);
    ReadHandlers[KIND_UNCONNECTED] = saved_read;
    WriteHandlers[KIND_UNCONNECTED] = saved_write;
}

// ---------------------------------------------------------------------------------
// Actions in the middle of an instruction.

uint16_t SeenPc;
uint32_t SeenCycles;

void note_processor()
{
    SeenPc = Cpu.pc;
    SeenCycles = Cpu.cycles;
}

TEST_F(ExactCpuTest, MonitorSlotRunsBetweenInstructions)
{
    uint32_t start = Cpu.cycles;
    MonitorAction = note_processor;
    MonitorActionCycle = start + 1;
    scheduler_recompute();
    run(0x1000, halting({0xAD, 0x34, 0x12}));  // LDA $1234, 4 cycles
    EXPECT_EQ(SeenPc, 0x1003);
    EXPECT_EQ(SeenCycles, start + 4);
}

void stop_now()
{
    cpu_stop();
    slot_done();
}

TEST_F(ExactCpuTest, StopInsideAnInstructionEndsTheRunWhenItHasEnded)
{
    Ram[0x1234] = 0x5A;
    poke_bytes(0x1000, halting({0xAD, 0x34, 0x12, 0xE8}));  // LDA $1234; INX
    Cpu.pc = 0x1000;
    uint32_t start = Cpu.cycles;
    at_cycle(start + 2, stop_now);
    cpu_run();
    EXPECT_EQ(Cpu.pc, 0x1003);
    EXPECT_EQ(Cpu.cycles, start + 4);
    EXPECT_EQ(Cpu.a, 0x5A);
    EXPECT_EQ(Cpu.x, 0);
    cpu_run();
    EXPECT_EQ(Cpu.x, 1);
}

void boundary_task_now()
{
    cpu_at_next_boundary(note_processor);
    slot_done();
}

// A snapshot is taken by a task for the next boundary: it sees the instruction ended.
TEST_F(ExactCpuTest, BoundaryTaskRunsWhenTheInstructionHasEnded)
{
    uint32_t start = Cpu.cycles;
    at_cycle(start + 2, boundary_task_now);
    run(0x1000, halting({0xAD, 0x34, 0x12}));  // LDA $1234, 4 cycles
    EXPECT_EQ(SeenPc, 0x1003);
    EXPECT_EQ(SeenCycles, start + 4);
}

void reset_now()
{
    machine_reset();
    cpu_stop();
}

// The reset key acts from the VIC's line action, in the middle of an instruction: the
// instruction ends, then the reset sequence runs.
TEST_F(ExactCpuTest, ResetInsideAnInstructionTakesEffectWhenItHasEnded)
{
    set_vector(0xFFFC, 0x2000);
    poke_bytes(0x2000, {HALT[0], HALT[1]});
    Cpu.a = 0x77;
    Cpu.sp = 0xF0;
    uint32_t start = Cpu.cycles;
    at_cycle(start + 2, reset_now);  // STA's third cycle; it writes in its fourth
    run(0x1000, halting({0x8D, 0x34, 0x12}));
    EXPECT_EQ(Ram[0x1234], 0x77);
    EXPECT_EQ(Cpu.pc, 0x1003);
    park_actions();  // the VIC's line action the reset scheduled
    cpu_set_status(0);
    cpu_run();
    EXPECT_EQ(Cpu.pc, 0x2000);
    EXPECT_TRUE(CpuExact.halted);
    EXPECT_EQ(Cpu.sp, 0xF0 - 3);
    EXPECT_TRUE(cpu_status_byte() & FLAG_I);
    // From the reset: the STA's last two cycles, the reset's 7, the halt's 2.
    EXPECT_EQ(Cpu.cycles, 2u + 7 + 2);
}

TEST_F(ExactCpuTest, RequestsOnlyDriveTheLines)
{
    set_vector(0xFFFA, 0x3000);
    poke_bytes(0x3000, {HALT[0], HALT[1]});
    cpu_set_status(0);
    irq_request();
    nmi_request();
    EXPECT_TRUE(Scheduler.irq_line);
    EXPECT_TRUE(CpuExact.nmi_edge);
    EXPECT_EQ(Cpu.sp, 0xFF);
    // The processor takes the NMI first, after the instruction under way.
    run(0x1000, {0xE8});  // INX
    EXPECT_EQ(Cpu.x, 1);
    EXPECT_EQ(Cpu.pc, 0x3000);
    EXPECT_EQ(Ram[0x1FE] | Ram[0x1FF] << 8, 0x1001);
}

TEST_F(ExactCpuTest, RebaseKeepsTheWaitAhead)
{
    Cpu.cycles = REBASE_LIMIT + 5;
    CpuExact.read_stall_until = Cpu.cycles + 100;
    CpuExact.port_fade_at[0] = 3;  // long past
    scheduler_rebase();
    EXPECT_EQ(CpuExact.read_stall_until - Cpu.cycles, 100u);
    EXPECT_EQ(CpuExact.port_fade_at[0], 0u);
}

}  // namespace
