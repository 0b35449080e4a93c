// The printer on device 4: print jobs collected in spool files and handed to the
// print command (PrintCommand), once per job, which prints while the machine runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The print job on the host: its spool file.
struct PrinterState {
    bool spool_open;
    int spool_fd;
    std::string spool_name;
};

extern PrinterState Printer;
// The printer's mode, a part of the machine: the low four bits of the last secondary
// address; -1 a raw job; 10 after a job.
extern int PrinterSecondary;
// The print command: ZUVPRINTCMD as read at start-up.
extern std::string PrintCommand;

void printer_begin_job();
void printer_raw_job();
void printer_put_byte(uint8_t b);
// Hands the job's spool file to the print command, which runs on its own.
void printer_end_job();
// Once per frame: the print commands that have ended are reaped; one that could not be
// started or failed is reported on standard error and the status line.
void printer_reap();
// Print commands started and not yet reaped.
size_t printer_jobs_running();
// The directory for spool files: "/usr/tmp" where it exists, else TMPDIR, else "/tmp".
std::string printer_spool_directory();
// The print command with its one "%s" replaced by the spool name, quoted for the shell
// (in single quotes, a quote in it as '\''); every other '%' is taken literally.
std::string printer_command_line(const std::string& command, const std::string& spool_name);
