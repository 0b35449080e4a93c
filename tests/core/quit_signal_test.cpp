// Quit signals at random moments into a machine that resets itself in a loop (the
// drive's directory read, allocations, the chips' resets): every run leaves through the
// normal way out with the signal's number as its status, never hangs and never dies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Started with standard input from `input` (/dev/null when -1) and its output into a
// file.
pid_t start(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log, int input = -1)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The process has its handler for the signal in place (SigCgt in /proc/<pid>/status).
bool catches(pid_t pid, int signal_number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return mask & (1ULL << (signal_number - 1));
    }
    return false;
}

// The processor time the process has used so far (user and system), in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t at = text.rfind(')');
    if (at == std::string::npos) return 0;
    std::istringstream fields(text.substr(at + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; n++) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

struct Child {
    pid_t pid = -1;
    std::string log;
    Clock::time_point started, due, sent;
    double cpu_at_signal = 0;
    int delay_ms = 0;
    bool ready = false, signalled = false;
};

TEST(QuitSignals, TwoHundredTerminationsOfAMachineResettingInALoop)
{
    constexpr int RUNS = 200, AT_ONCE = 4;
    // Each process ends within a second of the signal. On a loaded machine the time
    // that passes is no measure of that, so the limit holds the processor time the
    // process uses from the signal to its end; the time that passes only has to stay
    // below a hang guard.
    constexpr double EXIT_CPU_SECONDS = 1.0;
    constexpr auto HANG = std::chrono::seconds(20);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 120);
    SCOPED_TRACE("seed " + std::to_string(seed));

    TempDir disk, logs;
    disk.write("file", "a file for the drive to list at every reset");
    const std::vector<std::string> argv = {build_path("zuv"), "-q", "-i", test_rom("reset_loop")};
    std::vector<Child> running;
    std::vector<double> latencies, exit_cpu;
    int started = 0, ended_well = 0;
    while (started < RUNS || !running.empty()) {
        while (started < RUNS && int(running.size()) < AT_ONCE) {
            Child r;
            r.log = logs.file("run" + std::to_string(started));
            r.pid = start(argv, disk.path(), r.log);
            ASSERT_GT(r.pid, 0);
            r.started = Clock::now();
            r.delay_ms = moment(random);
            running.push_back(r);
            started++;
        }
        for (auto it = running.begin(); it != running.end();) {
            Child& r = *it;
            Clock::time_point now = Clock::now();
            // The signal goes in a random time after the handlers are in place.
            if (!r.ready && catches(r.pid, SIGTERM)) {
                r.ready = true;
                r.due = now + std::chrono::milliseconds(r.delay_ms);
            }
            if (r.ready && !r.signalled && now >= r.due) {
                r.cpu_at_signal = cpu_seconds(r.pid);
                r.sent = Clock::now();
                kill(r.pid, SIGTERM);
                r.signalled = true;
            }
            int status = 0;
            struct rusage usage = {};
            pid_t done = wait4(r.pid, &status, WNOHANG, &usage);
            if (done == r.pid) {
                EXPECT_TRUE(r.signalled) << "ended before the signal: " << read_file(r.log);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == SIGTERM)
                    << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "status " + std::to_string(WEXITSTATUS(status)))
                    << " after " << r.delay_ms << " ms: " << read_file(r.log);
                if (WIFEXITED(status) && WEXITSTATUS(status) == SIGTERM) ended_well++;
                if (r.signalled) {
                    latencies.push_back(std::chrono::duration<double>(Clock::now() - r.sent).count());
                    double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime) - r.cpu_at_signal;
                    exit_cpu.push_back(cpu);
                    EXPECT_LT(cpu, EXIT_CPU_SECONDS) << "processor time from the signal to the end";
                }
                it = running.erase(it);
                continue;
            }
            if (now - (r.signalled ? r.sent : r.started) > HANG) {
                ADD_FAILURE() << (r.signalled ? "hangs after the signal" : "never caught the signal") << ", "
                              << r.delay_ms << " ms: " << read_file(r.log);
                kill(r.pid, SIGKILL);
                waitpid(r.pid, nullptr, 0);
                it = running.erase(it);
                continue;
            }
            ++it;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ended_well, RUNS);
    std::sort(latencies.begin(), latencies.end());
    std::sort(exit_cpu.begin(), exit_cpu.end());
    if (!latencies.empty()) {
        printf("quit signal to exit: median %.1f ms, slowest %.1f ms of %zu runs; processor time after the "
               "signal: median %.0f ms, most %.0f ms\n",
               1000 * latencies[latencies.size() / 2], 1000 * latencies.back(), latencies.size(),
               1000 * exit_cpu[exit_cpu.size() / 2], 1000 * exit_cpu.back());
        RecordProperty("slowest_exit_ms", int(1000 * latencies.back()));
        RecordProperty("most_exit_cpu_ms", int(1000 * exit_cpu.back()));
    }
}

// Where the program waits outside the interpreter, the signal ends the wait: the
// monitor reading commands from a terminal that sends none, and the pacing of a machine
// run at 1 % of its speed (a frame every two seconds).
TEST(QuitSignals, EndWaitsOutsideTheInterpreter)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* ready;  // in the output once the program waits
    };
    const Case cases[] = {
        {"monitor", {"-i", test_rom("monitor")}, "\n."},
        {"pacing", {"-v", "1", "-i", test_rom("loop")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        std::vector<std::string> argv = {build_path("zuv"), "-q"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        pid_t pid = start(argv, dir.path(), dir.file("log"), input[0]);
        close(input[0]);
        Clock::time_point begin = Clock::now();
        while (!catches(pid, SIGTERM) || (c.ready && read_file(dir.file("log")).find(c.ready) == std::string::npos)) {
            ASSERT_LT(Clock::now() - begin, std::chrono::seconds(20)) << read_file(dir.file("log"));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the wait
        Clock::time_point sent = Clock::now();
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() - sent > std::chrono::seconds(20)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the wait went on after the signal: " << read_file(dir.file("log"));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(input[1]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == SIGTERM) << read_file(dir.file("log"));
    }
}

}  // namespace
