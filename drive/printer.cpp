#include "drive/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>


std::string PrintCommand;
PrinterState Printer = {false, -1, {}};
int PrinterSecondary = 0;

namespace {

bool is_directory(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A new spool file, created exclusively with 0666 less the umask; a raw job appends.
void create_spool(bool append)
{
    std::string path = printer_spool_directory() + "/zuvXXXXXX.pr";
    int fd = mkstemps(path.data(), 3);
    if (fd < 0) {
        // The writes of this job go nowhere; the job still ends normally.
        Printer.spool_fd = -1;
        Printer.spool_name.clear();
        Printer.spool_open = true;
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    if (append) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
    Printer.spool_fd = fd;
    Printer.spool_name = path;
    Printer.spool_open = true;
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
    std::string line = printer_command_line(PrintCommand, Printer.spool_name);
    fflush(stdout);
    if (system(line.c_str()) == -1) {
        // The print command's outcome is its own business.
    }
}
