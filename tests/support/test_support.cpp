/*
 * Gives tests two ways to run the emulator. In process, the machine is wired with the null front
 * end and silent sound, and its Kernel ROM is filled with $FF with all three vectors on one
 * address. Out of process, the built programs run as children through run_process, which pipes
 * their standard streams and polls them in 100 ms rounds. It can send a signal once the child has
 * a handler for it, and it kills the child's whole process group at the deadline. TempDir gives
 * each run its own working directory, and rom_passed and rom_failed judge a run by its status and
 * the monitor's fail report. A static initializer sets the console variables that every child
 * inherits through environment_with, unless a test's own entries replace them.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/machine_wiring.h"
#include "core/hooks.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "drive/store.h"

extern char** environ;

namespace {

// The process has its own handler for the signal in place (SigCgt in /proc/<pid>/status),
// or is gone.
bool catches_signal(pid_t pid, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // A status file that cannot be opened means the process has ended; true lets the caller stop
    // waiting and send the signal, whose kill then just fails.
    if (!status) return true;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        // SigCgt is a hex mask with bit n-1 for signal n: SIGTERM (15) is bit 14, 0x4000.
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return mask & (1ULL << (signal_number - 1));
    }
    // No SigCgt line also counts as caught.
    return true;
}

}  // namespace

namespace {

// The console program started by a test runs on the headless console (no framebuffer,
// no virtual terminal here) unless the test asks for another; the developer's own
// console settings do not reach it, nor a hardware-exact mode chosen in the environment.
const bool HeadlessConsoleChosen = [] {
    // The lambda runs during static initialisation, before any test, and environment_with copies
    // environ, so each child started later sees these values.
    setenv("ZUVCONSOLE", "headless", 1);
    unsetenv("ZUVCONSOLEKEYS");
    unsetenv("ZUVCONSOLEPNG");
    unsetenv("ZUVEXACT");
    return true;
}();

}  // namespace

std::string build_path(const std::string& relative) { return std::string(ZUV_BUILD_DIR) + "/" + relative; }
std::string source_path(const std::string& relative) { return std::string(ZUV_SOURCE_DIR) + "/" + relative; }
std::string test_rom(const std::string& stem) { return std::string(ZUV_TEST_ROM_DIR) + "/" + stem + ".rom"; }

void test_machine_init(uint16_t reset_vector)
{
    Front = &NullFrontEnd;
    Sound = &SilentSidBackend;
    cpu_select_standard();
    machine_wire();
    memory_power_on();
    memset(RomSpace, 0xFF, sizeof RomSpace);
    // NMI ($FFFA), reset ($FFFC) and IRQ/BRK ($FFFE) all get the same address, low byte first;
    // KernelRom starts at $E000, so $FFFC is index $1FFC. The default $1000 stores $00 then $10.
    for (uint16_t vector : {0xFFFA, 0xFFFC, 0xFFFE}) {
        KernelRom[vector - 0xE000] = uint8_t(reset_vector);
        KernelRom[vector - 0xE000 + 1] = uint8_t(reset_vector >> 8);
    }
    vic_init();
    store_set_root();  // the current directory is the disk
    // The reset comes last, after the ROM, the VIC and the store are in place.
    machine_reset();
}

void poke_bytes(uint16_t address, const std::vector<uint8_t>& bytes)
{
    // The address is masked to 16 bits, so three bytes at $FFFF land at $FFFF, $0000 and $0001.
    for (size_t i = 0; i < bytes.size(); i++) Ram[(address + i) & 0xFFFF] = bytes[i];
}

std::string run_boundary_task_in(const TempDir& dir)
{
    void (*task)() = CpuEvents.boundary_task;
    // All pending CPU events are cleared before the task runs, so the key's request cannot run
    // again, while anything the task itself queues survives.
    CpuEvents = {};
    if (!task) return "";
    std::filesystem::path old_cwd = std::filesystem::current_path();
    // The task writes snapshot.zuv relative to the working directory, which is restored
    // afterwards.
    std::filesystem::current_path(dir.path());
    task();
    std::filesystem::current_path(old_cwd);
    std::string written = dir.read("snapshot.zuv");
    // Removing the file means the next call in the same directory returns only what its own task
    // wrote.
    unlink(dir.file("snapshot.zuv").c_str());
    return written;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that could not be opened gives no characters, so the result is empty.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& x : extra) env.push_back(x);
    return env;
}

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    std::vector<std::string> env = environment_with(options.env);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // The child leads its own process group, so kill(-pid, SIGKILL) at the deadline also
        // reaches the processes it starts.
        setpgid(0, 0);
        if (options.file_size_limit) {
            // Soft and hard limits are both set, so the child cannot raise the limit again.
            struct rlimit limit = {rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A failed chdir or exec shows up as exit status 127.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // execve does no PATH search, so argv[0] must be a path to the file; the strings were
        // built before fork, so the child only collects pointers.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // Feed standard input without blocking on a child that does not read it.
    signal(SIGPIPE, SIG_IGN);
    // Non-blocking, so a child that stops reading gives short writes instead of stalling the loop
    // that also drains its output.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With no input, the pipe is closed at once and the child's first read sees end of file.
    if (options.input.empty()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
    }

    ProcessResult result;
    // This is reduced by a fixed 100 for every poll round, whether poll waited its full time or
    // returned early with data.
    int deadline_ms = options.timeout_seconds * 1000;
    // signal_after_ms counts from the moment the program catches the signal: a slow start on
    // a loaded machine (or under the sanitizers) must not meet the signal's default action.
    using Clock = std::chrono::steady_clock;
    bool signal_due = options.signal_after_ms > 0, armed = false;
    Clock::time_point armed_at;
    bool out_open = true, err_open = true;
    // The loop ends when both output pipes reach end of file, which waits for every process
    // holding them, not only for the child's exit.
    while (out_open || err_open) {
        struct pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
        int ready = poll(fds, n, 100);
        // EINTR just starts another round.
        if (ready < 0 && errno != EINTR) break;
        deadline_ms -= 100;
        // Arming waits until the child's handler for the signal is installed; a child that has
        // ended also arms.
        if (signal_due && !armed && catches_signal(pid, options.signal_number)) {
            armed = true;
            armed_at = Clock::now();
        }
        if (signal_due && armed && Clock::now() - armed_at >= std::chrono::milliseconds(options.signal_after_ms)) {
            kill(pid, options.signal_number);
            signal_due = false;
        }
        if (deadline_ms <= 0) {
            kill(-pid, SIGKILL);
            // About twelve days, so SIGKILL is sent once while the loop goes on draining until the
            // pipes close.
            deadline_ms = 1 << 30;
        }
        for (int i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_pipe[1]) {
                // Writes may be partial; `written` carries the offset into the next round.
                ssize_t w = write(in_pipe[1], options.input.data() + written, options.input.size() - written);
                if (w > 0) written += size_t(w);
                // With SIGPIPE ignored, a child that closed its end makes write fail with EPIPE,
                // which also closes the input.
                if (w < 0 || written == options.input.size()) {
                    close(in_pipe[1]);
                    in_pipe[1] = -1;
                }
                continue;
            }
            char buffer[4096];
            ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == out_pipe[0];
            // End of file or a read error closes only that stream.
            if (r <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? result.out : result.err).append(buffer, size_t(r));
            }
        }
    }
    if (in_pipe[1] >= 0) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    // Reaped only after both pipes closed, so all output is already in result.
    waitpid(pid, &status, 0);
    // A child ended by a signal keeps status -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

namespace {

constexpr const char* FailReport = "Illegal instruction at $";

}  // namespace

bool rom_passed(int status, int signal, const std::string& out)
{
    return status == 0 && signal == 0 && out.find(FailReport) == std::string::npos;
}

bool rom_passed(const ProcessResult& r) { return rom_passed(r.status, r.signal, r.out); }

bool rom_failed(const ProcessResult& r)
{
    // A failure needs all three: EXIT_FATAL_STOP, no signal, and the report in standard output; a
    // crash or a timeout is neither a pass nor a failure.
    return r.status == EXIT_FATAL_STOP && r.signal == 0 && r.out.find(FailReport) != std::string::npos;
}

ProcessResult run_rom(const std::string& rom, const std::vector<std::string>& options, const std::string& stdin_text)
{
    // The directory lives until run_rom returns, after the child has been reaped.
    TempDir dir;
    ProcessOptions process;
    process.cwd = dir.path();
    process.input = stdin_text;
    std::vector<std::string> argv = {build_path("zuv"), "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    // -i and the ROM come after the caller's options.
    argv.insert(argv.end(), {"-i", rom});
    return run_process(argv, process);
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/zuvtest.XXXXXX";
    // mkdtemp fills in the XXXXXX in place and creates the directory with mode 0700.
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Files the tests made unreadable or unwritable must still go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    // Errors are ignored so that a destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const
{
    std::ofstream(file(name), std::ios::binary) << content;
}

void TempDir::write(const std::string& name, const std::vector<uint8_t>& content) const
{
    std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                      std::streamsize(content.size()));
}

std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

bool wait_for_file_size(const std::string& path, size_t size, double seconds)
{
    // Checks every 100 ms until `seconds` of sleeping; with seconds at 0 or below, it never checks
    // and returns false.
    for (double waited = 0; waited < seconds; waited += 0.1) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && size_t(st.st_size) >= size) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
