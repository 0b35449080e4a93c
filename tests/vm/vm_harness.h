// A small virtual PC for tests that need a real Linux console: Debian's kernel booted
// in QEMU (no KVM needed) with an initramfs built here from busybox, the files a test
// gives (programs get their shared libraries) and a set-up script. A shell agent on
// the serial console runs the test's commands and reports their output and status;
// the QEMU monitor types on the PS/2 keyboard (sendkey) and takes screendumps.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen_picture.h"

struct VmFile {
    std::string host_path;   // a file of the host
    std::string guest_path;  // where it lies in the virtual machine
    bool with_libraries;     // a program: its shared libraries go in as well
};

struct VmOptions {
    std::vector<VmFile> files;
    std::string setup_script;       // run by /init before the agent starts (sh)
    std::string kernel_arguments;   // added to the command line, e.g. "vga=0x301"
    int memory_mb = 256;
    double boot_seconds = 240;      // hang guard for the boot
};

// A screendump.
using VmPicture = ScreenPicture;

struct VmCommandResult {
    int status = -1;     // the command's exit status, -1 when no answer came
    std::string output;  // what it wrote (standard output and error)
};

class VirtualMachine {
public:
    // Why virtual machines cannot run here (QEMU, a kernel or busybox missing or not
    // readable), or empty when they can.
    static std::string unavailable_reason();

    VirtualMachine() = default;
    ~VirtualMachine();
    VirtualMachine(const VirtualMachine&) = delete;
    VirtualMachine& operator=(const VirtualMachine&) = delete;

    // Builds the initramfs and boots until the agent answers. False with the reason
    // (and QEMU's messages) in `error`.
    bool boot(const VmOptions& options, std::string& error);

    // Runs a shell command in the machine and waits for it.
    VmCommandResult run(const std::string& command, double seconds = 60);
    // Types keys on the keyboard, as the monitor's sendkey names them ("ctrl-alt-f2").
    void sendkey(const std::string& keys, int hold_ms = 100);
    // The screen as the machine's display shows it; empty on failure.
    VmPicture screendump();
    // A command of the QEMU monitor; returns what it answered.
    std::string monitor(const std::string& command);

    // Everything the serial console has shown, and QEMU's own messages.
    const std::string& serial_log() const { return serial_; }
    std::string qemu_log() const;
    void shut_down();

private:
    bool read_serial_until(const std::string& text, double seconds);
    bool monitor_read_prompt(std::string* answer, double seconds);

    pid_t pid_ = -1;
    int serial_in_ = -1, serial_out_ = -1, monitor_ = -1;
    std::string dir_;      // temporary directory of this machine
    std::string serial_;   // all serial output so far
    size_t consumed_ = 0;  // serial output already matched by `run`
    int next_command_ = 1;
    int dumps_ = 0;
};
