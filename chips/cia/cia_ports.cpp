// The CIA ports: CIA1 scans the keyboard matrix and reads the joysticks, CIA2 carries
// the serial bus lines and selects the VIC's memory bank.
#include <bit>
#include <cstring>

#include "chips/cia/cia.h"
#include "chips/cia/cia_ports.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"

// No key is down: every line reads 1. Set before any code runs, so that a machine
// captured at the program's start (machine_clean) has it too.
constinit std::array<uint8_t, 256> KeyMatrix = [] {
    std::array<uint8_t, 256> m{};
    m.fill(0xFF);
    return m;
}();
uint8_t Joystick1 = 0xFF, Joystick2 = 0xFF;
uint8_t* KeypadJoystick = &Joystick2;
uint8_t* OtherJoystick = &Joystick1;
bool Autofire = false;
MatrixScanLog MatrixScans;
uint8_t MatrixKeysDown[8];

namespace {

// The port B bits pulled low while port A drives `pattern` (its 0 bits).
uint8_t matrix_entry(int pattern)
{
    uint8_t low = 0;
    for (int line = 0; line < 8; line++)
        if (!(pattern & (1 << line))) low |= MatrixKeysDown[line];
    return uint8_t(~low);
}

// Port A lines that meet a port B line driven low through a held key, as 0 bits: the
// scan with the roles of the ports swapped.
uint8_t reverse_scan()
{
    const uint8_t* regs = Cia1.regs;
    uint8_t driven_low = regs[CIA_DDRB] & uint8_t(~regs[CIA_PRB]);
    uint8_t result = 0xFF;
    if (!driven_low) return result;
    for (int line = 0; line < 8; line++)
        if (driven_low & uint8_t(~KeyMatrix[0xFF ^ (1 << line)])) result &= uint8_t(~(1 << line));
    return result;
}

// The output latch where a line is an output, 1 where it is an input.
uint8_t port_lines(const CiaState& cia, int port)
{
    return uint8_t(cia.regs[CIA_PRA + port] | ~cia.regs[CIA_DDRA + port]);
}

}  // namespace

void matrix_key_down(int line, uint8_t mask)
{
    if (line < 0 || line > 7) return;
    cpu_forget_wait_loop();
    MatrixKeysDown[line] |= mask;
    for (int i = 0; i < 256; i++)
        if (!(i & (1 << line))) KeyMatrix[i] &= uint8_t(~mask);
}

void matrix_key_up(int line, uint8_t mask)
{
    if (line < 0 || line > 7) return;
    cpu_forget_wait_loop();
    MatrixKeysDown[line] &= uint8_t(~mask);
    for (int i = 0; i < 256; i++)
        if (!(i & (1 << line))) KeyMatrix[i] = matrix_entry(i);
}

void matrix_release_all()
{
    cpu_forget_wait_loop();
    memset(MatrixKeysDown, 0, sizeof MatrixKeysDown);
    KeyMatrix.fill(0xFF);
}

// Joystick 2 shares port A with the keyboard's drive lines.
uint8_t cia1_read_pra(uint32_t)
{
    return port_lines(Cia1, 0) & Joystick2 & reverse_scan();
}

namespace {

// A read at cycle `now` is a scan of its own when the last one counted is far enough
// back, or when there has been none.
bool is_new_scan(uint32_t now, uint32_t last_cycle, uint32_t scans)
{
    return now - last_cycle >= MATRIX_SCAN_GAP || scans == 0;
}

// A read of port B at cycle `now` with the lines `driven` low on port A. Only the
// driven lines are visited: a program polling one key pays for one line.
void note_matrix_scan(uint8_t driven, uint32_t now)
{
    MatrixScanLog& log = MatrixScans;
    if (is_new_scan(now, log.any_last_cycle, log.any_scans)) {
        log.any_scans++;
        log.any_last_cycle = now;
    }
    for (unsigned lines = driven; lines; lines &= lines - 1) {
        int line = std::countr_zero(lines);
        if (!is_new_scan(now, log.last_cycle[line], log.scans[line])) continue;
        log.scans[line]++;
        log.last_cycle[line] = now;
    }
}

}  // namespace

// Joystick 1 shares port B with the keyboard's read lines, so it looks like keys there.
uint8_t cia1_read_prb(uint32_t)
{
    uint8_t lines = port_lines(Cia1, 0);
    if (lines != 0xFF) note_matrix_scan(uint8_t(~lines), Cpu.cycles);
    return KeyMatrix[lines] & Joystick1 & port_lines(Cia1, 1);
}

void cia1_note_prb_reads(uint32_t, uint32_t first, uint32_t period, uint32_t count)
{
    uint8_t lines = port_lines(Cia1, 0);
    if (lines == 0xFF || count == 0) return;
    // A scan is counted once enough cycles have passed since the last one; when even the
    // last read is too close, none of them counts.
    uint32_t last = first + (count - 1) * period;
    const MatrixScanLog& log = MatrixScans;
    bool counts = is_new_scan(last, log.any_last_cycle, log.any_scans);
    for (unsigned driven = uint8_t(~lines); driven && !counts; driven &= driven - 1) {
        int line = std::countr_zero(driven);
        counts = is_new_scan(last, log.last_cycle[line], log.scans[line]);
    }
    if (!counts) return;
    for (uint32_t i = 0; i < count; i++) note_matrix_scan(uint8_t(~lines), first + i * period);
}

void matrix_scans_rebase(uint32_t amount)
{
    // A scan older than the amount stays at 0: long enough ago to be a scan of its own.
    auto lower = [amount](uint32_t& c) { c = c > amount ? c - amount : 0; };
    for (uint32_t& c : MatrixScans.last_cycle) lower(c);
    lower(MatrixScans.any_last_cycle);
}

void cia1_write_pra(uint32_t, uint8_t value) { Cia1.regs[CIA_PRA] = value; }
void cia1_write_prb(uint32_t, uint8_t value) { Cia1.regs[CIA_PRB] = value; }

// Bits 3-5 are the machine's ATN, CLOCK and DATA outputs (inverted by the bus drivers),
// bits 6-7 the CLOCK and DATA inputs. No other device drives the bus, so an input
// reads low exactly when the machine pulls its own line.
uint8_t cia2_read_pra(uint32_t)
{
    uint8_t v = port_lines(Cia2, 0);
    if (v & 0x20) v &= 0x7F;  // DATA OUT pulls DATA IN low
    if (v & 0x10) v &= 0xBF;  // CLOCK OUT pulls CLOCK IN low
    return v;
}

uint8_t cia2_read_prb(uint32_t) { return port_lines(Cia2, 1); }

// Bits 0-1 select the VIC bank (inverted).
void cia2_write_pra(uint32_t, uint8_t value)
{
    Cia2.regs[CIA_PRA] = value;
    vic_recompute_pointers();
}

void cia2_write_prb(uint32_t, uint8_t value) { Cia2.regs[CIA_PRB] = value; }
