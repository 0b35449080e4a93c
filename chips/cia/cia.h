// CIA1 ($DC00, drives IRQ) and CIA2 ($DD00, drives NMI): timers, interrupt control,
// time of day, serial register, and their ports (keyboard matrix, joysticks, VIC bank).
#pragma once

#include <array>
#include <cstdint>

#include "core/memory.h"

struct CiaState {
    uint8_t regs[16];     // PRA PRB DDRA DDRB TALO TAHI TBLO TBHI TOD(4) SDR ICR CRA CRB
    int32_t timer_a, timer_b;    // count of a stopped timer, or the count a running one started from
    uint32_t action_a, action_b; // underflow cycle, CYCLE_IDLE when not running (scheduler slots)
    uint32_t icr_mask;
    uint8_t tod_latch[4];
    bool tod_latched;
    uint8_t tod_alarm[4];
    bool tod_halted;
    int32_t tod_divider;
    int32_t sdr_count;
    bool sdr_pending;
};

extern CiaState Cia1, Cia2;

// Register tables for AccessKinds 84..99 (CIA1) and 100..115 (CIA2).
extern const RegisterHandlers Cia1Registers[CIA_REGISTER_COUNT];
extern const RegisterHandlers Cia2Registers[CIA_REGISTER_COUNT];
// Which of their reads and writes a wait loop may repeat (see RegisterPurity).
extern const RegisterPurity Cia1Purity[CIA_REGISTER_COUNT];
extern const RegisterPurity Cia2Purity[CIA_REGISTER_COUNT];

// Timer underflow actions (scheduler slots 3 to 6).
void cia1_timer_a_action();
void cia1_timer_b_action();
void cia2_timer_a_action();
void cia2_timer_b_action();

// One emulated frame of the standard TOD.
void cia_tod_tick(CiaState& cia);

// What the CIAs do outside their register handlers and actions, chosen once at start-up
// with them: the standard chips (cia_select_standard) or the hardware-exact ones
// (cia_select_exact, chips/cia/cia_exact.h).
struct CiaBehaviour {
    void (*reset)();         // the CIA part of the machine reset
    void (*end_of_frame)();  // the per-frame task: the standard TOD counts frames
};
extern CiaBehaviour CiaMode;

inline void cia_reset() { CiaMode.reset(); }
inline void cia_end_of_frame() { CiaMode.end_of_frame(); }

// The standard CIAs: their register tables, their timers' actions in the scheduler's
// four CIA slots, their reset and their TOD.
void cia_select_standard();

// The monitor's CIA lines ("Cia1: Mask ...", "  TimerA=...").
void cia_report(const CiaState& cia, int number);

// Ports: keyboard matrix and joysticks, written by the front ends.
// KeyMatrix[i] is what port B reads while port A drives i.
extern std::array<uint8_t, 256> KeyMatrix;
// The keys held on each port A line, as port B bits. KeyMatrix is derived from these, so
// releasing one of two keys that share a port B bit leaves the other one seen wherever
// its line is driven.
extern uint8_t MatrixKeysDown[8];
extern uint8_t Joystick1, Joystick2;  // bit 0 up, 1 down, 2 left, 3 right, 4 fire; 0 = active
extern uint8_t* KeypadJoystick;       // the joystick byte the host keypad drives
extern uint8_t* OtherJoystick;
extern bool Autofire;

void matrix_key_down(int line, uint8_t mask);
void matrix_key_up(int line, uint8_t mask);
void matrix_release_all();

// How the machine has been reading the keyboard: per port A line, the scans that read
// port B while the line was driven low. Reads closer together than MATRIX_SCAN_GAP
// cycles on a line belong to one scan (one pass of a scan routine may read a line
// twice: all lines at once, then line by line). The typing of library text times its
// keys by these counts.
constexpr uint32_t MATRIX_SCAN_GAP = 4000;
struct MatrixScanLog {
    uint32_t scans[8];       // scans per line, counting up from the program's start
    uint32_t last_cycle[8];  // when each line's last counted scan began
    uint32_t any_scans;      // scans of any line, the same way
    uint32_t any_last_cycle;
};
extern MatrixScanLog MatrixScans;
void matrix_scans_rebase(uint32_t amount);
