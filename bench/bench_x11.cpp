// Pacing and drawing speed of the real xzuv on a private Xvfb at depth 8: a 6502
// program runs a given number of frames and ends; two runs of different lengths give
// the frame rate without the start-up time. Paced runs (-v 100, -v 50) report their
// frames per second against the expected 50 and 25; the unpaced run, with every frame
// drawn and copied to the window, reports its speed as a multiple of the real machine's
// 50 frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs xzuv for `frames` frames; returns the wall-clock seconds, or a negative value
// when the program did not end with status 0.
double run_frames(const std::string& display, int frames, const std::vector<std::string>& options)
{
    TempDir dir;
    dir.write("autoload.zuv", std::vector<uint8_t>{0x40, 0x03, uint8_t(frames & 0xFF), uint8_t(frames >> 8)});
    dir.write("lib.zuv", "bench\t.\t_\n");
    std::vector<std::string> argv = {build_path("xzuv"), "-q", "-i", test_rom("x11_frames")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("bench");
    ProcessOptions process;
    process.cwd = dir.path();
    process.env = {"DISPLAY=" + display};
    process.timeout_seconds = 600;

    auto start = Clock::now();
    ProcessResult result = run_process(argv, process);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result.status == 0 ? seconds : -1;
}

void frame_rate(benchmark::State& state, std::vector<std::string> options, int short_run, int long_run,
                double expected_fps)
{
    Xvfb server;
    for (auto _ : state) {
        double short_time = run_frames(server.display_name(), short_run, options);
        double long_time = run_frames(server.display_name(), long_run, options);
        if (short_time < 0 || long_time < 0) {
            state.SkipWithError("xzuv did not end with status 0");
            return;
        }
        double seconds = long_time - short_time;
        double fps = (long_run - short_run) / seconds;
        state.SetIterationTime(seconds);
        state.counters["fps"] = fps;
        state.counters["expected_fps"] = expected_fps;
        // Speed against the real machine's 50 frames per second.
        state.counters["real_speed_x"] = fps / 50.0;
    }
}

}  // namespace

BENCHMARK_CAPTURE(frame_rate, paced_v100, std::vector<std::string>{"-v", "100"}, 50, 550, 50.0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_rate, paced_v50, std::vector<std::string>{"-v", "50"}, 25, 275, 25.0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Every frame drawn (-r 1) and shown in the window (-u 1), without a timer.
BENCHMARK_CAPTURE(frame_rate, unpaced_every_frame_shown, std::vector<std::string>{"-r", "1", "-u", "1"}, 250,
                  10250, 0.0)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
