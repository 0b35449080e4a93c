// Pacing under load: the real programs run paced at -v 100, -v 50 and -v 200 for at
// least 60 seconds while two busy processes keep both of the host's cores loaded. The
// time is measured by the monitor's timing run (T: 39312000 cycles, 2000 frames of the
// real machine, 39.90 s at 100 %), repeated until 60 s have passed, so that process
// start-up on a loaded host does not count. Reported: the frames per 60 s, the nominal
// 3000 × speed / 100 and the ratio to it, and the ratio to the real machine's exact rate
// (a frame is 19656 cycles of 985248 a second: 50.125 frames a second at 100 %).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"
#include "xvfb.h"

namespace {

constexpr double MachineFramesPerSecond = 985248.0 / 19656;

// Two processes that spin until they are killed: both cores of the host busy.
class BusyLoad {
public:
    explicit BusyLoad(int processes)
    {
        for (int i = 0; i < processes; i++) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (pid_t pid : pids_) kill(pid, SIGKILL);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};

constexpr int TimingFrames = 2000;  // the timing run's 39312000 cycles

// Runs `program` paced at `speed` with `runs` timing runs of the monitor; returns the
// seconds they took together, or a negative value when the program failed.
double timing_runs(const std::string& program, const std::string& display, int speed, int runs)
{
    TempDir dir;
    // xzuv without an identifier would look up its own name in the library.
    dir.write("lib.zuv", "bench\t.\t_\n");
    // The test ROM stops in the monitor at once; its loop at $E020 then runs paced.
    std::string commands = "pc e020\n";
    for (int i = 0; i < runs; i++) commands += "T\n";
    commands += "X\n";
    ProcessOptions process;
    process.cwd = dir.path();
    process.input = commands;
    if (!display.empty()) process.env = {"DISPLAY=" + display};
    process.timeout_seconds = 900;
    ProcessResult result = run_process(
        {build_path(program), "-q", "-v", std::to_string(speed), "-i", test_rom("monitor"), "bench"}, process);
    if (result.status != 0) return -1;
    double total = 0;
    int found = 0;
    std::regex timing(R"(Timing: Time=(\d+\.\d+)s for 39312000 Cycles)");
    for (auto m = std::sregex_iterator(result.out.begin(), result.out.end(), timing); m != std::sregex_iterator(); ++m) {
        total += std::stod((*m)[1]);
        found++;
    }
    return found == runs ? total : -1;
}

void paced_under_load(benchmark::State& state, std::string program, int speed)
{
    std::unique_ptr<Xvfb> server;
    if (program == "xzuv") server = std::make_unique<Xvfb>();
    std::string display = server ? server->display_name() : "";
    double rate = MachineFramesPerSecond * speed / 100;
    int runs = int(std::ceil(60 * rate / TimingFrames));
    BusyLoad load(2);
    for (auto _ : state) {
        double seconds = timing_runs(program, display, speed, runs);
        if (seconds <= 0) {
            state.SkipWithError("the program did not end with status 0 after its timing runs");
            return;
        }
        double frames_per_60s = runs * TimingFrames * 60 / seconds;
        state.SetIterationTime(seconds);
        state.counters["frames_60s"] = frames_per_60s;
        state.counters["nominal"] = 3000.0 * speed / 100;
        state.counters["ratio_nominal"] = frames_per_60s / (3000.0 * speed / 100);
        state.counters["ratio_machine"] = frames_per_60s / (60 * rate);
    }
}

}  // namespace

BENCHMARK_CAPTURE(paced_under_load, xzuv_v100, std::string("xzuv"), 100)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paced_under_load, xzuv_v50, std::string("xzuv"), 50)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paced_under_load, xzuv_v200, std::string("xzuv"), 200)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paced_under_load, zuv_v100, std::string("zuv"), 100)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
