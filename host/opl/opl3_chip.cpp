#include "host/opl/opl3_chip.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "host/audio/audio_device.h"
#include "host/opl/opl3_stream.h"
#include "host/ports.h"

namespace {

constexpr uint16_t OPL_PORTS = 0x388;
constexpr int OPL_PORT_COUNT = 4;

// Every port access takes one 8-bit ISA I/O cycle, about 0.7 µs; it is the only time
// the timers see, which is what makes the status reads of a program's delay loops
// last as long as on the real bus. Timer 1 counts every 80 µs, timer 2 every 320 µs.
constexpr uint64_t BUS_ACCESS_NS = 700;
constexpr uint64_t TIMER_TICK_NS[2] = {80000, 320000};

// Status: the interrupt bit and the two timer flags. An OPL3 reads 0 in bits 0-2 (the
// OPL2 reads 6 there).
constexpr uint8_t STATUS_IRQ = 0x80;
constexpr uint8_t TIMER_FLAG[2] = {0x40, 0x20};
// Register 4 of bank 1: bit 7 resets the flags (the other bits are then ignored), bits
// 6 and 5 keep timer 1 and 2 from setting their flag, bits 0 and 1 start them.
constexpr uint8_t TIMER_RESET = 0x80;
constexpr uint8_t TIMER_MASK[2] = {0x40, 0x20};

// Device queue of the played stream: 3 fragments of 512 bytes, 15 ms of 16-bit mono at
// 49716 Hz, refilled a chunk of 256 samples (5 ms) at a time. To a file the chunks are
// larger, and at least 1024 samples unless the recording ends.
constexpr int FOLLOWING_FRAGMENTS = 0x30009;
constexpr int FOLLOWING_CHUNK = 256;
constexpr int EXACT_CHUNK = 4096;
constexpr int EXACT_LEAST = 1024;

// Register writes on their way to the player, stamped with their emulated cycle.
struct OplWrite {
    uint64_t time;
    uint16_t reg;  // bank 2 registers are $100-$1FF
    uint8_t value;
};
constexpr uint64_t RING_SIZE = 1 << 16;
OplWrite Ring[RING_SIZE];
std::atomic<uint64_t> RingHead{0};  // written by the machine
std::atomic<uint64_t> RingTail{0};  // written by the player
// The emulated cycle the machine has reached: every write before it is in the ring.
std::atomic<uint64_t> Published{0};
// The emulated cycle the player has played up to.
std::atomic<uint64_t> Played{0};

// Recording to a file, the machine runs at most 10 emulated seconds ahead of the
// recording: unpaced, it is faster than the chip emulation, and a run's end then waits
// for no more than that to be recorded.
constexpr uint64_t RECORDING_LEAD = 10 * OPL_MACHINE_CLOCK;

enum PlayerRequest : int { PLAY, DRAIN, STOP };
std::atomic<int> Request{PLAY};
std::atomic<bool> PlayerDone{false};
std::atomic<int> CloseEntries{0};

struct OplTimer {
    uint8_t preset;          // register 2 or 3: counts from here to 256
    bool running, masked;
    uint64_t next_overflow;  // bus time, ns
};

enum class ChipState { Off, Playing, Absent, Closed };

// The machine's side: the ports, the timers, emulated time.
struct OplChipSide {
    ChipState state = ChipState::Off;
    const uint32_t* counter = nullptr;
    uint64_t epoch = 0;  // emulated cycle at which the counter stood at 0
    uint16_t address = 0;
    uint64_t bus_ns = 0;
    OplTimer timers[2] = {};
    uint8_t flags = 0;
    bool recording = false;  // to a file
};
OplChipSide Side;

// The player's side: the chip, its stream and its output format.
struct OplPlayer {
    pthread_t thread;
    OplStreamClock clock;
    int channels = 1;
    bool eight_bit = false;
    int16_t pcm[EXACT_CHUNK * 2];
    uint8_t bytes[EXACT_CHUNK * 2];
};
OplPlayer Player;
opl3_chip Chip;

uint64_t emulated_now() { return Side.epoch + (Side.counter ? *Side.counter : 0); }

void sleep_ns(long ns)
{
    struct timespec t = {ns / 1000000000L, ns % 1000000000L};
    nanosleep(&t, nullptr);
}

// --- the player thread ---

void play_writes_until(uint64_t time, uint64_t head, uint64_t& tail)
{
    while (tail != head && Ring[tail & (RING_SIZE - 1)].time <= time) {
        const OplWrite& w = Ring[tail & (RING_SIZE - 1)];
        OPL3_WriteReg(&Chip, w.reg, w.value);
        tail++;
    }
}

// The samples of a span; each write goes in before the first sample not earlier than it.
void render(const OplSpan& span)
{
    uint64_t head = RingHead.load(std::memory_order_acquire);
    uint64_t tail = RingTail.load(std::memory_order_relaxed);
    bool native = Player.clock.rate == OPL3_RATE;
    int16_t* out = Player.pcm;
    for (int i = 0; i < span.count; i++) {
        play_writes_until(opl_span_cycle(span, i), head, tail);
        int16_t frame[2];
        if (native)
            OPL3_Generate(&Chip, frame);
        else
            OPL3_GenerateResampled(&Chip, frame);
        if (Player.channels == 2) {
            *out++ = frame[0];
            *out++ = frame[1];
        } else {
            *out++ = int16_t((frame[0] + frame[1]) / 2);
        }
    }
    RingTail.store(tail, std::memory_order_release);
}

void output(const OplSpan& span)
{
    size_t values = size_t(span.count * Player.channels);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(Player.pcm);
    size_t bytes = values * 2;
    if (Player.eight_bit) {
        for (size_t i = 0; i < values; i++) Player.bytes[i] = uint8_t((Player.pcm[i] >> 8) + 128);
        data = Player.bytes;
        bytes = values;
    }
    // A device that fails takes no time: wait as long as the samples would have played.
    if (audio_device_write(data, bytes) < 0) sleep_ns(long(span.count) * 1000000000L / Player.clock.rate);
}

void* player_main(void*)
{
    const bool exact = Player.clock.exact;
    const int chunk = exact ? EXACT_CHUNK : FOLLOWING_CHUNK;
    for (;;) {
        int request = Request.load(std::memory_order_acquire);
        if (request == STOP) break;
        uint64_t published = Published.load(std::memory_order_acquire);
        // A ring filling up (a program writing the chip nonstop) is played on at once,
        // so that the machine does not wait for room.
        bool pressure = RingHead.load(std::memory_order_relaxed) - RingTail.load(std::memory_order_relaxed) >=
                        RING_SIZE / 2;
        OplSpan span = opl_stream_next(Player.clock, published, chunk, EXACT_LEAST, request == DRAIN || pressure);
        if (span.count == 0) {
            if (request == DRAIN) break;
            sleep_ns(1000000);
            continue;
        }
        render(span);
        output(span);
        Played.store(span.end, std::memory_order_release);
        // Following a device, the chunk after the close has taken the last writes.
        if (!exact && request == DRAIN) break;
    }
    PlayerDone.store(true, std::memory_order_release);
    return nullptr;
}

// --- the machine's side ---

bool setup_device()
{
    if (!audio_device_open(audio_device_default_name())) {
        printf("Can't open audio device `%s'\n", audio_device_name());
        fflush(stdout);
        return false;
    }
    bool exact = audio_device_kind() == AudioKind::Wav;
    int format = AFMT_S16_LE, stereo = 0, rate = OPL3_RATE, fragments = FOLLOWING_FRAGMENTS, block = 0;
    // A driver may answer with another format, two channels or another rate: the
    // player takes what it gets.
    if (audio_device_ioctl(SNDCTL_DSP_SETFMT, &format) < 0 || audio_device_ioctl(SNDCTL_DSP_STEREO, &stereo) < 0 ||
        audio_device_ioctl(SNDCTL_DSP_SPEED, &rate) < 0 ||
        (!exact && audio_device_ioctl(SNDCTL_DSP_SETFRAGMENT, &fragments) < 0) ||
        audio_device_ioctl(SNDCTL_DSP_GETBLKSIZE, &block) < 0) {
        perror("opl3");
        audio_device_close();
        return false;
    }
    Player.eight_bit = format != AFMT_S16_LE;
    Player.channels = stereo ? 2 : 1;
    rate = audio_device_rate();
    OPL3_Reset(&Chip, uint32_t(rate));
    Player.clock = opl_stream_start(exact, rate, emulated_now());
    Side.recording = exact;
    return true;
}

bool start_player()
{
    RingHead.store(0);
    RingTail.store(0);
    Published.store(emulated_now());
    Played.store(emulated_now());
    Request.store(PLAY);
    PlayerDone.store(false);
    CloseEntries.store(0);
    // The signals are the machine's: the quit keys, the pacing timer and the crash
    // handlers all run on the emulation thread.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    int error = pthread_create(&Player.thread, nullptr, player_main, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0) {
        fprintf(stderr, "opl3: cannot start the player\n");
        audio_device_close();
        return false;
    }
    pthread_detach(Player.thread);
    return true;
}

// The chip comes up at its first access; without a device to play on it is not there.
bool chip_ready()
{
    if (Side.state == ChipState::Off) {
        Side.state = ChipState::Absent;
        if (setup_device() && start_player()) Side.state = ChipState::Playing;
    }
    return Side.state == ChipState::Playing;
}

void push_write(uint16_t reg, uint8_t value)
{
    uint64_t time = emulated_now();
    uint64_t head = RingHead.load(std::memory_order_relaxed);
    while (head - RingTail.load(std::memory_order_acquire) >= RING_SIZE) {
        if (PlayerDone.load(std::memory_order_acquire)) return;
        Published.store(time, std::memory_order_release);
        sleep_ns(100000);
    }
    Ring[head & (RING_SIZE - 1)] = {time, reg, value};
    RingHead.store(head + 1, std::memory_order_release);
    Published.store(time, std::memory_order_release);
}

// Brings the timer flags up to the bus time: each overflow of a running timer sets its
// flag unless masked, and the timer starts again from its preset.
void timers_update()
{
    for (int i = 0; i < 2; i++) {
        OplTimer& t = Side.timers[i];
        if (!t.running || Side.bus_ns < t.next_overflow) continue;
        uint64_t period = uint64_t(256 - t.preset) * TIMER_TICK_NS[i];
        t.next_overflow += ((Side.bus_ns - t.next_overflow) / period + 1) * period;
        if (!t.masked) Side.flags |= TIMER_FLAG[i];
    }
}

void timer_control(uint8_t value)
{
    timers_update();
    if (value & TIMER_RESET) {
        Side.flags = 0;
        return;
    }
    for (int i = 0; i < 2; i++) {
        OplTimer& t = Side.timers[i];
        t.masked = value & TIMER_MASK[i];
        bool start = value & (1 << i);
        if (start && !t.running) t.next_overflow = Side.bus_ns + uint64_t(256 - t.preset) * TIMER_TICK_NS[i];
        t.running = start;
    }
}

uint8_t opl3_port_in(uint16_t port)
{
    Side.bus_ns += BUS_ACCESS_NS;
    if (!chip_ready() || (port & 1)) return 0xFF;
    timers_update();
    return Side.flags ? uint8_t(STATUS_IRQ | Side.flags) : 0;
}

// Even ports take a register number (port $38A one of bank 2), odd ports its value.
void opl3_port_out(uint16_t port, uint8_t value)
{
    Side.bus_ns += BUS_ACCESS_NS;
    if (!chip_ready()) return;
    if (!(port & 1)) {
        Side.address = uint16_t((port & 2) << 7 | value);
        return;
    }
    switch (Side.address) {
    case 0x02: Side.timers[0].preset = value; break;
    case 0x03: Side.timers[1].preset = value; break;
    case 0x04: timer_control(value); break;
    default: break;
    }
    push_write(Side.address, value);
}

}  // namespace

void opl3_serve(const uint32_t* cycle_counter)
{
    // A chip that is not playing is replaced by a fresh one, off until its first access.
    if (Side.state != ChipState::Playing) Side = OplChipSide();
    Side.counter = cycle_counter;
    ports_serve(OPL_PORTS, OPL_PORT_COUNT, opl3_port_in, opl3_port_out);
}

void opl3_clock_frame()
{
    if (Side.state != ChipState::Playing) return;
    uint64_t now = emulated_now();
    Published.store(now, std::memory_order_release);
    if (!Side.recording) return;
    while (now - Played.load(std::memory_order_acquire) > RECORDING_LEAD &&
           !PlayerDone.load(std::memory_order_acquire))
        sleep_ns(1000000);
}

void opl3_clock_restart()
{
    if (Side.counter) Side.epoch += *Side.counter;
}

void opl3_clock_rebase(uint32_t amount) { Side.epoch += amount; }

// Counted modulo 2^64 like every emulated time: epoch plus counter stays where it was.
void opl3_clock_jump(uint32_t before)
{
    if (Side.counter) Side.epoch += uint64_t(before) - *Side.counter;
}

void opl3_close()
{
    if (Side.state != ChipState::Playing) return;
    int entry = CloseEntries.fetch_add(1);
    // A crash of the player itself: there is nobody to wait for.
    if (pthread_equal(pthread_self(), Player.thread)) {
        audio_device_finish();
        return;
    }
    if (entry == 0) {
        Published.store(emulated_now(), std::memory_order_release);
        Request.store(DRAIN, std::memory_order_release);
    } else {
        // A second way out while the first one waits: no more playing.
        Request.store(STOP, std::memory_order_release);
    }
    while (!PlayerDone.load(std::memory_order_acquire)) sleep_ns(1000000);
    audio_device_finish();
    Side.state = ChipState::Closed;
}

bool opl3_playing() { return Side.state == ChipState::Playing; }
