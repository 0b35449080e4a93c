/*
 * A recording chip at ports $388-$38B and the fixture steps that drive the FM backend against it.
 * recorder_serve resets the recorder and installs the port handlers. open then runs the backend's
 * detection and set-up against them. Each data write is logged with its bank, register, cycle, pc
 * and the status reads around it. run_stores assembles LDA/STA pairs and sorts the logged writes
 * by the STA that made them. The pending bank, register and read counts persist between calls.
 */
#include "fm_machine.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "chips/sid/fm/sid_fm.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "host/opl/sequencer.h"
#include "host/ports.h"
#include "test_support.h"

OplRecorder Recorder;

namespace {

constexpr uint16_t PROGRAM_START = 0x1000;

// Set by the last even-port write; the next odd-port write is recorded against them.
int PendingBank = 1;
uint8_t PendingReg = 0;
int ReadsBefore = 0;
bool AfterData = false;  // reads now count after the last write's value
bool TimerFlag = false;

// Status as the detection expects it from a chip: timer 1's flag and the interrupt bit
// once the timer runs, none after a reset; the OPL2 shows 6 in the low bits.
uint8_t recorder_in(uint16_t port)
{
    Recorder.status_reads++;
    // A status read counts as the last write's reads_after once its value is written, else as the
    // next write's reads_before.
    if (AfterData)
        Recorder.writes.back().reads_after++;
    else
        ReadsBefore++;
    if (port != 0x388) return 0xFF;
    uint8_t low = Recorder.chip == RecordedChip::Opl2 ? 0x06 : 0x00;
    // Timer running on an OPL2 gives 0xC0 | 0x06 = 0xC6; an OPL3 gives 0xC0.
    return uint8_t((TimerFlag ? 0xC0 : 0) | low);
}

void recorder_out(uint16_t port, uint8_t value)
{
    // Even ports take the register number, $38A selecting bank 2.
    if (!(port & 1)) {
        PendingBank = port == 0x38A ? 2 : 1;
        PendingReg = value;
        ReadsBefore = 0;
        AfterData = false;
        return;
    }
    Recorder.writes.push_back({PendingBank, PendingReg, value, Cpu.cycles, Cpu.pc, ReadsBefore, 0});
    AfterData = true;
    // Bank 1 register 4: bit 7 clears the flag, otherwise bit 0 raises it, so 0x80 clears, 0x21
    // sets and 0x60 leaves it.
    if (PendingBank == 1 && PendingReg == 4) {
        if (value & 0x80)
            TimerFlag = false;
        else if (value & 1)
            TimerFlag = true;
    }
}

}  // namespace

void recorder_serve(RecordedChip chip)
{
    Recorder = OplRecorder();
    Recorder.chip = chip;
    TimerFlag = false;
    AfterData = false;
    // With no handlers the detection finds no chip.
    if (chip == RecordedChip::None)
        ports_serve(0x388, 4, nullptr, nullptr);
    else
        ports_serve(0x388, 4, recorder_in, recorder_out);
}

std::vector<uint8_t> values_of(const std::vector<OplRecord>& writes, int bank, uint8_t reg)
{
    std::vector<uint8_t> values;
    for (const OplRecord& w : writes)
        if (w.bank == bank && w.reg == reg) values.push_back(w.value);
    return values;
}

std::vector<std::string> describe(const std::vector<OplRecord>& writes)
{
    std::vector<std::string> texts;
    for (const OplRecord& w : writes) {
        char text[16];
        snprintf(text, sizeof text, "%d:%02X=%02X", w.bank, w.reg, w.value);
        texts.push_back(text);
    }
    return texts;
}

void FmMachine::SetUp()
{
    test_machine_init(PROGRAM_START);
    memset(SidRegisters, 0, sizeof SidRegisters);
    memset(SidVoices, 0, sizeof SidVoices);
    SidOff = 0;
    OplIsOpl3 = 0;
    FmHost = nullptr;
    // Sound points at the FM backend, so open and stores go through it.
    Sound = &FmSidBackend;
}

void FmMachine::TearDown()
{
    sequencer_close();
    ports_serve(0x388, 4, nullptr, nullptr);
    Sound = &SilentSidBackend;
    SidOff = 0;
}

std::string FmMachine::open(RecordedChip chip)
{
    recorder_serve(chip);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Captured so tests can compare messages such as the no-chip notice.
    Sound->open();
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

std::vector<std::vector<OplRecord>> FmMachine::run_stores(const std::vector<std::pair<int, uint8_t>>& stores)
{
    std::vector<uint8_t> program;
    std::vector<uint16_t> store_pc;
    for (const auto& [reg, value] : stores) {
        program.insert(program.end(), {0xA9, value});  // LDA #value
        // The STA's address: for the first store the LDA takes 2 bytes, so it is $1002; the second
        // is $1007.
        store_pc.push_back(uint16_t(PROGRAM_START + program.size()));
        uint16_t address = uint16_t(0xD400 + reg);
        program.insert(program.end(), {0x8D, uint8_t(address), uint8_t(address >> 8)});  // STA
    }
    program.insert(program.end(), {0x02, 0x00});  // trap 0
    poke_bytes(PROGRAM_START, program);
    // No machine reset: it would forget the user's sound switch.
    Cpu.pc = PROGRAM_START;
    // Writes made earlier, such as open's set-up, stay out of the groups.
    size_t first = Recorder.writes.size();
    cpu_run();
    std::vector<std::vector<OplRecord>> groups(stores.size());
    for (size_t i = first; i < Recorder.writes.size(); i++)
        for (size_t s = 0; s < stores.size(); s++)
            if (Recorder.writes[i].pc == store_pc[s]) groups[s].push_back(Recorder.writes[i]);
    return groups;
}

void FmMachine::run_rom(const std::string& stem)
{
    std::string image = read_file(test_rom(stem));
    // 8K BASIC, 8K kernel and 4K character ROM, in that order.
    ASSERT_EQ(image.size(), 20480u) << stem;
    memcpy(BasicRom, image.data(), 0x2000);
    memcpy(KernelRom, image.data() + 0x2000, 0x2000);
    memcpy(CharacterRom, image.data() + 0x4000, 0x1000);
    // After the copies, which would overwrite the patched kernel.
    kernel_patch_traps();
    machine_reset();
    cpu_run();
}
