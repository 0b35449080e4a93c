// CIA1 and CIA2: interval timers, interrupt control, serial shift register and
// time-of-day clock. Both chips run this code on their own records; they differ in the
// interrupt they raise (CIA1 IRQ, CIA2 NMI), in how it is re-armed, in what an ICR read
// does to the IRQ line, in their ports, and in CIA2's DDRA write moving the VIC bank.
#include "chips/cia/cia.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "chips/cia/cia_ports.h"
#include "chips/cia/cia_registers.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"

CiaState Cia1, Cia2;

namespace {

using namespace cia_shared;

// CRB input mode bits 6-5 together with START: 10 (timer A underflows) and started.
constexpr uint8_t CRB_MODE_START_MASK = 0x61, CRB_COUNTS_TA_STARTED = 0x41;

// A full count of 0 means 65536: the counter underflows after passing through all values.
constexpr uint32_t FULL_COUNT = 65536;

bool is_cia1(const CiaState& cia) { return &cia == &Cia1; }

// A request raised by a register write comes while the writing instruction is still
// under way: it is made right after that instruction.
void request_interrupt(uint8_t which, bool inside_write)
{
    if (inside_write)
        interrupt_after_instruction(which);
    else if (which == DEFER_IRQ)
        irq_request();
    else
        nmi_request();
}

// Raises interrupt flag `bit`. CIA1 pulls IRQ at every enabled flag; CIA2 gives one NMI
// per rising bit 7, re-armed when the ICR is read.
void cia_raise(CiaState& cia, uint8_t bit, bool inside_write)
{
    uint8_t& flags = cia.regs[CIA_ICR];
    flags |= bit;
    if (!(cia.icr_mask & bit)) return;
    if (is_cia1(cia)) {
        flags |= ICR_IR;
        request_interrupt(DEFER_IRQ, inside_write);
    } else {
        bool was_requesting = flags & ICR_IR;
        flags |= ICR_IR;
        if (!was_requesting) request_interrupt(DEFER_NMI, inside_write);
    }
}

// --- Timers ---

template <int N, int T>
void cia_timer_underflow()
{
    CiaState& cia = chip<N>();
    uint32_t latch = timer_latch<T>(cia);
    uint32_t& action = timer_action<T>(cia);
    uint8_t& control = cia.regs[CIA_CRA + T];
    timer_count<T>(cia) = int32_t(latch);
    if (control & CR_ONESHOT) {
        control &= ~CR_START;
        action = CYCLE_IDLE;
    } else {
        // The period counts from the due cycle, not from the late one the action runs at,
        // so a continuous timer never drifts. Reload takes one cycle.
        action += (latch ? latch : FULL_COUNT) + 1;
    }
    scheduler_recompute();
    if constexpr (T == 0) {
        // Serial shift register: a byte takes 16 timer A underflows (8 bits, two
        // underflows per bit); a queued byte follows without an interrupt.
        if (cia.sdr_count && --cia.sdr_count == 0) {
            if (cia.sdr_pending) {
                cia.sdr_pending = false;
                cia.sdr_count = 16;
            } else {
                cia_raise(cia, ICR_SP, false);
            }
        }
    }
    cia_raise(cia, T == 0 ? ICR_TA : ICR_TB, false);
}

// The count of a running timer is worked out from the cycle counter, never kept.
template <int T>
uint32_t timer_value(CiaState& cia)
{
    uint32_t action = timer_action<T>(cia);
    if (action != CYCLE_IDLE) return action - Cpu.cycles;
    return uint32_t(timer_count<T>(cia));
}

template <int N, int T>
uint8_t cia_read_timer_lo(uint32_t)
{
    return uint8_t(timer_value<T>(chip<N>()));
}

template <int N, int T>
uint8_t cia_read_timer_hi(uint32_t)
{
    return uint8_t(timer_value<T>(chip<N>()) >> 8);
}

template <int N, int T>
void cia_write_timer_lo(uint32_t, uint8_t value)
{
    chip<N>().regs[CIA_TA_LO + 2 * T] = value;
}

// The high byte also loads a stopped timer; a running one keeps counting its period.
template <int N, int T>
void cia_write_timer_hi(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    cia.regs[CIA_TA_HI + 2 * T] = value;
    if (!(cia.regs[CIA_CRA + T] & CR_START)) timer_count<T>(cia) = int32_t(timer_latch<T>(cia));
}

template <int N, int T>
void cia_write_control(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    int32_t& count = timer_count<T>(cia);
    uint32_t& action = timer_action<T>(cia);
    cia.regs[CIA_CRA + T] = value;
    if (value & CR_LOAD) count = int32_t(timer_latch<T>(cia));
    if (value & CR_START) {
        if (T == 1 && (value & CRB_MODE_START_MASK) == CRB_COUNTS_TA_STARTED) {
            // Counting timer A underflows is not emulated: timer B stands still.
            action = CYCLE_IDLE;
        } else {
            // (Re)started from the stored count, not from a running timer's current one;
            // a force load costs one more cycle.
            action = Cpu.cycles + (count ? uint32_t(count) : FULL_COUNT) + ((value & CR_LOAD) ? 1 : 0);
        }
        scheduler_recompute();
    } else if (action != CYCLE_IDLE) {
        if (!(value & CR_LOAD)) count = int32_t(action - Cpu.cycles);
        action = CYCLE_IDLE;
        scheduler_recompute();
    }
}

// --- Register handlers ---

// Handlers of the timer registers, named after them: one body serves both timers.
template <int N>
constexpr ReadHandler cia_read_ta_lo = cia_read_timer_lo<N, 0>;
template <int N>
constexpr ReadHandler cia_read_ta_hi = cia_read_timer_hi<N, 0>;
template <int N>
constexpr ReadHandler cia_read_tb_lo = cia_read_timer_lo<N, 1>;
template <int N>
constexpr ReadHandler cia_read_tb_hi = cia_read_timer_hi<N, 1>;
template <int N>
constexpr WriteHandler cia_write_ta_lo = cia_write_timer_lo<N, 0>;
template <int N>
constexpr WriteHandler cia_write_ta_hi = cia_write_timer_hi<N, 0>;
template <int N>
constexpr WriteHandler cia_write_tb_lo = cia_write_timer_lo<N, 1>;
template <int N>
constexpr WriteHandler cia_write_tb_hi = cia_write_timer_hi<N, 1>;

// TOD writes: under CRB bit 7 they set the alarm. Writing the hours halts the clock until
// the tenths are written; the tenths write compares with the alarm at once.
template <int N, int R>
void cia_write_tod(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    value &= TodMasks[R - CIA_TOD_10THS];
    if (cia.regs[CIA_CRB] & CRB_ALARM) {
        cia.tod_alarm[R - CIA_TOD_10THS] = value;
        return;
    }
    cia.regs[R] = value;
    if constexpr (R == CIA_TOD_HR) cia.tod_halted = true;
    if constexpr (R == CIA_TOD_10THS) {
        if (tod_matches_alarm(cia)) cia_raise(cia, ICR_ALARM, true);
        cia.tod_halted = false;
    }
}

// Handlers of the four clock registers, named after them.
template <int N>
constexpr WriteHandler cia_write_tod_10ths = cia_write_tod<N, CIA_TOD_10THS>;
template <int N>
constexpr WriteHandler cia_write_tod_sec = cia_write_tod<N, CIA_TOD_SEC>;
template <int N>
constexpr WriteHandler cia_write_tod_min = cia_write_tod<N, CIA_TOD_MIN>;
template <int N>
constexpr WriteHandler cia_write_tod_hr = cia_write_tod<N, CIA_TOD_HR>;

// A byte written while another shifts out is queued behind it.
template <int N>
void cia_write_sdr(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    cia.regs[CIA_SDR] = value;
    if (cia.sdr_count) cia.sdr_pending = true;
    else cia.sdr_count = 16;
}

// Bit 7 set: enable the sources written as 1 (an already flagged one raises nothing).
// Bit 7 clear: disable them; bit 7 of the flags drops once no enabled source is flagged.
template <int N>
void cia_write_icr(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    if (value & 0x80) {
        cia.icr_mask |= value & 0x7Fu;
        return;
    }
    cia.icr_mask &= ~uint32_t(value);
    if (cia.icr_mask & cia.regs[CIA_ICR]) return;
    cia.regs[CIA_ICR] &= ~ICR_IR;
    if constexpr (N == 1) vic_update_irq_line();
}

template <int N>
constexpr WriteHandler cia_write_cra = cia_write_control<N, 0>;
template <int N>
constexpr WriteHandler cia_write_crb = cia_write_control<N, 1>;

// Tick of one BCD clock register: true when it wrapped at `limit` and carries on.
bool bcd_increment(uint8_t& value, uint8_t limit)
{
    uint8_t v = uint8_t(value + 1);
    if ((v & 0x0F) > 9) v = uint8_t((v & 0xF0) + 0x10);
    if (v >= limit) {
        value = 0;
        return true;
    }
    value = v;
    return false;
}

}  // namespace

// CIA1 at $DC00: keyboard and joysticks on its ports, interrupts on IRQ.
constexpr RegisterHandlers Cia1Registers[] = {
    row(cia1_read_pra, cia1_write_pra),                 // 0 PRA: keyboard lines driven, joystick 2
    row(cia1_read_prb, cia1_write_prb),                 // 1 PRB: keyboard lines read, joystick 1
    row(cia_read_ddra<1>, cia_write_ddra<1>),           // 2 DDRA: port A directions
    row(cia_read_ddrb<1>, cia_write_ddrb<1>),           // 3 DDRB: port B directions
    row(cia_read_ta_lo<1>, cia_write_ta_lo<1>),         // 4 TA LO: timer A count / latch low
    row(cia_read_ta_hi<1>, cia_write_ta_hi<1>),         // 5 TA HI: timer A count / latch high
    row(cia_read_tb_lo<1>, cia_write_tb_lo<1>),         // 6 TB LO: timer B count / latch low
    row(cia_read_tb_hi<1>, cia_write_tb_hi<1>),         // 7 TB HI: timer B count / latch high
    row(cia_read_tod_10ths<1>, cia_write_tod_10ths<1>), // 8 TOD tenths (frees the read latch)
    row(cia_read_tod_sec<1>, cia_write_tod_sec<1>),     // 9 TOD seconds
    row(cia_read_tod_min<1>, cia_write_tod_min<1>),     // 10 TOD minutes
    row(cia_read_tod_hr<1>, cia_write_tod_hr<1>),       // 11 TOD hours and PM (latches for reading)
    row(cia_read_sdr<1>, cia_write_sdr<1>),             // 12 SDR: serial shift register
    row(cia_read_icr<1>, cia_write_icr<1>),             // 13 ICR: flags (read clears) / mask
    row(cia_read_cra<1>, cia_write_cra<1>),             // 14 CRA: timer A control
    row(cia_read_crb<1>, cia_write_crb<1>),             // 15 CRB: timer B control, alarm select
};

// CIA2 at $DD00: serial lines and VIC bank on port A, user port on B, interrupts on NMI.
constexpr RegisterHandlers Cia2Registers[] = {
    row(cia2_read_pra, cia2_write_pra),                 // 0 PRA: VIC bank, serial bus lines
    row(cia2_read_prb, cia2_write_prb),                 // 1 PRB: user port
    row(cia_read_ddra<2>, cia_write_ddra<2>),           // 2 DDRA: port A directions (VIC bank)
    row(cia_read_ddrb<2>, cia_write_ddrb<2>),           // 3 DDRB: port B directions
    row(cia_read_ta_lo<2>, cia_write_ta_lo<2>),         // 4 TA LO: timer A count / latch low
    row(cia_read_ta_hi<2>, cia_write_ta_hi<2>),         // 5 TA HI: timer A count / latch high
    row(cia_read_tb_lo<2>, cia_write_tb_lo<2>),         // 6 TB LO: timer B count / latch low
    row(cia_read_tb_hi<2>, cia_write_tb_hi<2>),         // 7 TB HI: timer B count / latch high
    row(cia_read_tod_10ths<2>, cia_write_tod_10ths<2>), // 8 TOD tenths (frees the read latch)
    row(cia_read_tod_sec<2>, cia_write_tod_sec<2>),     // 9 TOD seconds
    row(cia_read_tod_min<2>, cia_write_tod_min<2>),     // 10 TOD minutes
    row(cia_read_tod_hr<2>, cia_write_tod_hr<2>),       // 11 TOD hours and PM (latches for reading)
    row(cia_read_sdr<2>, cia_write_sdr<2>),             // 12 SDR: serial shift register
    row(cia_read_icr<2>, cia_write_icr<2>),             // 13 ICR: flags (read clears, re-arms NMI) / mask
    row(cia_read_cra<2>, cia_write_cra<2>),             // 14 CRA: timer A control
    row(cia_read_crb<2>, cia_write_crb<2>),             // 15 CRB: timer B control, alarm select
};

static_assert(std::size(Cia1Registers) == CIA_REGISTER_COUNT);
static_assert(std::size(Cia2Registers) == CIA_REGISTER_COUNT);

namespace {

template <int R>
uint8_t* cia1_latch(uint32_t)
{
    return &Cia1.regs[R];
}

constexpr RegisterPurity none{false, nullptr, nullptr};

}  // namespace

// CIA1's ports read the key matrix and joysticks, which change only with the front
// end's input or a key set by a caller, and the port and direction latches, which a
// write only stores. A port B read with a line driven counts as a keyboard scan.
constexpr RegisterPurity Cia1Purity[] = {
    {true, nullptr, cia1_latch<CIA_PRA>},              // 0 PRA: matrix, joystick 2, latches
    {true, cia1_note_prb_reads, cia1_latch<CIA_PRB>},  // 1 PRB: matrix, joystick 1, latches
    {true, nullptr, cia1_latch<CIA_DDRA>},             // 2 DDRA: a plain latch
    {true, nullptr, cia1_latch<CIA_DDRB>},             // 3 DDRB: a plain latch
    none,                                              // 4 TA LO: the count follows the cycle
    none,                                              // 5 TA HI: the count follows the cycle; a write may load
    none,                                              // 6 TB LO: the count follows the cycle
    none,                                              // 7 TB HI: the count follows the cycle; a write may load
    none,                                              // 8 TOD tenths: a read frees the latch
    none,                                              // 9 TOD seconds: ticks at the frame
    none,                                              // 10 TOD minutes: ticks at the frame
    none,                                              // 11 TOD hours: a read latches the clock
    none,                                              // 12 SDR: a write starts shifting
    none,                                              // 13 ICR: a read acknowledges
    none,                                              // 14 CRA: a write (re)starts the timer
    none,                                              // 15 CRB: a write (re)starts the timer
};

// CIA2's port A moves the VIC bank when written and serves the serial bus; no wait
// loop on it is taken as repeating.
constexpr RegisterPurity Cia2Purity[] = {
    none, none, none, none, none, none, none, none, none, none, none, none, none, none, none, none,
};

static_assert(std::size(Cia1Purity) == CIA_REGISTER_COUNT);
static_assert(std::size(Cia2Purity) == CIA_REGISTER_COUNT);

void cia1_timer_a_action() { cia_timer_underflow<1, 0>(); }
void cia1_timer_b_action() { cia_timer_underflow<1, 1>(); }
void cia2_timer_a_action() { cia_timer_underflow<2, 0>(); }
void cia2_timer_b_action() { cia_timer_underflow<2, 1>(); }

// One emulated frame: a tenth every five frames, BCD carries up to the hours.
void cia_tod_tick(CiaState& cia)
{
    if (cia.tod_halted) return;
    if (++cia.tod_divider < 5) return;
    cia.tod_divider = 0;
    uint8_t* tod = cia.regs + CIA_TOD_10THS;
    if (bcd_increment(tod[0], 10) && bcd_increment(tod[1], 0x60) && bcd_increment(tod[2], 0x60)) {
        // Hours 0 to 11 with bit 7 as PM: after 11 comes 0 of the other half of the day.
        // A 12 written by a program counts on to 1 within its half.
        uint8_t pm = tod[3] & 0x80;
        uint8_t hours = tod[3] & 0x1F;
        if (hours == 0x12) {
            hours = 1;
        } else if (bcd_increment(hours, 0x20) || hours == 0x12) {
            hours = 0;
            pm ^= 0x80;
        }
        tod[3] = uint8_t(pm | hours);
    }
    if (tod_matches_alarm(cia)) cia_raise(cia, ICR_ALARM, false);
}

void cia_shared::reset_chips()
{
    for (CiaState* cia : {&Cia1, &Cia2}) {
        memset(cia->regs, 0, sizeof cia->regs);
        cia->timer_a = cia->timer_b = 0;
        cia->action_a = cia->action_b = CYCLE_IDLE;
        cia->icr_mask = 0;
        memset(cia->tod_alarm, 0, sizeof cia->tod_alarm);
        cia->tod_latched = false;
        cia->tod_halted = false;
        // tod_divider, sdr_count and sdr_pending run on across a reset.
    }
}

namespace {

void cia_end_of_frame_standard()
{
    cia_tod_tick(Cia1);
    cia_tod_tick(Cia2);
}

constexpr CiaBehaviour StandardBehaviour = {reset_chips, cia_end_of_frame_standard};

}  // namespace

CiaBehaviour CiaMode = StandardBehaviour;

void cia_select_standard()
{
    memory_install(KIND_CIA1_FIRST, Cia1Registers, CIA_REGISTER_COUNT);
    memory_install(KIND_CIA2_FIRST, Cia2Registers, CIA_REGISTER_COUNT);
    memory_install_purity(KIND_CIA1_FIRST, Cia1Purity, CIA_REGISTER_COUNT);
    memory_install_purity(KIND_CIA2_FIRST, Cia2Purity, CIA_REGISTER_COUNT);
    scheduler_bind(SLOT_CIA1_A, &Cia1.action_a, cia1_timer_a_action);
    scheduler_bind(SLOT_CIA1_B, &Cia1.action_b, cia1_timer_b_action);
    scheduler_bind(SLOT_CIA2_A, &Cia2.action_a, cia2_timer_a_action);
    scheduler_bind(SLOT_CIA2_B, &Cia2.action_b, cia2_timer_b_action);
    CiaMode = StandardBehaviour;
}

void cia_report(const CiaState& cia, int number)
{
    printf("Cia%d: Mask $%02X Alarm: %c%c %02X %02X %02X %02X\n", number, unsigned(cia.icr_mask),
           cia.tod_latched ? 'B' : '-', cia.tod_halted ? 'S' : '-', cia.tod_alarm[0], cia.tod_alarm[1],
           cia.tod_alarm[2], cia.tod_alarm[3]);
    printf("  TimerA=%8d Latch=%8d Action=%8d\n", int(cia.timer_a), int(timer_latch<0>(cia)), int(cia.action_a));
    printf("  TimerB=%8d Latch=%8d Action=%8d\n", int(cia.timer_b), int(timer_latch<1>(cia)), int(cia.action_b));
}
