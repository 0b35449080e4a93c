// The hardware-exact CIAs: register handlers and the two scheduler actions of each chip.
// The counters are never stepped: a timer counting cycles keeps the edge it counts from,
// and its count at any cycle and its next underflow follow from it; events (underflows,
// the interrupt output, the 50 Hz pulses) are timed actions at their exact edges. See
// chips/cia/cia_exact.h for the rules of the chip.
#include "chips/cia/cia_exact.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "chips/cia/cia_ports.h"
#include "chips/cia/cia_registers.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"

namespace {

constexpr CiaTimerExact TIMER_STANDING = {0, CYCLE_IDLE, CYCLE_IDLE, false, false};
// As after a reset: nothing scheduled, the serial lines high.
constexpr CiaExactState CHIP_AT_RESET = {
    {TIMER_STANDING, TIMER_STANDING}, CYCLE_IDLE, 0, 0, false, true, true, true, true, 0, 0};

}  // namespace

CiaExactState Cia1Exact = CHIP_AT_RESET, Cia2Exact = CHIP_AT_RESET;

namespace {

using namespace cia_shared;

// The PAL machine's 985248 cycles a second make 50 Hz pulses 19704.96 cycles apart: 24
// intervals of 19705 cycles and one of 19704 in every 25.
constexpr uint32_t TOD_PULSE_CYCLES = 19705;
constexpr uint8_t TOD_PULSE_INTERVALS = 25;

template <int N>
CiaExactState& exact()
{
    if constexpr (N == 1) return Cia1Exact;
    else return Cia2Exact;
}

template <int T>
bool counts_cycles(uint8_t control)
{
    if constexpr (T == 0) return !(control & CRA_CNT);
    else return !(control & CRB_INPUT);
}

// The first underflow of a timer counting cycles from `from` with `count` before it.
uint32_t first_underflow(uint32_t from, uint32_t count) { return from + std::max(count, 1u) - 1; }

// The count a timer shows in cycle `now` (before its next underflow).
template <int T>
uint32_t timer_value(CiaState& cia, const CiaTimerExact& timer, uint32_t now)
{
    uint32_t count = uint16_t(timer_count<T>(cia));
    if (timer.underflow == CYCLE_IDLE || now < timer.from) return count;
    uint32_t counted = now - timer.from + 1;
    return counted < count ? count - counted : std::min(count, 1u);
}

// The chip's next event in its timer A slot.
template <int N>
void schedule()
{
    const CiaExactState& x = exact<N>();
    chip<N>().action_a = std::min({x.timer[0].underflow, x.timer[1].underflow, x.line_check});
    scheduler_recompute();
}

// ICR bit 7 and the output follow the flags: raised when an enabled source is flagged.
// CIA1's output is IRQ, a level; CIA2's is NMI, whose edge the processor keeps.
template <int N>
void output_follows_flags()
{
    CiaState& cia = chip<N>();
    exact<N>().line_check = CYCLE_IDLE;
    uint8_t& flags = cia.regs[CIA_ICR];
    if ((flags & ICR_IR) || !(flags & cia.icr_mask & 0x1F)) return;
    flags |= ICR_IR;
    if constexpr (N == 1) irq_request();
    else nmi_request();
}

// The output looks at the flags CIA_LINE_DELAY edges after `edge`.
template <int N>
void output_after(uint32_t edge)
{
    if constexpr (CIA_LINE_DELAY == 0) {
        output_follows_flags<N>();
    } else {
        // An earlier look already due stays: a later event must not put it off.
        uint32_t& check = exact<N>().line_check;
        check = std::min(check, edge + CIA_LINE_DELAY);
        schedule<N>();
    }
}

// A source's flag, readable from `edge` on.
template <int N>
void raise_flag(uint8_t bit, uint32_t edge)
{
    chip<N>().regs[CIA_ICR] |= bit;
    output_after<N>(edge);
}

template <int N, int T>
void underflow(uint32_t edge);

// One event at `edge` for a timer counting events (timer A's underflows, CNT edges): it
// counts from 1 to 0 into its underflow, or stands at 0 and underflows.
template <int N, int T>
void count_event(uint32_t edge)
{
    const CiaTimerExact& timer = exact<N>().timer[T];
    if (!timer.counting || edge < timer.from) return;
    int32_t& count = timer_count<T>(chip<N>());
    if (uint16_t(count) <= 1)
        underflow<N, T>(edge);
    else
        count--;
}

template <int N>
bool cnt_line()
{
    const CiaExactState& x = exact<N>();
    return (chip<N>().regs[CIA_CRA] & CRA_SP_OUT) ? x.cnt_out : x.cnt_in;
}

// A rising edge of CNT: the timers counting CNT count it; in input mode the serial
// register takes SP, and after eight bits hands the byte to SDR.
template <int N>
void cnt_rises(uint32_t edge)
{
    CiaState& cia = chip<N>();
    CiaExactState& x = exact<N>();
    if (cia.regs[CIA_CRA] & CRA_CNT) count_event<N, 0>(edge);
    if ((cia.regs[CIA_CRB] & CRB_INPUT) == CRB_CNT) count_event<N, 1>(edge);
    if (cia.regs[CIA_CRA] & CRA_SP_OUT) return;
    x.shift = uint8_t(x.shift << 1 | (x.sp_in ? 1 : 0));
    if (++x.shift_edges < 8) return;
    x.shift_edges = 0;
    cia.regs[CIA_SDR] = x.shift;
    raise_flag<N>(ICR_SP, edge);
}

// Output mode at a timer A underflow: the next CNT edge of the byte being shifted out,
// the next byte taken from SDR when the shift register is idle.
template <int N>
void serial_clock(uint32_t edge)
{
    CiaState& cia = chip<N>();
    CiaExactState& x = exact<N>();
    if (!(cia.regs[CIA_CRA] & CRA_SP_OUT)) return;
    if (x.shift_edges == 0) {
        if (!x.sdr_full) return;
        x.sdr_full = false;
        x.shift = cia.regs[CIA_SDR];
        x.shift_edges = 16;
    }
    if (x.shift_edges-- % 2 == 0) {
        // Falling: the next bit on SP.
        x.cnt_out = false;
        x.sp_out = x.shift & 0x80;
        x.shift = uint8_t(x.shift << 1);
        return;
    }
    x.cnt_out = true;
    cnt_rises<N>(edge);
    if (x.shift_edges == 0) raise_flag<N>(ICR_SP, edge);
}

// Timer T underflows at `edge`: it shows the latch at once (and loads it again in the
// next edge), flags its source, inverts its toggle; timer A's underflow clocks timer B
// and the serial register.
template <int N, int T>
void underflow(uint32_t edge)
{
    CiaState& cia = chip<N>();
    CiaTimerExact& timer = exact<N>().timer[T];
    uint8_t& control = cia.regs[CIA_CRA + T];
    uint32_t latch = timer_latch<T>(cia);
    timer_count<T>(cia) = int32_t(latch);
    timer.reloaded = edge;
    timer.toggle = !timer.toggle;
    // START already clear: a stop written in the cycle before still let it count once.
    if ((control & CR_ONESHOT) || !(control & CR_START)) {
        control &= ~CR_START;
        timer.counting = false;
        timer.underflow = CYCLE_IDLE;
    } else {
        timer.from = edge + 2;
        timer.underflow = counts_cycles<T>(control) ? first_underflow(timer.from, latch) : CYCLE_IDLE;
    }
    raise_flag<N>(T == 0 ? ICR_TA : ICR_TB, edge);
    if constexpr (T == 0) {
        uint8_t input = cia.regs[CIA_CRB] & CRB_INPUT;
        if (input == CRB_TA || (input == CRB_TA_CNT && cnt_line<N>())) count_event<N, 1>(edge);
        serial_clock<N>(edge);
    }
}

// --- The chip's two actions ---

// Timer A slot: the output following the flags, then the underflows due at the edge.
template <int N>
void cia_exact_event()
{
    CiaExactState& x = exact<N>();
    uint32_t edge = chip<N>().action_a;
    if (x.line_check == edge) output_follows_flags<N>();
    if (x.timer[0].underflow == edge) underflow<N, 0>(edge);
    if (x.timer[1].underflow == edge) underflow<N, 1>(edge);
    schedule<N>();
}

// Tick of a BCD digit pair of the clock (seconds, minutes) wrapping after `last`: true
// when it carries on. A low digit above 9, which only a program writes, counts on to 15
// and 0 without carrying, as the chip's four-bit digit does.
bool tod_digits_tick(uint8_t& value, uint8_t last)
{
    if (value == last) {
        value = 0;
        return true;
    }
    if ((value & 0x0F) != 9) {
        value = uint8_t((value & 0xF0) | ((value + 1) & 0x0F));
        return false;
    }
    value = uint8_t((value & 0xF0) + 0x10) & 0x7F;
    return false;
}

// A tenth of the clock: tenths, seconds, minutes, then hours 12, 1, ..., 11, where PM flips
// from 11 to 12.
void tod_tenth(uint8_t* tod)
{
    if (tod[0] != 9) {
        tod[0] = (tod[0] + 1) & 0x0F;
        return;
    }
    tod[0] = 0;
    if (!tod_digits_tick(tod[1], 0x59) || !tod_digits_tick(tod[2], 0x59)) return;
    uint8_t pm = tod[3] & 0x80, hours = tod[3] & 0x1F;
    if (hours == 0x11) {
        hours = 0x12;
        pm ^= 0x80;
    } else if (hours == 0x12) {
        hours = 0x01;
    } else if ((hours & 0x0F) == 9) {
        hours = (hours + 0x10) & 0x10;
    } else {
        hours = uint8_t((hours & 0x10) | ((hours + 1) & 0x0F));
    }
    tod[3] = uint8_t(pm | hours);
}

template <int N>
void compare_alarm(uint32_t edge)
{
    if (tod_matches_alarm(chip<N>())) raise_flag<N>(ICR_ALARM, edge);
}

// Timer B slot: a 50 Hz pulse. Five (CRA bit 7 set) or six make a tenth.
template <int N>
void cia_exact_tod_pulse()
{
    CiaState& cia = chip<N>();
    CiaExactState& x = exact<N>();
    uint32_t edge = cia.action_b;
    x.tod_phase = uint8_t((x.tod_phase + 1) % TOD_PULSE_INTERVALS);
    cia.action_b = edge + TOD_PULSE_CYCLES - (x.tod_phase == 0 ? 1 : 0);
    scheduler_recompute();
    if (cia.tod_halted) return;
    if (++x.tod_pulses < ((cia.regs[CIA_CRA] & CRA_50HZ) ? 5 : 6)) return;
    x.tod_pulses = 0;
    tod_tenth(cia.regs + CIA_TOD_10THS);
    compare_alarm<N>(edge);
}

// --- Register handlers ---

template <int N, int T>
uint8_t cia_exact_read_timer_lo(uint32_t)
{
    return uint8_t(timer_value<T>(chip<N>(), exact<N>().timer[T], Cpu.cycles));
}

template <int N, int T>
uint8_t cia_exact_read_timer_hi(uint32_t)
{
    return uint8_t(timer_value<T>(chip<N>(), exact<N>().timer[T], Cpu.cycles) >> 8);
}

// A latch byte written in an underflow's cycle is what the next edge loads.
template <int N, int T>
void reload_written_latch()
{
    CiaState& cia = chip<N>();
    CiaTimerExact& timer = exact<N>().timer[T];
    if (timer.reloaded != Cpu.cycles) return;
    uint32_t latch = timer_latch<T>(cia);
    timer_count<T>(cia) = int32_t(latch);
    if (timer.underflow == CYCLE_IDLE) return;
    timer.underflow = first_underflow(timer.from, latch);
    schedule<N>();
}

template <int N, int T>
void cia_exact_write_timer_lo(uint32_t, uint8_t value)
{
    chip<N>().regs[CIA_TA_LO + 2 * T] = value;
    reload_written_latch<N, T>();
}

// The high byte also loads a standing timer.
template <int N, int T>
void cia_exact_write_timer_hi(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    cia.regs[CIA_TA_HI + 2 * T] = value;
    if (!exact<N>().timer[T].counting)
        timer_count<T>(cia) = int32_t(timer_latch<T>(cia));
    else
        reload_written_latch<N, T>();
}

template <int N, int T>
void cia_exact_write_control(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    CiaExactState& x = exact<N>();
    CiaTimerExact& timer = x.timer[T];
    uint32_t now = Cpu.cycles;
    uint8_t old = cia.regs[CIA_CRA + T];
    cia.regs[CIA_CRA + T] = value;
    if constexpr (T == 0) {
        // A new serial direction starts the shift register afresh, CNT high.
        if ((old ^ value) & CRA_SP_OUT) {
            x.shift_edges = 0;
            x.cnt_out = x.sp_out = true;
        }
    }
    bool start = value & CR_START, load = value & CR_LOAD, cycles = counts_cycles<T>(value);
    if (start && !load && timer.counting && cycles == counts_cycles<T>(old)) return;
    uint32_t count;
    if (load) {
        count = timer_latch<T>(cia);
    } else if (timer.underflow == now + 1 && !start) {
        // The edge after the write still counts: the underflow comes and stops the timer.
        return;
    } else {
        count = timer_value<T>(cia, timer, now + 1);
    }
    timer_count<T>(cia) = int32_t(count);
    if (start) {
        if (!timer.counting) timer.toggle = true;
        timer.counting = true;
        timer.from = now + (load ? 3 : 2);
        timer.underflow = cycles ? first_underflow(timer.from, count) : CYCLE_IDLE;
    } else {
        timer.counting = false;
        timer.underflow = CYCLE_IDLE;
    }
    schedule<N>();
}

// Handlers of the timer registers, named after them: one body serves both timers.
template <int N>
constexpr ReadHandler cia_exact_read_ta_lo = cia_exact_read_timer_lo<N, 0>;
template <int N>
constexpr ReadHandler cia_exact_read_ta_hi = cia_exact_read_timer_hi<N, 0>;
template <int N>
constexpr ReadHandler cia_exact_read_tb_lo = cia_exact_read_timer_lo<N, 1>;
template <int N>
constexpr ReadHandler cia_exact_read_tb_hi = cia_exact_read_timer_hi<N, 1>;
template <int N>
constexpr WriteHandler cia_exact_write_ta_lo = cia_exact_write_timer_lo<N, 0>;
template <int N>
constexpr WriteHandler cia_exact_write_ta_hi = cia_exact_write_timer_hi<N, 0>;
template <int N>
constexpr WriteHandler cia_exact_write_tb_lo = cia_exact_write_timer_lo<N, 1>;
template <int N>
constexpr WriteHandler cia_exact_write_tb_hi = cia_exact_write_timer_hi<N, 1>;
template <int N>
constexpr WriteHandler cia_exact_write_cra = cia_exact_write_control<N, 0>;
template <int N>
constexpr WriteHandler cia_exact_write_crb = cia_exact_write_control<N, 1>;

// TOD writes: under CRB bit 7 they set the alarm. Writing the hours stops the clock and
// its divider (an hour of 12 flips PM); the tenths start it. Either way the alarm is
// compared, from the next edge on.
template <int N, int R>
void cia_exact_write_tod(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    value &= TodMasks[R - CIA_TOD_10THS];
    if (cia.regs[CIA_CRB] & CRB_ALARM) {
        cia.tod_alarm[R - CIA_TOD_10THS] = value;
    } else {
        if constexpr (R == CIA_TOD_HR) {
            if ((value & 0x1F) == 0x12) value ^= 0x80;
            cia.tod_halted = true;
            exact<N>().tod_pulses = 0;
        }
        if constexpr (R == CIA_TOD_10THS) cia.tod_halted = false;
        cia.regs[R] = value;
    }
    compare_alarm<N>(Cpu.cycles + 1);
}

template <int N>
constexpr WriteHandler cia_exact_write_tod_10ths = cia_exact_write_tod<N, CIA_TOD_10THS>;
template <int N>
constexpr WriteHandler cia_exact_write_tod_sec = cia_exact_write_tod<N, CIA_TOD_SEC>;
template <int N>
constexpr WriteHandler cia_exact_write_tod_min = cia_exact_write_tod<N, CIA_TOD_MIN>;
template <int N>
constexpr WriteHandler cia_exact_write_tod_hr = cia_exact_write_tod<N, CIA_TOD_HR>;

// In output mode the byte waits for the shift register (a second write replaces it).
template <int N>
void cia_exact_write_sdr(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    cia.regs[CIA_SDR] = value;
    if (cia.regs[CIA_CRA] & CRA_SP_OUT) exact<N>().sdr_full = true;
}

// Bit 7 set: enable the sources written as 1; bit 7 clear: disable them. An enabled
// source already flagged raises bit 7 and the output; disabling leaves them.
template <int N>
void cia_exact_write_icr(uint32_t, uint8_t value)
{
    CiaState& cia = chip<N>();
    if (value & 0x80)
        cia.icr_mask |= value & 0x7Fu;
    else
        cia.icr_mask &= ~uint32_t(value);
    if (!(cia.regs[CIA_ICR] & ICR_IR) && (cia.regs[CIA_ICR] & cia.icr_mask & 0x1F)) output_after<N>(Cpu.cycles);
}

// --- Ports ---

// PB6 and PB7 as the timers' outputs put them, and which of them they drive.
template <int N>
uint8_t port_b_lines(uint32_t now)
{
    CiaState& cia = chip<N>();
    const CiaExactState& x = exact<N>();
    uint8_t lines = port_lines(cia, 1);
    for (int t = 0; t < 2; t++) {
        uint8_t control = cia.regs[CIA_CRA + t];
        if (!(control & CR_PBON)) continue;
        const CiaTimerExact& timer = x.timer[t];
        bool high = (control & CR_TOGGLE) ? timer.toggle : timer.reloaded == now;
        uint8_t bit = uint8_t(0x40 << t);
        lines = uint8_t(high ? lines | bit : lines & ~bit);
    }
    return lines;
}

// CIA1's lines through the keyboard matrix: each port's lines held low (outputs,
// joysticks, timer outputs) pull low the lines of the other port that a pressed key
// joins them to, and those pull on, until nothing more changes. Bits set: lines low.
struct MatrixLines {
    uint8_t a, b;
};

bool any_key_down()
{
    uint64_t keys;
    memcpy(&keys, MatrixKeysDown, sizeof keys);
    return keys != 0;
}

MatrixLines matrix_lines(uint32_t now)
{
    MatrixLines low = {uint8_t(~(port_lines(Cia1, 0) & Joystick2)), uint8_t(~(port_b_lines<1>(now) & Joystick1))};
    for (;;) {
        MatrixLines next = low;
        for (int line = 0; line < 8; line++) {
            if (low.a & (1 << line)) next.b |= MatrixKeysDown[line];
            if (low.b & MatrixKeysDown[line]) next.a |= uint8_t(1 << line);
        }
        if (next.a == low.a && next.b == low.b) return low;
        low = next;
    }
}

// With no key down the ports meet nothing: each reads its own lines and joystick.
uint8_t cia1_exact_read_pra(uint32_t)
{
    if (!any_key_down()) return port_lines(Cia1, 0) & Joystick2;
    return uint8_t(~matrix_lines(Cpu.cycles).a);
}

// A read of port B with a line of port A driven low counts as a keyboard scan.
uint8_t cia1_exact_read_prb(uint32_t address)
{
    cia1_note_prb_reads(address, Cpu.cycles, 0, 1);
    if (!any_key_down()) return port_b_lines<1>(Cpu.cycles) & Joystick1;
    return uint8_t(~matrix_lines(Cpu.cycles).b);
}

// The user port: the latch and directions, PB6/PB7 from the timers.
uint8_t cia2_exact_read_prb(uint32_t) { return port_b_lines<2>(Cpu.cycles); }

// --- Reset and per-frame task ---

// The standard reset of the registers, then the exact state: nothing scheduled but the
// next 50 Hz pulse (the cycle counter starts again at 0).
void cia_exact_reset()
{
    reset_chips();
    for (CiaExactState* x : {&Cia1Exact, &Cia2Exact}) {
        uint8_t phase = x->tod_phase;
        *x = CHIP_AT_RESET;
        x->tod_phase = phase;
    }
    Cia1.action_b = Cia2.action_b = TOD_PULSE_CYCLES;
}

// The clock counts the mains' pulses, not frames.
void cia_exact_end_of_frame() {}

constexpr CiaBehaviour ExactBehaviour = {cia_exact_reset, cia_exact_end_of_frame};

template <int N>
void user_port_serial(bool cnt, bool sp)
{
    CiaExactState& x = exact<N>();
    bool was = cnt_line<N>();
    x.cnt_in = cnt;
    x.sp_in = sp;
    if (!was && cnt_line<N>()) cnt_rises<N>(Cpu.cycles);
}

}  // namespace

// CIA1 at $DC00.
constexpr RegisterHandlers Cia1ExactRegisters[] = {
    row(cia1_exact_read_pra, cia1_write_pra),                    // 0 PRA: matrix lines both ways, joystick 2
    row(cia1_exact_read_prb, cia1_write_prb),                    // 1 PRB: matrix lines, joystick 1, PB6/PB7 timer outputs
    row(cia_read_ddra<1>, cia_write_ddra<1>),                    // 2 DDRA: port A directions
    row(cia_read_ddrb<1>, cia_write_ddrb<1>),                    // 3 DDRB: port B directions
    row(cia_exact_read_ta_lo<1>, cia_exact_write_ta_lo<1>),      // 4 TA LO: timer A count / latch low
    row(cia_exact_read_ta_hi<1>, cia_exact_write_ta_hi<1>),      // 5 TA HI: timer A count / latch high (loads a standing timer)
    row(cia_exact_read_tb_lo<1>, cia_exact_write_tb_lo<1>),      // 6 TB LO: timer B count / latch low
    row(cia_exact_read_tb_hi<1>, cia_exact_write_tb_hi<1>),      // 7 TB HI: timer B count / latch high (loads a standing timer)
    row(cia_read_tod_10ths<1>, cia_exact_write_tod_10ths<1>),    // 8 TOD tenths: frees the read latch; starts the clock
    row(cia_read_tod_sec<1>, cia_exact_write_tod_sec<1>),        // 9 TOD seconds
    row(cia_read_tod_min<1>, cia_exact_write_tod_min<1>),        // 10 TOD minutes
    row(cia_read_tod_hr<1>, cia_exact_write_tod_hr<1>),          // 11 TOD hours and PM: latches for reading; stops the clock
    row(cia_read_sdr<1>, cia_exact_write_sdr<1>),                // 12 SDR: serial data, waits for the shift register
    row(cia_read_icr<1>, cia_exact_write_icr<1>),                // 13 ICR: flags (read clears, releases IRQ) / mask
    row(cia_read_cra<1>, cia_exact_write_cra<1>),                // 14 CRA: timer A control, serial direction, 50 Hz
    row(cia_read_crb<1>, cia_exact_write_crb<1>),                // 15 CRB: timer B control and input, alarm select
};

// CIA2 at $DD00.
constexpr RegisterHandlers Cia2ExactRegisters[] = {
    row(cia2_read_pra, cia2_write_pra),                          // 0 PRA: VIC bank, serial bus lines
    row(cia2_exact_read_prb, cia2_write_prb),                    // 1 PRB: user port, PB6/PB7 timer outputs
    row(cia_read_ddra<2>, cia_write_ddra<2>),                    // 2 DDRA: port A directions (VIC bank)
    row(cia_read_ddrb<2>, cia_write_ddrb<2>),                    // 3 DDRB: port B directions
    row(cia_exact_read_ta_lo<2>, cia_exact_write_ta_lo<2>),      // 4 TA LO: timer A count / latch low
    row(cia_exact_read_ta_hi<2>, cia_exact_write_ta_hi<2>),      // 5 TA HI: timer A count / latch high (loads a standing timer)
    row(cia_exact_read_tb_lo<2>, cia_exact_write_tb_lo<2>),      // 6 TB LO: timer B count / latch low
    row(cia_exact_read_tb_hi<2>, cia_exact_write_tb_hi<2>),      // 7 TB HI: timer B count / latch high (loads a standing timer)
    row(cia_read_tod_10ths<2>, cia_exact_write_tod_10ths<2>),    // 8 TOD tenths: frees the read latch; starts the clock
    row(cia_read_tod_sec<2>, cia_exact_write_tod_sec<2>),        // 9 TOD seconds
    row(cia_read_tod_min<2>, cia_exact_write_tod_min<2>),        // 10 TOD minutes
    row(cia_read_tod_hr<2>, cia_exact_write_tod_hr<2>),          // 11 TOD hours and PM: latches for reading; stops the clock
    row(cia_read_sdr<2>, cia_exact_write_sdr<2>),                // 12 SDR: serial data, waits for the shift register
    row(cia_read_icr<2>, cia_exact_write_icr<2>),                // 13 ICR: flags (read clears, re-arms NMI) / mask
    row(cia_read_cra<2>, cia_exact_write_cra<2>),                // 14 CRA: timer A control, serial direction, 50 Hz
    row(cia_read_crb<2>, cia_exact_write_crb<2>),                // 15 CRB: timer B control and input, alarm select
};

static_assert(std::size(Cia1ExactRegisters) == CIA_REGISTER_COUNT);
static_assert(std::size(Cia2ExactRegisters) == CIA_REGISTER_COUNT);

void cia_select_exact()
{
    memory_install(KIND_CIA1_FIRST, Cia1ExactRegisters, CIA_REGISTER_COUNT);
    memory_install(KIND_CIA2_FIRST, Cia2ExactRegisters, CIA_REGISTER_COUNT);
    scheduler_bind(SLOT_CIA1_A, &Cia1.action_a, cia_exact_event<1>);
    scheduler_bind(SLOT_CIA1_B, &Cia1.action_b, cia_exact_tod_pulse<1>);
    scheduler_bind(SLOT_CIA2_A, &Cia2.action_a, cia_exact_event<2>);
    scheduler_bind(SLOT_CIA2_B, &Cia2.action_b, cia_exact_tod_pulse<2>);
    CiaMode = ExactBehaviour;
}

void cia_exact_rebase(uint32_t amount)
{
    // The slots' words are lowered by the scheduler; a cycle long past stays at 0.
    auto lower = [amount](uint32_t& c) {
        if (c != CYCLE_IDLE) c = c > amount ? c - amount : 0;
    };
    for (CiaExactState* x : {&Cia1Exact, &Cia2Exact}) {
        for (CiaTimerExact& timer : x->timer) {
            lower(timer.from);
            lower(timer.underflow);
            lower(timer.reloaded);
        }
        lower(x->line_check);
    }
}

void cia_user_port_serial(int number, bool cnt, bool sp)
{
    if (number == 1)
        user_port_serial<1>(cnt, sp);
    else
        user_port_serial<2>(cnt, sp);
}
