/*
 * Boots a throwaway QEMU machine for a test. It first checks for QEMU, busybox and a host kernel
 * with modules, then fills a root tree in a TempDir with busybox, the requested programs with the
 * libraries ldd lists, and the requested modules. An init script mounts proc, sys and dev, loads
 * the modules, runs the test's script in a subshell, prints its status and powers off. The tree is
 * packed into a newc cpio initramfs and booted with its serial console on run_process's pipes, and
 * the script's status is read back from that console text. A missing host piece returns early with
 * ran false and a skip_reason.
 */
#include "vm.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The newest kernel image in /boot with its module tree.
bool find_kernel(std::string& image, std::string& modules)
{
    std::vector<std::string> versions;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/boot", error)) {
        std::string name = entry.path().filename();
        // Only images whose module directory exists count.
        if (name.rfind("vmlinuz-", 0) == 0 && fs::exists("/lib/modules/" + name.substr(8))) versions.push_back(name.substr(8));
    }
    if (versions.empty()) return false;
    // Sorted as strings, so "6.1.0-10" comes before "6.1.0-9" and the later-sorting one is chosen.
    std::sort(versions.begin(), versions.end());
    image = "/boot/vmlinuz-" + versions.back();
    modules = "/lib/modules/" + versions.back();
    return access(image.c_str(), R_OK) == 0;
}

std::string find_module(const std::string& tree, const std::string& name)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(tree + "/kernel", error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // A directory error stops the search, and the result is empty, as when nothing matches.
        if (error) break;
        if (it->path().filename() == name + ".ko") return it->path();
    }
    return "";
}

bool copy_into(const std::string& root, const std::string& host_path, const std::string& inside)
{
    std::error_code error;
    fs::create_directories(fs::path(root + inside).parent_path(), error);
    // Libraries are placed at the same absolute path inside the root, so the dynamic loader finds
    // them where ldd saw them.
    return fs::copy_file(host_path, root + inside, fs::copy_options::overwrite_existing, error);
}

// The shared libraries of a program, by their absolute paths.
std::vector<std::string> libraries_of(const std::string& program)
{
    std::vector<std::string> libraries;
    ProcessResult r = run_process({"/usr/bin/ldd", program});
    // Matches lines like "=> /lib/x.so (0x" and the loader's own "/lib64/ld-... (0x"; entries
    // without a path, such as the vDSO, are skipped.
    static const std::regex Library(R"((/[^ ]+) \(0x)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, Library)) libraries.push_back(m[1]);
    }
    return libraries;
}

}  // namespace

VmRun vm_run(const VmRequest& request)
{
    VmRun run;
    std::string kernel, tree;
    // The comma operator sets the reason and then returns run.
    if (access("/usr/bin/qemu-system-x86_64", X_OK) != 0) return run.skip_reason = "qemu-system-x86_64 not installed", run;
    if (access("/bin/busybox", X_OK) != 0) return run.skip_reason = "busybox-static not installed", run;
    if (!find_kernel(kernel, tree)) return run.skip_reason = "no readable kernel image with modules in /boot", run;

    TempDir work;
    std::string root = work.file("root");
    for (const char* dir : {"/bin", "/dev", "/proc", "/sys", "/tmp", "/lib/modules"}) fs::create_directories(root + dir);
    if (!copy_into(root, "/bin/busybox", "/bin/busybox")) return run.skip_reason = "busybox not copied", run;
    for (const std::string& program : request.programs) {
        copy_into(root, program, "/bin/" + fs::path(program).filename().string());
        for (const std::string& library : libraries_of(program)) copy_into(root, library, library);
    }
    std::string loads;
    for (const std::string& module : request.modules) {
        std::string path = find_module(tree, module);
        if (path.empty()) return run.skip_reason = "kernel module " + module + ".ko not found in " + tree, run;
        copy_into(root, path, "/lib/modules/" + module + ".ko");
        // insmod loads exactly the given file and resolves no dependencies, so request.modules
        // must list them first.
        loads += "insmod /lib/modules/" + module + ".ko\n";
    }
    // The script runs in a subshell, so an exit inside it still reaches the status echo and
    // poweroff.
    std::ofstream(root + "/init") << "#!/bin/busybox sh\n"
                                     "/bin/busybox --install -s /bin\n"
                                     "export PATH=/bin\n"
                                     "mount -t proc proc /proc\n"
                                     "mount -t sysfs sys /sys\n"
                                     "mount -t devtmpfs dev /dev\n"
                                  << loads << "cd /tmp\n(\n"
                                  << request.script << "\n)\necho \"ZUV-VM-STATUS $?\"\npoweroff -f\n";
    // The kernel runs /init from the initramfs, so it must be executable.
    chmod((root + "/init").c_str(), 0755);

    std::string initramfs = work.file("initramfs.cpio");
    // The paths are in single quotes for the shell; cpio's --quiet keeps its block count off
    // standard error.
    ProcessResult packed = run_process({"/bin/sh", "-c", "cd '" + root + "' && find . | cpio -o -H newc --quiet > '" + initramfs + "'"});
    if (packed.status != 0) return run.skip_reason = "initramfs not packed (cpio): " + packed.err, run;

    ProcessOptions options;
    options.timeout_seconds = request.timeout_seconds;
    // panic=-1 reboots at once on a panic and -no-reboot turns that into QEMU exiting, instead of
    // hanging until the timeout; -nographic puts the serial console on standard output.
    ProcessResult r = run_process({"/usr/bin/qemu-system-x86_64", "-m", "256", "-nographic", "-no-reboot", "-kernel", kernel,
                                   "-initrd", initramfs, "-append", "console=ttyS0 panic=-1 quiet"},
                                  options);
    run.ran = true;
    run.console = r.out + r.err;
    std::smatch m;
    static const std::regex Status(R"(ZUV-VM-STATUS (\d+))");
    // Without the marker line (timeout, panic, failed boot), status stays -1 while ran is true.
    if (std::regex_search(run.console, m, Status)) run.status = std::stoi(m[1]);
    return run;
}
