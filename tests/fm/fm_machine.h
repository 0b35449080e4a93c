// The FM output in this process: a machine whose SID drives FmSidBackend, with a
// recording chip at the ports that answers the detection as an OPL3 or an OPL2 (or is
// not there), and 6502 programs on the real interpreter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One register write as it reached the chip.
struct OplRecord {
    int bank;           // 1 or 2
    uint8_t reg, value;
    uint32_t cycle;     // the machine's cycle counter at the write
    uint16_t pc;        // the instruction that made it
    int reads_before;   // status reads between the register number and the value
    int reads_after;    // status reads after the value, before the next access
};

enum class RecordedChip { Opl3, Opl2, None };

// The writes made while the recorder listens, and the chip it pretends to be.
struct OplRecorder {
    RecordedChip chip = RecordedChip::Opl3;
    std::vector<OplRecord> writes;
    int status_reads = 0;
};
extern OplRecorder Recorder;

// Serves $388-$38B with the recorder (RecordedChip::None: nothing serves them).
void recorder_serve(RecordedChip chip);

// The writes of one bank and register, in order.
std::vector<uint8_t> values_of(const std::vector<OplRecord>& writes, int bank, uint8_t reg);
// Bank and register of each write, as "1:B0=21" texts.
std::vector<std::string> describe(const std::vector<OplRecord>& writes);

class FmMachine : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the output (its probe, detection and set-up) on a recorder posing as `chip`;
    // returns what it printed on standard output and standard error.
    std::string open(RecordedChip chip);
    // Runs a 6502 program of register stores (SID offset, value) until its end; returns
    // the chip writes of each store.
    std::vector<std::vector<OplRecord>> run_stores(const std::vector<std::pair<int, uint8_t>>& stores);
    // Runs a test ROM image (tests/roms/<stem>.rom) from a machine reset until its end.
    void run_rom(const std::string& stem);
};
