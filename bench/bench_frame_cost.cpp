// The cost of an emulated frame: the free firmware idle at its prompt (headless front
// end), the demo (headless), and the demo in the X11 front end on a private Xvfb, 8
// bits deep with the picture at its own size and enlarged 2 and 3 times, and 24 bits
// deep at its own size and enlarged 2 times; all without sound (-q); and the two
// headless cases again in the hardware-exact mode (ZUVEXACT=1), whose figures stand
// beside those of the standard mode.
//
// Counted, not timed: each case runs in a child process under callgrind, which counts
// the host instructions from the end of frame FROM to the end of frame TO only (client
// requests toggle the collection), so start-up, loading and typing are left out. The
// same child then runs natively for the wall-clock speed, as a multiple of the real
// machine's 50 frames per second, with the host's load average printed beside it.
//
//   bench_frame_cost            frames 500 to 2500
//   bench_frame_cost --short    frames 200 to 260 (the form CI runs)
//
// The child: bench_frame_cost --run headless|x11 FROM TO [--demo] [--exact] -- program options
// (--exact: ZUVEXACT=1, which the tests' support otherwise takes out of the environment)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "app/startup.h"
#include "chips/sid/dsp/sid_dsp.h"
#include "chips/vic/vic.h"
#include "headless_frontend.h"
#include "test_support.h"
#include "x11/x11_frontend.h"
#include "xvfb.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

using Clock = std::chrono::steady_clock;

// --- The child: runs the program in this process and counts its frames ------------

struct ChildRun {
    long from = 0, to = 0, frames = 0;
    bool demo = false;  // the demo must be running (all eight sprites on) at FROM
    void (*frame_input)() = nullptr;
    Clock::time_point start;
};
ChildRun Child;
FrontEnd CountingFront;

// After the front end's own per-frame input: at frame FROM the count begins, at TO it
// ends and the run stops.
void counting_frame_input()
{
    Child.frame_input();
    ++Child.frames;
    if (Child.frames == Child.from) {
        if (Child.demo && Vic.regs[0x15] != 0xFF) {
            printf("bench_frame_cost: the demo is not running at frame %ld\n", Child.from);
            quit_emulator(3);
        }
        CALLGRIND_TOGGLE_COLLECT;
        Child.start = Clock::now();
    } else if (Child.frames == Child.to) {
        CALLGRIND_TOGGLE_COLLECT;
        double seconds = std::chrono::duration<double>(Clock::now() - Child.start).count();
        printf("bench_frame_cost: frames %ld seconds %.6f\n", Child.to - Child.from, seconds);
        fflush(stdout);
        quit_emulator(0);
    }
}

int child_main(int argc, char** argv)
{
    // --run FRONT FROM TO [--demo] [--exact] -- options...
    if (argc < 6) return 2;
    bool x11 = !strcmp(argv[2], "x11");
    Child.from = atol(argv[3]);
    Child.to = atol(argv[4]);
    int i = 5;
    if (!strcmp(argv[i], "--demo")) {
        Child.demo = true;
        i++;
    }
    if (i < argc && !strcmp(argv[i], "--exact")) {
        setenv("ZUVEXACT", "1", 1);
        i++;
    }
    if (i >= argc || strcmp(argv[i], "--")) return 2;
    std::vector<char*> args;
    args.push_back(const_cast<char*>("zuv"));
    for (i++; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    const FrontEnd& base = x11 ? X11FrontEnd : HeadlessFront;
    CountingFront = base;
    Child.frame_input = base.frame_input;
    CountingFront.frame_input = counting_frame_input;
    return zuv_main(int(args.size() - 1), args.data(), CountingFront, DspSidBackend);
}

// --- The benchmarks ----------------------------------------------------------------

long CountFrom = 500, CountTo = 2500;

struct Case {
    bool x11, demo;
    double goal;         // host instructions per frame
    int scale = 1;       // the factor the X11 window shows the picture at
    int depth = 8;       // of the X server's screen: 8 (colour cells) or 24 (true colour)
    bool exact = false;  // the hardware-exact mode
};

// The first figure of /proc/loadavg.
double load_average()
{
    double load = -1;
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf", &load) != 1) load = -1;
        fclose(f);
    }
    return load;
}

std::string self_path()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The valgrind program on the PATH, empty when there is none.
std::string valgrind_path()
{
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/valgrind";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// The callgrind total of an output file ("totals:" or "summary:" line).
double callgrind_total(const std::string& path)
{
    std::string text = read_file(path);
    for (const char* key : {"\ntotals:", "\nsummary:"}) {
        size_t at = text.find(key);
        if (at != std::string::npos) return atof(text.c_str() + at + strlen(key));
    }
    return -1;
}

void frame_cost(benchmark::State& state, Case c)
{
    TempDir dir;
    std::vector<std::string> options = {"-q", "-i", build_path("romimage.zuv")};
    if (c.scale > 1) {
        options.push_back("-g");
        options.push_back(std::to_string(328 * c.scale) + "x" + std::to_string(264 * c.scale) + "+0+0");
    }
    if (c.demo) {
        for (const char* name : {"demo", "lib.zuv"})
            std::filesystem::copy_file(build_path(std::string("demo/disk/") + name), dir.file(name));
        options.push_back("demo");
    }
    std::vector<std::string> child = {self_path(), "--run", c.x11 ? "x11" : "headless", std::to_string(CountFrom),
                                      std::to_string(CountTo)};
    if (c.demo) child.push_back("--demo");
    if (c.exact) child.push_back("--exact");
    child.push_back("--");
    child.insert(child.end(), options.begin(), options.end());

    std::unique_ptr<Xvfb> server;
    ProcessOptions process;
    process.cwd = dir.path();
    process.timeout_seconds = 1800;
    if (c.x11) {
        server = std::make_unique<Xvfb>(c.depth, std::vector<std::string>{}, "1280x1024");
        process.env = {"DISPLAY=" + server->display_name()};
    }
    std::string valgrind = valgrind_path();
    if (valgrind.empty()) {
        state.SkipWithError("valgrind is not installed (tools/install-deps.sh installs it)");
        return;
    }

    for (auto _ : state) {
        std::string out_file = dir.file("callgrind.out");
        std::vector<std::string> counted = {valgrind, "--tool=callgrind", "--collect-atstart=no",
                                            "--callgrind-out-file=" + out_file};
        counted.insert(counted.end(), child.begin(), child.end());
        ProcessResult r = run_process(counted, process);
        double total = callgrind_total(out_file);
        if (r.status != 0 || total <= 0) {
            state.SkipWithError(("counted run failed: " + r.out + r.err).c_str());
            return;
        }

        double load_before = load_average();
        ProcessResult timed = run_process(child, process);
        double load_after = load_average();
        long frames = 0;
        double seconds = 0;
        size_t at = timed.out.find("bench_frame_cost: frames ");
        if (timed.status != 0 || at == std::string::npos ||
            sscanf(timed.out.c_str() + at, "bench_frame_cost: frames %ld seconds %lf", &frames, &seconds) != 2 ||
            seconds <= 0) {
            state.SkipWithError(("timed run failed: " + timed.out + timed.err).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["instr_per_frame"] = total / double(CountTo - CountFrom);
        state.counters["goal"] = c.goal;
        state.counters["x_real"] = double(frames) / 50.0 / seconds;
        state.counters["load1"] = (load_before + load_after) / 2;
    }
}

}  // namespace

BENCHMARK_CAPTURE(frame_cost, headless_firmware_idle, Case{false, false, 150000})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_cost, headless_demo_no_sound, Case{false, true, 300000})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_cost, xzuv_demo_no_sound, Case{true, true, 330000})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Enlarged pictures: factor 3 costs at most twice factor 1.
BENCHMARK_CAPTURE(frame_cost, xzuv_demo_no_sound_x2, Case{true, true, 500000, 2})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_cost, xzuv_demo_no_sound_x3, Case{true, true, 660000, 3})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// A true-colour screen: the rows sent become the visual's pixel values, 4 bytes each.
BENCHMARK_CAPTURE(frame_cost, xzuv_demo_no_sound_depth24, Case{true, true, 400000, 1, 24})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_cost, xzuv_demo_no_sound_depth24_x2, Case{true, true, 660000, 2, 24})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Every bus cycle one step: the price of the hardware-exact mode.
BENCHMARK_CAPTURE(frame_cost, headless_firmware_idle_exact, Case{false, false, 600000, 1, 8, true})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_cost, headless_demo_no_sound_exact, Case{false, true, 750000, 1, 8, true})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc > 1 && !strcmp(argv[1], "--run")) return child_main(argc, argv);
    std::vector<char*> args;
    for (int i = 0; i < argc; i++) {
        if (!strcmp(argv[i], "--short")) {
            CountFrom = 200;
            CountTo = 260;
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
