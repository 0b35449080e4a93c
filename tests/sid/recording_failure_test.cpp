// A recording to a file system that fills up: every sound output (the sampled one of
// the headless program in both modes, the FM one of zuv) says so once, stop recording, run on at full
// speed and end with EXIT_OUTPUT_FAILED. The file system is a small tmpfs mounted by
// the test in a user and mount namespace of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "host/output_failure.h"
#include "test_support.h"

namespace {

// Runs `command` (a shell command line) with a 64 KiB tmpfs at `mount_point`.
ProcessResult with_small_tmpfs(const std::string& mount_point, const std::string& command,
                               const ProcessOptions& options)
{
    return run_process({"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                        "mount -t tmpfs -o size=64k zuvfull '" + mount_point + "' || exit 99; " + command},
                       options);
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(RecordingFailure, FullFileSystemIsReportedOnceAndTheRunGoesOnAtFullSpeed)
{
    TempDir dir;
    const std::string mount_point = dir.file("full");
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    ProcessResult probe = with_small_tmpfs(mount_point, "exit 0", {});
    if (probe.status != 0)
        GTEST_SKIP() << "no user and mount namespace here (unshare -rm, then mount tmpfs), status " << probe.status
                     << ": " << probe.err;

    const std::string wav = mount_point + "/rec.wav";
    struct Case {
        const char* name;
        const char* exact;
        std::vector<std::string> argv;
    };
    // Thirty seconds of the machine: a run paced by the failing output would take as
    // long.
    const Case cases[] = {
        {"sampled output", "0", {build_path("zuv-headless"), "-i", test_rom("sid_long_note"), "--frames", "1500"}},
        {"hardware-exact sampled output", "1",
         {build_path("zuv-headless"), "-i", test_rom("sid_long_note"), "--frames", "1500"}},
        {"FM output", "0", {build_path("zuv"), "-i", test_rom("sid_long_note")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "exec";
        for (const std::string& a : c.argv) command += " '" + a + "'";
        ProcessOptions options;
        options.cwd = dir.path();
        options.env = {"ZUVCONSOLE=headless", "ZUVDSP=" + wav, std::string("ZUVEXACT=") + c.exact};
        options.timeout_seconds = 120;  // a hang guard
        auto start = std::chrono::steady_clock::now();
        ProcessResult r = with_small_tmpfs(mount_point, command, options);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, EXIT_OUTPUT_FAILED) << r.out << r.err;
        const std::string message = "Can't write the recording `" + wav + "': No space left on device; recording stopped\n";
        EXPECT_EQ(count_of(r.err, message), 1u) << r.err;
        EXPECT_LT(seconds, 30.0) << "the run went at the pace of the failed recording";
    }
}

}  // namespace
