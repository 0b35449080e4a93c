// Helpers shared by the tests: a machine without a front end, child processes of the
// real programs, and temporary directories.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

// Paths of the build.
std::string build_path(const std::string& relative);   // under the build directory
std::string source_path(const std::string& relative);  // under the source tree
std::string test_rom(const std::string& stem);          // tests/roms/<stem>.rom, built

// Builds the memory map and resets the machine with the null front end and silent
// sound; the Kernel ROM space is filled with $FF and the vectors point to `reset_vector`.
void test_machine_init(uint16_t reset_vector = 0x1000);
// Copies bytes into RAM at an address.
void poke_bytes(uint16_t address, const std::vector<uint8_t>& bytes);

class TempDir;
// Runs the task a key left for the next instruction boundary (Ctrl+F12's snapshot) with
// `dir` as the working directory; returns what it wrote to "snapshot.zuv" there, which
// is removed again (empty: no task, or no file).
std::string run_boundary_task_in(const TempDir& dir);

// The whole content of a file, empty when it cannot be read.
std::string read_file(const std::string& path);

struct ProcessResult {
    int status = -1;        // exit status, or -1 when ended by a signal
    int signal = 0;         // the signal that ended it, 0 when it exited
    std::string out, err;   // what it wrote
};

struct ProcessOptions {
    std::vector<std::string> env;  // NAME=value entries added to (or replacing in) the environment
    std::string cwd;               // working directory (empty: inherited)
    std::string input;             // written to its standard input, then closed
    int timeout_seconds = 60;      // killed after this
    int signal_after_ms = 0;       // when not 0: send `signal_number` after this long
    int signal_number = 0;
    long file_size_limit = 0;      // when not 0: the largest file it may write (RLIMIT_FSIZE)
};

// The environment of this process with NAME=value entries added or replacing theirs.
std::vector<std::string> environment_with(const std::vector<std::string>& extra);

// Self-checking test ROMs end with PASS (trap 0: status 0) or FAIL, a fatal opcode: it
// reports "Illegal instruction at $..." and enters the monitor, which ends the program
// with EXIT_FATAL_STOP once its input ends. A pass is status 0 without that report; a
// failure is that report and that status.
bool rom_passed(int status, int signal, const std::string& out);
bool rom_passed(const ProcessResult& r);
bool rom_failed(const ProcessResult& r);

// Runs a program (a path and its arguments) to its end.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs a ROM image in the real console program without sound, in a fresh temporary
// working directory: `zuv -q <options...> -i <rom>`; `stdin_text` goes to its input.
ProcessResult run_rom(const std::string& rom, const std::vector<std::string>& options = {},
                      const std::string& stdin_text = "");

// Waits until the file at `path` holds at least `size` bytes (a child process writing it).
bool wait_for_file_size(const std::string& path, size_t size, double seconds);

// A fresh directory removed with its contents at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    void write(const std::string& name, const std::vector<uint8_t>& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

// A limit on the size of the files this process writes, for the length of a scope: a
// write beyond it fails (EFBIG) instead of raising SIGXFSZ, as in the programs.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old_;
    void (*old_handler_)(int);
};
