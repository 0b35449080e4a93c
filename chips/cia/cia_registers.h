// What the standard CIAs (cia.cpp) and the hardware-exact ones (cia_exact.cpp) share:
// the register bits, the two chips and their timers by number, and the register
// handlers that behave alike in both.
#pragma once

#include <cstdint>
#include <cstring>

#include "chips/cia/cia.h"
#include "chips/cia/cia_ports.h"
#include "chips/vic/vic.h"

namespace cia_shared {

constexpr uint8_t ICR_TA = 0x01, ICR_TB = 0x02, ICR_ALARM = 0x04, ICR_SP = 0x08, ICR_IR = 0x80;
constexpr uint8_t CR_START = 0x01, CR_PBON = 0x02, CR_TOGGLE = 0x04, CR_ONESHOT = 0x08, CR_LOAD = 0x10;
constexpr uint8_t CRA_CNT = 0x20, CRA_SP_OUT = 0x40, CRA_50HZ = 0x80;
constexpr uint8_t CRB_ALARM = 0x80;
// CRB bits 6-5, timer B's input: cycles, CNT edges, timer A underflows, timer A
// underflows while CNT is high.
constexpr uint8_t CRB_INPUT = 0x60, CRB_CNT = 0x20, CRB_TA = 0x40, CRB_TA_CNT = 0x60;
// The TOD registers as written: tenths, seconds, minutes, hours with PM.
constexpr uint8_t TodMasks[4] = {0x0F, 0x7F, 0x7F, 0x9F};

template <int N>
CiaState& chip()
{
    static_assert(N == 1 || N == 2);
    if constexpr (N == 1) return Cia1;
    else return Cia2;
}

// Timer T (0 = A, 1 = B): its count and action words and its latch.
template <int T>
int32_t& timer_count(CiaState& cia)
{
    if constexpr (T == 0) return cia.timer_a;
    else return cia.timer_b;
}

template <int T>
uint32_t& timer_action(CiaState& cia)
{
    if constexpr (T == 0) return cia.action_a;
    else return cia.action_b;
}

template <int T>
uint32_t timer_latch(const CiaState& cia)
{
    return cia.regs[CIA_TA_LO + 2 * T] | uint32_t(cia.regs[CIA_TA_HI + 2 * T]) << 8;
}

inline bool tod_matches_alarm(const CiaState& cia) { return memcmp(cia.regs + CIA_TOD_10THS, cia.tod_alarm, 4) == 0; }

// The output latch where a line is an output, 1 where it is an input.
inline uint8_t port_lines(const CiaState& cia, int port)
{
    return uint8_t(cia.regs[CIA_PRA + port] | ~cia.regs[CIA_DDRA + port]);
}

// The reset of both chips' registers, timers, mask and TOD (the standard reset).
void reset_chips();

// --- Handlers alike in both modes ---

template <int N>
uint8_t cia_read_ddra(uint32_t)
{
    return chip<N>().regs[CIA_DDRA];
}

// CIA2's port A bits 0-1 select the VIC's memory bank, so its direction counts too.
template <int N>
void cia_write_ddra(uint32_t, uint8_t value)
{
    chip<N>().regs[CIA_DDRA] = value;
    if constexpr (N == 2) vic_recompute_pointers();
}

template <int N>
uint8_t cia_read_ddrb(uint32_t)
{
    return chip<N>().regs[CIA_DDRB];
}

template <int N>
void cia_write_ddrb(uint32_t, uint8_t value)
{
    chip<N>().regs[CIA_DDRB] = value;
}

// TOD reads: an hours read freezes a copy of the clock for reading, the tenths read
// frees it again, so hours-to-tenths reads see one consistent time.
template <int N, int R>
uint8_t cia_read_tod(uint32_t)
{
    CiaState& cia = chip<N>();
    if constexpr (R == CIA_TOD_HR) {
        memcpy(cia.tod_latch, cia.regs + CIA_TOD_10THS, 4);
        cia.tod_latched = true;
        return cia.regs[CIA_TOD_HR];
    }
    if (!cia.tod_latched) return cia.regs[R];
    if constexpr (R == CIA_TOD_10THS) cia.tod_latched = false;
    return cia.tod_latch[R - CIA_TOD_10THS];
}

template <int N>
constexpr ReadHandler cia_read_tod_10ths = cia_read_tod<N, CIA_TOD_10THS>;
template <int N>
constexpr ReadHandler cia_read_tod_sec = cia_read_tod<N, CIA_TOD_SEC>;
template <int N>
constexpr ReadHandler cia_read_tod_min = cia_read_tod<N, CIA_TOD_MIN>;
template <int N>
constexpr ReadHandler cia_read_tod_hr = cia_read_tod<N, CIA_TOD_HR>;

template <int N>
uint8_t cia_read_sdr(uint32_t)
{
    return chip<N>().regs[CIA_SDR];
}

// Reading the ICR acknowledges every flag. CIA1 leaves the IRQ line to the VIC's
// request; CIA2 is re-armed for its next NMI.
template <int N>
uint8_t cia_read_icr(uint32_t)
{
    CiaState& cia = chip<N>();
    uint8_t flags = cia.regs[CIA_ICR];
    cia.regs[CIA_ICR] = 0;
    if constexpr (N == 1) vic_update_irq_line();
    return flags;
}

// Bit 4 (force load) is a strobe and always reads 0.
template <int N>
uint8_t cia_read_cra(uint32_t)
{
    return chip<N>().regs[CIA_CRA] & ~CR_LOAD;
}
template <int N>
uint8_t cia_read_crb(uint32_t)
{
    return chip<N>().regs[CIA_CRB] & ~CR_LOAD;
}

// One table row: both handlers must be given, so a table of 16 rows has every slot filled.
constexpr RegisterHandlers row(ReadHandler read, WriteHandler write) { return {read, write}; }

}  // namespace cia_shared
