// Idle loops: the rounds of a wait loop that end before the next timed action are
// counted at once instead of run. A program that waits in such loops for CIA and raster
// interrupts, on a screen with bad lines and sprites that steal cycles, must pass every
// raster line in the same state, record the same interrupts and end as the same machine
// as when it is run one instruction at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/frontend.h"
#include "chips/cia/cia.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"
#include "test_support.h"

namespace {

constexpr uint32_t RUN_CYCLES = 330000;  // about 17 frames, 280 interrupts

uint32_t StopAt;

// Actions of the monitor's slot, which fires once per setting.
void stop_action() { cpu_stop(); }

// Due after every instruction: the interpreter never sees a stretch without an action,
// so it runs every round of every loop.
void every_instruction_action()
{
    if (int32_t(Cpu.cycles - StopAt) >= 0) return stop_action();
    MonitorAction = every_instruction_action;
    MonitorActionCycle = Cpu.cycles + 1;
    scheduler_recompute();
}

// The processor as each raster line begins.
struct LineState {
    uint32_t cycles;
    uint16_t pc;
    uint8_t a, x, y, sp, p;
    // The keyboard scans counted so far: any line, lines 0, 1 and 7.
    uint32_t scans_any = 0, scans0 = 0, scans1 = 0, scans7 = 0;
    bool operator==(const LineState&) const = default;
};
std::vector<LineState> Lines;

LineState processor_state()
{
    return {Cpu.cycles,          Cpu.pc,
            Cpu.a,               Cpu.x,
            Cpu.y,               Cpu.sp,
            cpu_status_byte(),   MatrixScans.any_scans,
            MatrixScans.scans[0], MatrixScans.scans[1],
            MatrixScans.scans[7]};
}

// Called before each raster line action with the number of lines run so far.
void (*LineHook)(size_t line) = nullptr;
// The front end's input at each frame's end, when set.
void (*FrameInput)() = nullptr;

void recording_line_action()
{
    Lines.push_back(processor_state());
    if (LineHook) LineHook(Lines.size());
    vic_line_action();
}

// Both programs start at $1000 by setting CIA1's timer A to interrupt every 1234
// cycles and timer B to run free; they go on at $101F.
std::vector<uint8_t> with_timers(std::initializer_list<uint8_t> rest)
{
    std::vector<uint8_t> program = {
        0xA9, 0xD2, 0x8D, 0x04, 0xDC,  // $1000 LDA #$D2, STA $DC04
        0xA9, 0x04, 0x8D, 0x05, 0xDC,  // $1005 LDA #$04, STA $DC05
        0xA9, 0xFF, 0x8D, 0x06, 0xDC,  // $100A LDA #$FF, STA $DC06
        0x8D, 0x07, 0xDC,              // $100F STA $DC07
        0xA9, 0x81, 0x8D, 0x0D, 0xDC,  // $1012 LDA #$81, STA $DC0D
        0xA9, 0x11, 0x8D, 0x0E, 0xDC,  // $1017 LDA #$11, STA $DC0E
        0x8D, 0x0F, 0xDC,              // $101C STA $DC0F
    };
    for (uint8_t byte : rest) program.push_back(byte);  // byte by byte: GCC 12 -O3 misreads a range insert
    return program;
}

// CIA1 timer A interrupts every 1234 cycles, timer B runs free; the VIC interrupts at
// raster line $80. Each of 20 rounds waits for an interrupt in every kind of loop (the
// handler sets $F0-$F7 to $C1), runs one round of a loop entered at its branch with
// flags its load does not give, and waits in a loop across a page and in one in the
// Kernel ROM; then the program jumps to itself.
std::vector<uint8_t> main_program()
{
    return with_timers({
        0xA9, 0x14, 0x85, 0xE1,        // $101F LDA #20, STA $E1
        0x58,                          // $1023 CLI
        0xA9, 0x00, 0x85, 0xF0,        // $1024 LDA #0, STA $F0
        0xA5, 0xF0, 0xF0, 0xFC,        // $1028 LDA $F0, BEQ $1028
        0xA9, 0x00, 0x85, 0xF1,        // $102C LDA #0, STA $F1
        0x24, 0xF1, 0x10, 0xFC,        // $1030 BIT $F1, BPL $1030
        0xA9, 0x00, 0x85, 0xF2,        // $1034 LDA #0, STA $F2
        0x24, 0xF2, 0x50, 0xFC,        // $1038 BIT $F2, BVC $1038
        0xA9, 0x00, 0x85, 0xF3,        // $103C LDA #0, STA $F3
        0xA4, 0xF3, 0xF0, 0xFC,        // $1040 LDY $F3, BEQ $1040
        0xA9, 0x00, 0x85, 0xF4,        // $1044 LDA #0, STA $F4
        0xA6, 0xF4, 0xF0, 0xFC,        // $1048 LDX $F4, BEQ $1048
        0xA9, 0x00, 0x85, 0xF5,        // $104C LDA #0, STA $F5
        0xA9, 0xC1,                    // $1050 LDA #$C1
        0xC5, 0xF5, 0xD0, 0xFC,        // $1052 CMP $F5, BNE $1052
        0xA9, 0x00, 0x85, 0xF6, 0xAA,  // $1056 LDA #0, STA $F6, TAX
        0xE4, 0xF6, 0xB0, 0xFC,        // $105B CPX $F6, BCS $105B
        0xA9, 0x00, 0x85, 0xF7,        // $105F LDA #0, STA $F7
        0xA0, 0xC1,                    // $1063 LDY #$C1
        0xC4, 0xF7, 0xD0, 0xFC,        // $1065 CPY $F7, BNE $1065
        0xA9, 0x01, 0x85, 0xF8,        // $1069 LDA #1, STA $F8
        0xA9, 0x00, 0xF0, 0x02,        // $106D LDA #0, BEQ $1073
        0xA5, 0xF8,                    // $1071 LDA $F8
        0xF0, 0xFC,                    // $1073 BEQ $1071: taken once, from the LDA #0
        0xA9, 0x00, 0x85, 0xF0,        // $1075 LDA #0, STA $F0
        0x20, 0xFE, 0x12,              // $1079 JSR $12FE
        0xA9, 0x00, 0x85, 0xF0,        // $107C LDA #0, STA $F0
        0x20, 0x00, 0xE0,              // $1080 JSR $E000
        0xC6, 0xE1, 0xD0, 0x9D,        // $1083 DEC $E1, BNE $1024
        0x4C, 0x87, 0x10,              // $1087 JMP $1087
    });
}

// Across a page: LDA $F0 at $12FE, BEQ $12FE at $1300, RTS. The same in the Kernel ROM.
const std::vector<uint8_t> PageLoop = {0xA5, 0xF0, 0xF0, 0xFC, 0x60};

// Records timer B's low byte (the cycle of its entry) at $2000 + n and the low byte of
// the interrupted address at $2100 + n, acknowledges both chips and sets $F0-$F7.
std::vector<uint8_t> interrupt_handler()
{
    return {
        0x48, 0x8A, 0x48,              // $1100 PHA, TXA, PHA
        0xAD, 0x06, 0xDC,              // $1103 LDA $DC06
        0xA6, 0xE0,                    // $1106 LDX $E0
        0x9D, 0x00, 0x20,              // $1108 STA $2000,X
        0xBA,                          // $110B TSX
        0xBD, 0x04, 0x01,              // $110C LDA $0104,X: the interrupted address, low
        0xA6, 0xE0,                    // $110F LDX $E0
        0x9D, 0x00, 0x21,              // $1111 STA $2100,X
        0xE6, 0xE0,                    // $1114 INC $E0
        0xAD, 0x0D, 0xDC,              // $1116 LDA $DC0D
        0xA9, 0xFF, 0x8D, 0x19, 0xD0,  // $1119 LDA #$FF, STA $D019
        0xA9, 0xC1, 0xA2, 0x07,        // $111E LDA #$C1, LDX #7
        0x95, 0xF0, 0xCA, 0x10, 0xFB,  // $1122 STA $F0,X, DEX, BPL $1122
        0x68, 0xAA, 0x68, 0x40,        // $1127 PLA, TAX, PLA, RTI
    };
}

struct Outcome {
    std::vector<LineState> lines;
    std::vector<uint8_t> ram;
    LineState end;
};

Outcome run(bool one_instruction_at_a_time, const std::vector<uint8_t>& program = main_program(),
            uint32_t run_cycles = RUN_CYCLES)
{
    test_machine_init(0x1000);
    MatrixScans = {};
    Joystick1 = 0xFF;
    static FrontEnd front;
    if (FrameInput) {
        front = *Front;
        front.frame_input = FrameInput;
        Front = &front;
    }
    KernelRom[0x1FFE] = 0x00;  // IRQ vector $1100
    KernelRom[0x1FFF] = 0x11;
    memcpy(KernelRom, PageLoop.data(), PageLoop.size());
    memset(Ram + 0xE0, 0, 0x20);
    Cpu.a = Cpu.x = Cpu.y = 0;
    Cpu.sp = 0xFF;
    cpu_set_status(FLAG_I);
    poke_bytes(0x1000, program);
    poke_bytes(0x1100, interrupt_handler());
    poke_bytes(0x12FE, PageLoop);
    // Bad lines, and eight Y-expanded sprites over lines $40-$D0.
    mem_write(0xD011, 0x1B);
    mem_write(0xD012, 0x80);
    mem_write(0xD01A, 0x01);
    for (int n = 0; n < 8; n++) {
        mem_write(0xD000 + 2 * n, uint8_t(24 + 30 * n));
        mem_write(0xD001 + 2 * n, uint8_t(0x40 + 12 * n));
    }
    mem_write(0xD017, 0xFF);
    mem_write(0xD015, 0xFF);
    Lines.clear();
    Scheduler.action[SLOT_VIC_LINE] = recording_line_action;
    StopAt = Cpu.cycles + run_cycles;
    MonitorAction = one_instruction_at_a_time ? every_instruction_action : stop_action;
    MonitorActionCycle = one_instruction_at_a_time ? Cpu.cycles + 1 : StopAt;
    scheduler_recompute();
    cpu_run();
    MonitorAction = nullptr;
    MonitorActionCycle = CYCLE_IDLE;
    Scheduler.action[SLOT_VIC_LINE] = vic_line_action;
    scheduler_recompute();
    Front = &NullFrontEnd;
    Joystick1 = 0xFF;
    return {Lines, std::vector<uint8_t>(Ram, Ram + 0x10000), processor_state()};
}

// The first difference of two runs: at a raster line, at the end, in RAM.
void expect_same_runs(const Outcome& counted, const Outcome& stepped)
{
    ASSERT_EQ(counted.lines.size(), stepped.lines.size());
    for (size_t i = 0; i < counted.lines.size(); i++) {
        const LineState &c = counted.lines[i], &s = stepped.lines[i];
        if (!(c == s)) {
            ADD_FAILURE() << "line action " << i << std::hex << ": cycle $" << c.cycles << " PC $" << c.pc
                          << " A X Y S P " << int(c.a) << " " << int(c.x) << " " << int(c.y) << " " << int(c.sp)
                          << " " << int(c.p) << " scans " << c.scans_any << "/" << c.scans7 << "; stepped: cycle $"
                          << s.cycles << " PC $" << s.pc << " A X Y S P " << int(s.a) << " " << int(s.x) << " "
                          << int(s.y) << " " << int(s.sp) << " " << int(s.p) << " scans " << s.scans_any << "/"
                          << s.scans7;
            break;
        }
    }
    EXPECT_TRUE(counted.end == stepped.end) << "the processor at the end";
    for (size_t i = 0; i < 0x10000; i++)
        if (counted.ram[i] != stepped.ram[i]) {
            ADD_FAILURE() << "RAM at $" << std::hex << i << ": " << int(counted.ram[i]) << ", stepped "
                          << int(stepped.ram[i]);
            break;
        }
}

TEST(IdleLoops, CountedRoundsLeaveEveryLineAsRunRounds)
{
    Outcome counted = run(false);
    Outcome stepped = run(true);
    // The program did wait: all 20 rounds, then interrupts over the JMP to itself.
    EXPECT_EQ(counted.ram[0xE1], 0) << "rounds left";
    bool at_jump = false;
    for (int i = 0; i < 256; i++) at_jump |= counted.ram[0x2100 + i] == 0x87;
    EXPECT_TRUE(at_jump) << "an interrupt taken at the JMP to itself";
    EXPECT_GT(counted.lines.size(), 5000u);
    expect_same_runs(counted, stepped);
}

// Wait loops on the keyboard, with the same timers, interrupts, bad lines and
// sprites. Port A drives all lines, port B reads. Each of 5 rounds waits for RUN/STOP
// pressed and released (the second loop entered at its branch), for a key on line 1
// pressed (read through X, six instructions) and released (port B read twice a round,
// which runs round by round), for the interrupt while storing to RAM and reading port
// B, and for a key on line 0 while storing port A's own value back each round and
// reading both ports, for the interrupt in a loop that counts its rounds in X (no two
// rounds alike: it runs), and for joystick 1's fire button pressed and released. Then
// it jumps to itself.
std::vector<uint8_t> keyboard_program()
{
    return with_timers({
        0xA9, 0xFF, 0x8D, 0x02, 0xDC,  // $101F LDA #$FF, STA $DC02
        0xA9, 0x00, 0x8D, 0x03, 0xDC,  // $1024 LDA #$00, STA $DC03
        0xA9, 0x05, 0x85, 0xE1,        // $1029 LDA #5, STA $E1
        0x58,                          // $102D CLI
        0xA9, 0x7F, 0x8D, 0x00, 0xDC,  // $102E LDA #$7F, STA $DC00
        0xAD, 0x01, 0xDC,              // $1033 LDA $DC01
        0x29, 0x80, 0xD0, 0xF4,        // $1036 AND #$80, BNE $102E
        0xA9, 0x00, 0xF0, 0x0A,        // $103A LDA #0, BEQ $1048
        0xA9, 0x7F, 0x8D, 0x00, 0xDC,  // $103E LDA #$7F, STA $DC00
        0xAD, 0x01, 0xDC,              // $1043 LDA $DC01
        0x29, 0x80, 0xF0, 0xF4,        // $1046 AND #$80, BEQ $103E
        0xA2, 0xFD, 0x8E, 0x00, 0xDC,  // $104A LDX #$FD, STX $DC00
        0xAD, 0x01, 0xDC,              // $104F LDA $DC01
        0x49, 0xFF, 0x29, 0x02,        // $1052 EOR #$FF, AND #$02
        0xF0, 0xF2,                    // $1056 BEQ $104A
        0xAD, 0x01, 0xDC,              // $1058 LDA $DC01
        0x0D, 0x01, 0xDC,              // $105B ORA $DC01
        0x29, 0x02, 0xF0, 0xF6,        // $105E AND #$02, BEQ $1058
        0xA9, 0x00, 0x85, 0xF0,        // $1062 LDA #0, STA $F0
        0xA9, 0x33, 0x8D, 0x00, 0x03,  // $1066 LDA #$33, STA $0300
        0xA2, 0x44,                    // $106B LDX #$44
        0x8E, 0x00, 0x03,              // $106D STX $0300: a new value in the first round only
        0xAD, 0x01, 0xDC,              // $1070 LDA $DC01
        0xA5, 0xF0, 0xF0, 0xF6,        // $1073 LDA $F0, BEQ $106D
        0xA9, 0xFE, 0x8D, 0x00, 0xDC,  // $1077 LDA #$FE, STA $DC00
        0xAE, 0x00, 0xDC,              // $107C LDX $DC00
        0xAC, 0x01, 0xDC,              // $107F LDY $DC01
        0xC0, 0xFF, 0xF0, 0xF3,        // $1082 CPY #$FF, BEQ $1079
        0xA9, 0x00, 0x85, 0xF0,        // $1086 LDA #0, STA $F0
        0x8A, 0x69, 0x01, 0xAA,        // $108A TXA, ADC #1, TAX: X counts the rounds
        0xA5, 0xF0, 0xF0, 0xF8,        // $108E LDA $F0, BEQ $108A
        0xA9, 0xFF, 0x8D, 0x00, 0xDC,  // $1092 LDA #$FF, STA $DC00: no line driven
        0xAD, 0x01, 0xDC,              // $1097 LDA $DC01
        0x29, 0x10, 0xD0, 0xF9,        // $109A AND #$10, BNE $1097
        0xAD, 0x01, 0xDC,              // $109E LDA $DC01
        0x29, 0x10, 0xF0, 0xF9,        // $10A1 AND #$10, BEQ $109E
        0xC6, 0xE1, 0xD0, 0x85,        // $10A5 DEC $E1, BNE $102E
        0x4C, 0xA9, 0x10,              // $10A9 JMP $10A9
    });
}

// The frame's input: joystick 1's fire button pressed in one frame, released in the
// next.
void fire_every_other_frame()
{
    Joystick1 ^= 0x10;
}

// Every 900 lines: RUN/STOP down and up, a key on line 1 down and up, a key on line 0
// down and up, each in a raster line action, where the frame's input would set them.
void press_keys(size_t line)
{
    switch (line % 900) {
    case 100: matrix_key_down(7, 0x80); break;
    case 250: matrix_key_up(7, 0x80); break;
    case 400: matrix_key_down(1, 0x02); break;
    case 550: matrix_key_up(1, 0x02); break;
    case 700: matrix_key_down(0, 0x02); break;
    case 850: matrix_key_up(0, 0x02); break;
    }
}

TEST(IdleLoops, KeyboardWaitLoopsLeaveEveryLineAsRunRounds)
{
    LineHook = press_keys;
    FrameInput = fire_every_other_frame;
    Outcome counted = run(false, keyboard_program(), 600000);
    Outcome stepped = run(true, keyboard_program(), 600000);
    LineHook = nullptr;
    FrameInput = nullptr;
    EXPECT_EQ(counted.ram[0xE1], 0) << "rounds left";
    EXPECT_EQ(counted.ram[0x300], 0x44);
    EXPECT_GT(counted.end.scans7, 20u) << "the keyboard was scanned";
    expect_same_runs(counted, stepped);
}

}  // namespace
