#include "drive/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/vic/frame_output.h"

extern char** environ;

std::string PrintCommand;
PrinterState Printer = {false, -1, {}};
int PrinterSecondary = 0;

namespace {

// A print command started and not yet reaped, and the spool file it was given.
struct PrintJob {
    pid_t pid;
    std::string spool_name;
};
std::vector<PrintJob> Jobs;

bool is_directory(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A print job that went wrong: said on standard error, and on the status line.
void report(const char* status_text, const std::string& detail)
{
    fprintf(stderr, "Printer: %s\n", detail.c_str());
    show_status_message(status_text, STATUS_FAILURE_FRAMES);
}

// A new spool file, created exclusively and readable by the user alone (the print job
// may be private); a raw job appends.
void create_spool(bool append)
{
    std::string directory = printer_spool_directory();
    std::string path = directory + "/zuvXXXXXX.pr";
    int fd = mkostemps(path.data(), 3, O_CLOEXEC);
    if (fd < 0) {
        // The writes of this job go nowhere; the job still ends normally.
        report("Printer: no spool file", "can't create a spool file in " + directory + ": " + strerror(errno));
        Printer.spool_fd = -1;
        Printer.spool_name.clear();
        Printer.spool_open = true;
        return;
    }
    if (append) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
    Printer.spool_fd = fd;
    Printer.spool_name = path;
    Printer.spool_open = true;
}

// Starts the print command without waiting for it: the machine runs on while it
// prints, and a quit signal ends the emulator at once. It runs in a session of its own,
// so that the keys that interrupt the emulator on its terminal leave the job alone, with
// every signal at its default. The spool file is the command's from now on.
void start_print_command(const std::string& spool_name)
{
    std::string line = printer_command_line(PrintCommand, spool_name);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Standard input stays the emulator's (the monitor reads it).
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), line.data(), nullptr};
    fflush(stdout);
    pid_t pid;
    int error = posix_spawn(&pid, "/bin/sh", &files, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        report("Printer: print command not started",
               "can't start the print command `" + line + "': " + strerror(error) + "; the job stays in " + spool_name);
        return;
    }
    Jobs.push_back({pid, spool_name});
}

}  // namespace

std::string printer_spool_directory()
{
    if (is_directory("/usr/tmp")) return "/usr/tmp";
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir && *tmpdir) return tmpdir;
    return "/tmp";
}

std::string printer_command_line(const std::string& command, const std::string& spool_name)
{
    // The name comes from TMPDIR: quoted, so that no character of it is shell syntax.
    std::string quoted = "'";
    for (char c : spool_name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string line = command;
    size_t at = line.find("%s");
    if (at != std::string::npos) line.replace(at, 2, quoted);
    return line;
}

void printer_begin_job()
{
    // Successive data transactions form one job until the printer file is closed;
    // each keeps the secondary address it came with.
    if (!Printer.spool_open) create_spool(false);
}

void printer_raw_job()
{
    if (Printer.spool_open) return;
    PrinterSecondary = -1;
    create_spool(true);
}

void printer_put_byte(uint8_t b)
{
    int mode = PrinterSecondary;
    if (mode != -1 && mode != 0 && mode != 7) return;
    if (mode == 7) {
        if (b >= 0xC1 && b <= 0xDA)
            b = uint8_t(b - 0xC1 + 'A');
        else if (b >= 'A' && b <= 'Z')
            b = uint8_t(b - 'A' + 'a');
    }
    if (b == 13) b = 10;
    if (Printer.spool_fd < 0) return;
    while (write(Printer.spool_fd, &b, 1) < 0 && errno == EINTR) {}
}

void printer_end_job()
{
    // Only a job that was begun is printed.
    if (!Printer.spool_open) return;
    if (Printer.spool_fd >= 0) close(Printer.spool_fd);
    Printer.spool_fd = -1;
    Printer.spool_open = false;
    PrinterSecondary = 10;
    if (Printer.spool_name.empty()) return;
    start_print_command(Printer.spool_name);
}

size_t printer_jobs_running() { return Jobs.size(); }

void printer_reap()
{
    for (size_t i = 0; i < Jobs.size();) {
        int status;
        pid_t done = waitpid(Jobs[i].pid, &status, WNOHANG);
        if (done == 0) {
            i++;
            continue;
        }
        // The shell says 127 for a command it cannot find, 126 for one it cannot run.
        if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) >= 126)
            report("Printer: print command not found",
                   "the print command `" + PrintCommand + "' could not be started; the job stays in " + Jobs[i].spool_name);
        else if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            report("Printer: print command failed",
                   "the print command `" + PrintCommand + "' ended with status " + std::to_string(WEXITSTATUS(status)) +
                       " for " + Jobs[i].spool_name);
        Jobs.erase(Jobs.begin() + long(i));
    }
}
