// A small virtual machine for tests that need kernel devices this host lacks (uinput,
// virtual terminals): the host's Debian kernel booted in QEMU with an initramfs of our
// own holding busybox, the given programs with their libraries, and kernel modules.
#pragma once

#include <string>
#include <vector>

struct VmRun {
    bool ran = false;         // false: the machine could not be built or started
    std::string skip_reason;  // why, when it did not run
    std::string console;      // what the machine wrote on its serial console
    int status = -1;          // the exit status of the script, -1 when unknown
};

struct VmRequest {
    std::vector<std::string> programs;  // host paths, copied into /bin under their names
    std::vector<std::string> modules;   // kernel module names, loaded in this order
    std::string script;                 // shell commands run by the machine's init
    int timeout_seconds = 300;          // a hang guard: booting without KVM takes a while
};

VmRun vm_run(const VmRequest& request);
