#include "monitor/monitor.h"

#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/cia/cia.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "drive/store.h"
#include "host/interval_timer.h"
#include "monitor/disasm.h"

uint32_t MonitorActionCycle = CYCLE_IDLE;
void (*MonitorAction)() = nullptr;
uint16_t Breakpoint = 0;
uint16_t TemporaryBreakpoint = 0;

namespace {

// 39312000 cycles are 2000 frames: 39.900613855597776 seconds of the real machine.
constexpr long TIMING_CYCLES = 39312000;
constexpr double TIMING_SECONDS = 39.900613855597776;

struct timeval TimingStart;
char FrameTimeText[24] = "Please Wait";
char LongTermText[24] = "Please Wait";
struct timeval FrameTimePrevious, LongTermPrevious;
bool FrameTimeHasPrevious = false, LongTermHasPrevious = false;
long LongTermCountdown = 0, LongTermMinimum = 0, LongTermAverage = 0;

void schedule(void (*action)(), uint32_t cycle)
{
    MonitorAction = action;
    MonitorActionCycle = cycle;
    scheduler_recompute();
}

void cancel_action() { schedule(nullptr, CYCLE_IDLE); }

long milliseconds(const struct timeval& t) { return long(t.tv_sec) * 1000 + long(t.tv_usec) / 1000; }

// --- Monitor actions -------------------------------------------------------------

void monitor_step_action() { monitor_enter(nullptr); }

void monitor_fatal_action() { monitor_enter(nullptr, true); }

void monitor_breakpoint_action()
{
    if (Cpu.pc == Breakpoint) {
        monitor_enter("Breakpoint");
        return;
    }
    schedule(monitor_breakpoint_action, Cpu.cycles + 1);
}

void monitor_temporary_action()
{
    if (Cpu.pc == TemporaryBreakpoint || Cpu.pc == Breakpoint) {
        monitor_enter("Breakpoint (tempory)");
        return;
    }
    schedule(monitor_temporary_action, Cpu.cycles + 1);
}

void monitor_timing_action()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    double elapsed = double(milliseconds(now) - milliseconds(TimingStart)) / 1000.0;
    char message[128];
    snprintf(message, sizeof message, "Timing: Time=%.2fs for %ld Cycles (ZUV=%.2fs)", elapsed, TIMING_CYCLES,
             TIMING_SECONDS);
    monitor_enter(message);
}

// --- Retrace hooks ------------------------------------------------------------

void hook_frame_time()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    if (FrameTimeHasPrevious) {
        // One frame's time in 10-microsecond units: the milliseconds per 100 frames.
        long units = long(now.tv_sec - FrameTimePrevious.tv_sec) * 100000 +
                     long(now.tv_usec - FrameTimePrevious.tv_usec) / 10;
        snprintf(FrameTimeText, sizeof FrameTimeText, "%4ldms/100 frames", units);
    }
    FrameTimePrevious = now;
    FrameTimeHasPrevious = true;
    Front->draw_text(104, 0, FrameTimeText);
}

void hook_program_counter()
{
    char text[8];
    snprintf(text, sizeof text, "$%04X", Cpu.pc);
    Front->draw_text(272, 0, text);
}

void hook_long_term()
{
    if (--LongTermCountdown < 0) {
        LongTermCountdown = 1000;
        struct timeval now;
        gettimeofday(&now, nullptr);
        if (LongTermHasPrevious) {
            long latest = milliseconds(now) - milliseconds(LongTermPrevious);
            if (latest < LongTermMinimum) LongTermMinimum = latest;
            LongTermAverage = LongTermAverage == 0 ? latest : (latest + 2 * LongTermAverage) / 3;
            snprintf(LongTermText, sizeof LongTermText, "%5ld>%5ld~%5ld", latest, LongTermMinimum,
                     LongTermAverage);
        }
        LongTermPrevious = now;
        LongTermHasPrevious = true;
    }
    Front->draw_text(104, 0, LongTermText);
}

void cycle_retrace_hook()
{
    if (RetraceHook == hook_frame_time) {
        RetraceHook = hook_program_counter;
        fputs("Showing program counter\n", stdout);
    } else if (RetraceHook == hook_program_counter) {
        LongTermMinimum = 99999999;
        LongTermAverage = 0;
        RetraceHook = hook_long_term;
        fputs("Showing time per 20Sec\n", stdout);
    } else if (RetraceHook == hook_long_term) {
        RetraceHook = frame_retrace_nothing;
        fputs("Showing nothing\n", stdout);
    } else {
        RetraceHook = hook_frame_time;
        fputs("Showing time per frame\n", stdout);
    }
}

// --- Arguments ----------------------------------------------------------------

// Hexadecimal numbers read one after the other: optional blanks, optional sign,
// digits; each read goes on where the previous one stopped, a missing number is 0.
struct Arguments {
    const char* p;

    long next()
    {
        while (*p == ' ' || *p == '\t') p++;
        const char* start = p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        long value = 0;
        bool any = false;
        while (isxdigit((unsigned char)*p)) {
            int digit = isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10);
            if (value < LONG_MAX / 32) value = value * 16 + digit;
            p++;
            any = true;
        }
        if (!any) {
            p = start;  // nothing read: stay where the number should have been
            return 0;
        }
        return negative ? -value : value;
    }
};

// --- The state print ------------------------------------------------------------

void print_registers(const char* label, const uint8_t* regs, int count)
{
    fputs(label, stdout);
    for (int i = 0; i < count; i++) printf("%02X ", regs[i]);
    putchar('\n');
}

void print_state()
{
    fputs("....: 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n", stdout);
    print_registers("CIA1:", Cia1.regs, 16);
    print_registers("CIA2:", Cia2.regs, 16);
    print_registers("SID1:", SidRegisters, 16);
    print_registers("SID2:", SidRegisters + 16, 16);
    print_registers("VIC0:", Vic.regs, 16);
    print_registers("VIC1:", Vic.regs + 16, 16);
    print_registers("VIC2:", Vic.regs + 32, 15);
    cancel_action();
    int config = memory_config();
    printf("Config %s %s %s\n", (config & 4) ? "-" : "charen", (config & 2) ? "-" : "hiram",
           (config & 1) ? "-" : "lowram");
    printf("Cycle=%d Action=%d Next in=%d\n", int(Cpu.cycles), int(Scheduler.next_action_cycle),
           int(Scheduler.next_action_cycle - Cpu.cycles));
    cia_report(Cia1, 1);
    cia_report(Cia2, 2);
    fputs("Vic: ", stdout);
    printf("  Action=%d IrqAction=%d\n", int(Vic.line_action_cycle), int(Vic.irq_action_cycle));
    printf("  Rasterline=%d ($%03X) IrqRasterline=%d ($%03X)\n", Vic.raster_line, unsigned(Vic.raster_line),
           Vic.raster_compare, unsigned(Vic.raster_compare));
    vic_report();
    frame_output_report();
}

// --- Memory views -------------------------------------------------------------

// Addresses are 16 bits: a range ends at $FFFF at most, so no end given can make a
// listing run on and on.
long range_end(long to) { return to > 0xFFFF ? 0xFFFF : to; }

void dump_rows(long from, long to, bool ascii)
{
    for (long row = from; row <= to; row += 16) {
        printf("$%04X: ", unsigned(row & 0xFFFF));
        for (long i = 0; i < 16; i++) {
            int byte = mem_read(uint32_t((row + i) & 0xFFFF));
            if (!ascii) {
                printf("%02X ", byte);
                continue;
            }
            if (byte > 127) {
                fputs("~-", stdout);
                byte -= 128;
            }
            if (byte <= 31) {
                fputs("^-", stdout);
                byte += 64;
            }
            printf("%c ", byte);
        }
        putchar('\n');
    }
}

void disassemble_lines(long from, long to)
{
    auto line = [](long address) {
        printf("$%04X: ", unsigned(address & 0xFFFF));
        int length = disassemble(uint16_t(address & 0xFFFF));
        putchar('\n');
        return length;
    };
    if (to != 0) {
        while (from <= to) from += line(from);
    } else {
        for (int i = 0; i < 16; i++) from += line(from);
    }
}

void working_directory(const char* text)
{
    while (*text == ' ' || *text == '\t') text++;
    char name[256];
    snprintf(name, sizeof name, "%s", text);
    name[strcspn(name, "\r\n")] = '\0';
    if (*name) {
        // The user's choice of a new disk: the drive serves it from now on.
        if (chdir(name) == 0) {
            store_set_root();
            printf("New working directory `%s'\n", name);
        } else {
            printf("Can't change directory to `%s'\n", name);
        }
        return;
    }
    char cwd[4096];
    printf("Current working directory `%s'\n", getcwd(cwd, sizeof cwd) ? cwd : "");
}

void print_help()
{
    static const char* const Lines[] = {
        "# n\tPrint number conversion\n",
        "%\t\tCycle vertical retrace hook\n",
        "a [adr] [adr]\tAsciidump from to\n",
        "b [adr]\t\tset/display break-point (only one for now)\n",
        "B\t\tdisable break-point\n",
        "c\t\tcontinue until break-point\n",
        "C\t\tcontinue until break-point no display\n",
        "g [adr]\t\tcontinue until break-point\n",
        "G [adr]\t\tcontinue until break-point no display\n",
        "n\t\tExecute sub routine without trace\n",
        "N\t\tExecute sub routine without trace no display\n",
        "r\t\tDisplay 6510 registers\n",
        "s\t\tSingle step\n",
        "RET\t\tSingle step\n",
        "u\t\tStep until after branch\n",
        "U\t\tStep until after branch no display\n",
        "pc [adr]\tSet program counter\n",
        "d [adr] [adr]\tDisassemble from to\n",
        "e adr=val\tEdit memory\n",
        "f adr adr val\tFill memory from to with\n",
        "m [adr] [adr]\tMemory dump from to\n",
        "i\t\tPrint emulator state infos\n",
        "I\t\tPrint sid info\n",
        "v\t\tPrint 6502 vectors\n",
        "w dir\tChange working directory to dir\n",
        "X\t\tExit emulator\n\n",
    };
    fputs("\nMonitor help\n", stdout);
    for (const char* line : Lines) fputs(line, stdout);
}

// Running on: the running commands give the host devices back to the emulation
// unless they are the "no display" variants.
void resume(bool restore)
{
    if (!restore) return;
    Front->monitor_leave();
    Sound->resume();
}

void continue_running(bool restore)
{
    if (Breakpoint)
        schedule(monitor_breakpoint_action, Cpu.cycles + 1);
    else
        cancel_action();
    resume(restore);
}

bool is_branch(uint8_t opcode) { return (opcode & 0x1F) == 0x10; }

// N over a JSR, U over a branch: run until the instruction `length` bytes on, so the
// subroutine or the loop runs at full speed; any other instruction is a single step.
void step_over(bool over, int length, bool restore)
{
    if (!over) {
        monitor_request();
        return;
    }
    TemporaryBreakpoint = uint16_t(Cpu.pc + length);
    schedule(monitor_temporary_action, Cpu.cycles + 1);
    resume(restore);
}

// Lines of standard input, read with read() and a wait that a quit signal ends: the
// signal cannot slip in between the look at it and the wait.
struct InputBuffer {
    char bytes[4096];
    size_t start, end;  // the bytes read and not yet taken
};
InputBuffer Input;

// Waits until standard input can be read; false when a quit signal came.
bool wait_for_input()
{
    static constexpr int QuitSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
    sigset_t quit, unblocked;
    sigemptyset(&quit);
    for (int s : QuitSignals) sigaddset(&quit, s);
    sigprocmask(SIG_BLOCK, &quit, &unblocked);
    for (int s : QuitSignals) sigdelset(&unblocked, s);
    bool readable = false;
    while (!quit_signal_pending()) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (ppoll(&fd, 1, nullptr, &unblocked) > 0) {
            readable = true;
            break;
        }
        if (errno != EINTR) {
            readable = true;  // let the read find out what is wrong
            break;
        }
    }
    sigprocmask(SIG_UNBLOCK, &quit, nullptr);
    return readable;
}

// One line without its newline into `line`; a longer line is cut and its rest dropped.
// 1 a line, 0 end of input, -1 a quit signal.
int read_input_line(char* line, size_t size)
{
    size_t length = 0;
    for (;;) {
        while (Input.start < Input.end) {
            char c = Input.bytes[Input.start++];
            if (c == '\n') {
                line[length] = 0;
                return 1;
            }
            if (length + 1 < size) line[length++] = c;
        }
        Input.start = Input.end = 0;
        if (!wait_for_input()) return -1;
        ssize_t n = read(STDIN_FILENO, Input.bytes, sizeof Input.bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            line[length] = 0;
            return length ? 1 : 0;
        }
        Input.end = size_t(n);
    }
}

}  // namespace

void monitor_slot_action()
{
    // The action fires once; the command that runs the machine on sets the next one.
    void (*action)() = MonitorAction;
    MonitorActionCycle = CYCLE_IDLE;
    MonitorAction = nullptr;
    scheduler_recompute();
    if (action) action();
}

namespace {

// The actions a command leaves pending, by number (0: none).
constexpr void (*MonitorActions[])() = {nullptr, monitor_step_action, monitor_breakpoint_action,
                                        monitor_temporary_action, monitor_timing_action, monitor_fatal_action};
constexpr int MONITOR_ACTION_COUNT = sizeof MonitorActions / sizeof MonitorActions[0];

}  // namespace

int monitor_action_number(void (*action)())
{
    for (int n = 0; n < MONITOR_ACTION_COUNT; n++)
        if (MonitorActions[n] == action) return n;
    return 0;
}

bool monitor_action_of(int number, void (**action)())
{
    if (number < 0 || number >= MONITOR_ACTION_COUNT) return false;
    *action = MonitorActions[number];
    return true;
}

void monitor_reset()
{
    MonitorActionCycle = CYCLE_IDLE;
    MonitorAction = nullptr;
}

void monitor_request() { schedule(monitor_step_action, Cpu.cycles + 1); }

void monitor_fatal_request() { schedule(monitor_fatal_action, Cpu.cycles + 1); }

void monitor_show_registers()
{
    Cpu.status = cpu_status_byte();
    uint8_t p = Cpu.status;
    printf("PC=$%04X A=$%02X X=$%02X Y=$%02X S=$%02X P=$%02X ", Cpu.pc, Cpu.a, Cpu.x, Cpu.y, Cpu.sp, p);
    const char flags[8] = {'N', 'O', '*', 'B', 'I', 'D', 'Z', 'C'};
    const uint8_t bits[8] = {0x80, 0x40, 0x20, 0x10, 0x04, 0x08, 0x02, 0x01};
    for (int i = 0; i < 8; i++) putchar((p & bits[i]) ? flags[i] : '-');
    auto stack_word = [](int offset) {
        return unsigned(Ram[0x100 + ((Cpu.sp + offset) & 0xFF)] | Ram[0x100 + ((Cpu.sp + offset + 1) & 0xFF)] << 8);
    };
    if (Cpu.sp <= 0xFD) {
        printf(" [$%04X", stack_word(1));
        if (Cpu.sp <= 0xFB) printf(",$%04X", stack_word(3));
        fputs("] ", stdout);
    }
    printf(" Cycle(%d)\n", int(Cpu.cycles));
    // The disassembly reads through the read handlers: keep the read-to-clear latches
    // (and the IRQ line that a read of CIA1's flags recomputes).
    uint8_t cia1_flags = Cia1.regs[13], cia2_flags = Cia2.regs[13];
    bool irq_line = Scheduler.irq_line;
    uint8_t sprite_sprite = Vic.regs[0x1E], sprite_data = Vic.regs[0x1F];
    printf("$%04X: ", Cpu.pc);
    disassemble(Cpu.pc);
    putchar('\n');
    Cia1.regs[13] = cia1_flags;
    Cia2.regs[13] = cia2_flags;
    Vic.regs[0x1E] = sprite_sprite;
    Vic.regs[0x1F] = sprite_data;
    Scheduler.irq_line = irq_line;
    fflush(stdout);
}

bool monitor_command(const char* line)
{
    while (*line && ((unsigned char)*line <= 32 || (unsigned char)*line >= 0x80)) line++;
    char command = *line;
    Arguments args{command ? line + 1 : line};
    switch (command) {
    case '\0':
    case 's':
        monitor_request();
        return true;
    case 'c':
    case 'C':
        continue_running(command == 'c');
        return true;
    case 'g':
    case 'G':
        Breakpoint = uint16_t(args.next() & 0xFFFF);
        continue_running(command == 'g');
        return true;
    case 'n':
    case 'N':
        step_over(mem_read(Cpu.pc) == 0x20, 3, command == 'n');
        return true;
    case 'u':
    case 'U':
        step_over(is_branch(mem_read(Cpu.pc)), 2, command == 'u');
        return true;
    case 'b': {
        long address = args.next();
        if (address != 0)
            Breakpoint = uint16_t(address & 0xFFFF);
        else
            printf("Breakpoint $%04X\n", Breakpoint);
        return false;
    }
    case 'B':
        Breakpoint = 0;
        return false;
    case 'r':
        monitor_show_registers();
        return false;
    case 'p': {
        if (line[1] != 'c') return false;
        args.p = line + 2;
        long address = args.next();
        if (address >= 2 && address <= 0xFFFE)
            Cpu.pc = uint16_t(address);
        else
            fputs("Bad address!\n", stdout);
        return false;
    }
    case 'd': {
        long from = args.next() & 0xFFFF;
        long to = args.next();
        disassemble_lines(from, range_end(to));
        return false;
    }
    case 'm':
    case 'a': {
        long from = args.next() & 0xFFFF;
        long to = args.next();
        dump_rows(from, range_end(to == 0 ? from + 16 : to), command == 'a');
        return false;
    }
    case 'e': {
        long address = args.next();
        long value = args.next();
        mem_write(uint32_t(address & 0xFFFF), uint8_t(value & 0xFF));
        return false;
    }
    case 'f': {
        long from = args.next() & 0xFFFF;
        long to = args.next() & 0xFFFF;
        long value = args.next() & 0xFF;
        for (long a = from; a < to; a++) mem_write(uint32_t(a), uint8_t(value));
        return false;
    }
    case 'i':
        print_state();
        return false;
    case 'I':
        sid_report();
        return false;
    case 'v':
        printf("Irq/Brk vector $%04X\n", memory_vector(0xFFFE));
        printf("Nmi     vector $%04X\n", memory_vector(0xFFFA));
        return false;
    case 'w':
        working_directory(line + 1);
        return false;
    case '#': {
        // The character right after '#' is skipped; the rest is a C integer.
        const char* text = line[1] ? line + 2 : line + 1;
        long value = strtol(text, nullptr, 0);
        printf("$%04lX, %05ld\n", value, value);
        return false;
    }
    case '%':
        cycle_retrace_hook();
        return false;
    case 'X':
        machine_quit(0);
    case 'T':
        schedule(monitor_timing_action, Cpu.cycles + uint32_t(TIMING_CYCLES));
        resume(true);
        gettimeofday(&TimingStart, nullptr);
        return true;
    case '?':
        print_help();
        return false;
    default:  // S and unknown characters: nothing
        return false;
    }
}

void monitor_enter(const char* message, bool fatal_stop)
{
    // Memory and registers may be changed here: a wait loop is looked at afresh.
    cpu_forget_wait_loop();
    Sound->pause();
    Front->monitor_enter();
    if (message) printf("%s\n", message);
    monitor_show_registers();
    char line[256];
    for (;;) {
        fputs(".", stdout);
        fflush(stdout);
        int got = read_input_line(line, sizeof line);
        // A quit signal: back to the run loop, which ends the program.
        if (got < 0) break;
        if (got == 0) {
            // End of input (a closed pipe, ^D): leave as the exit command does, but
            // after a fatal stop with a status a script can tell from a finished program.
            putchar('\n');
            machine_quit(fatal_stop ? EXIT_FATAL_STOP : 0);
        }
        if (monitor_command(line)) break;
        fflush(stdout);
    }
    fflush(stdout);
    // The time spent here is not made up for: pacing starts over from now.
    interval_timer_restart();
}

