// Shared by the fuzz targets: a scratch place on the host (the drive's disk and, next
// to it, a file that no input may touch), a machine without front end, and a bounded
// run of the interpreter.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/machine.h"
#include "app/machine_wiring.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "drive/drive.h"
#include "drive/image_drive.h"
#include "drive/store.h"
#include "monitor/monitor.h"

namespace fuzz {

// The content of the file outside the disk.
constexpr const char* OutsideContent = "no input may change this";

struct Scratch {
    std::string base;     // a fresh directory of this process
    std::string disk;     // base/disk: the drive's disk and the current directory
    std::string spool;    // base/spool: the printer's spool files (TMPDIR)
    std::string outside;  // base/outside
};

inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

inline void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// Never through a link: an input that made a link to outside the disk and then names
// a file of the same name must not have the harness itself write outside.
inline void write_file(const std::string& path, const void* data, size_t size, mode_t mode = 0644)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (size && write(fd, data, size) < 0) { /* a short file is as good a test */ }
    fchmod(fd, mode);
    close(fd);
}

inline std::string read_file(const std::string& path)
{
    std::string content;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof block, f)) > 0) content.append(block, n);
        fclose(f);
    }
    return content;
}

inline const Scratch& scratch()
{
    static const Scratch s = [] {
        // In memory where the host has it: every save is flushed to its disk, and a
        // fuzzing run saves thousands of files a second.
        struct stat shm;
        std::string pattern = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0
                                  ? "/dev/shm/zuvfuzz.XXXXXX"
                                  : "/tmp/zuvfuzz.XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        std::string base = pattern;
        Scratch made{base, base + "/disk", base + "/spool", base + "/outside"};
        if (mkdir(made.spool.c_str(), 0755) != 0) abort();
        setenv("TMPDIR", made.spool.c_str(), 1);
        atexit([] { remove_tree(scratch().base); });
        return made;
    }();
    return s;
}

// An empty disk as the current directory and the drive's root, no disk image, no spool
// files, the outside file as it must stay.
inline void fresh_disk()
{
    const Scratch& s = scratch();
    image_drive_detach();
    if (chdir(s.base.c_str()) != 0) abort();
    remove_tree(s.disk);
    remove_tree(s.spool);
    if (mkdir(s.spool.c_str(), 0755) != 0) abort();
    if (mkdir(s.disk.c_str(), 0755) != 0 || chdir(s.disk.c_str()) != 0) abort();
    write_file(s.outside, OutsideContent, strlen(OutsideContent));
    store_set_root();
}

// The current directory is still the disk or one of its subdirectories.
inline void check_inside()
{
    const Scratch& s = scratch();
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) abort();
    if (strncmp(cwd, s.disk.c_str(), s.disk.size()) != 0 || (cwd[s.disk.size()] && cwd[s.disk.size()] != '/')) {
        fprintf(stderr, "left the disk: %s\n", cwd);
        abort();
    }
}

// Whatever the input did: the current directory is still inside the disk, and the
// outside file and the place around the disk are as they were.
inline void check_confined()
{
    const Scratch& s = scratch();
    check_inside();
    struct stat st;
    if (lstat(s.outside.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || read_file(s.outside) != OutsideContent) {
        fprintf(stderr, "the file outside the disk changed\n");
        abort();
    }
    int entries = 0;
    if (DIR* d = opendir(s.base.c_str())) {
        while (struct dirent* e = readdir(d)) entries++;
        closedir(d);
    }
    if (entries != 5) {  // ".", "..", "disk", "spool", "outside"
        fprintf(stderr, "something was created or removed outside the disk\n");
        abort();
    }
}

// Thrown by the front end when the monitor would take over (the run ends there instead
// of waiting for input) and when the program resets the machine (a program can do that
// in a loop that never reaches the end of the run).
struct RunEnds {};

inline bool Running = false;

inline void enter_monitor() { throw RunEnds{}; }
inline void machine_was_reset()
{
    if (Running) throw RunEnds{};
}

inline const FrontEnd& front()
{
    static const FrontEnd f = [] {
        FrontEnd made = NullFrontEnd;
        made.monitor_enter = enter_monitor;
        made.reset_output = machine_was_reset;
        return made;
    }();
    return f;
}

// The input as lines (without their newlines), the first `most` of them.
inline std::vector<std::string> input_lines(const uint8_t* data, size_t size, size_t most)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size() && lines.size() < most;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// A machine as the program has it before its start-up, then the start-up's memory map,
// scheduler, power-on RAM and VIC, with the fuzzing front end: every input starts from
// it, so that a finding reproduces by itself. The tables the start-up derives are the
// same for every machine and are built at the first call only.
inline void machine_init()
{
    static Machine start;
    static bool made = false;
    if (!made) {
        Front = &front();
        Sound = &SilentSidBackend;
        machine_install(machine_clean());
        machine_wire();
        memory_power_on();
        vic_init();
        machine_capture(start);
        made = true;
    }
    machine_install(start);
}

inline bool Stopped = false;
inline void stop_action()
{
    Stopped = true;
    cpu_stop();
}

// Runs the interpreter for at most `cycles` cycles, or until the program ends, resets
// the machine or the monitor would take over.
inline void run_cycles(uint32_t cycles)
{
    MonitorAction = stop_action;
    MonitorActionCycle = Cpu.cycles + cycles;
    scheduler_recompute();
    Stopped = false;
    Running = true;
    try {
        cpu_run();
    } catch (const RunEnds&) {
        CpuInAccess = false;
    }
    Running = false;
    MonitorAction = nullptr;
    MonitorActionCycle = CYCLE_IDLE;
    scheduler_recompute();
}

}  // namespace fuzz
