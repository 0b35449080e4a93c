/*
 * Builds and drives a QEMU virtual machine for tests. boot checks the prerequisites, writes a newc
 * cpio initramfs (busybox, the init and agent scripts, the test's files and their libraries) into
 * a fresh temporary directory, forks QEMU with the serial console on two pipes and the monitor on
 * a Unix socket, then waits for the monitor prompt and the agent's "@@READY". run writes "<id>
 * <command>" to the serial input and collects serial output into serial_ until that id's "@@DONE"
 * marker; consumed_ marks how far that output has been matched. monitor, sendkey and screendump
 * talk to the monitor socket, and shut_down quits QEMU and closes every descriptor.
 */
#include "vm_harness.h"

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Found on PATH by find_program and started with execvp, which searches PATH the same way.
constexpr const char* QEMU = "qemu-system-x86_64";
// Copied into the initramfs alone, with no libraries, so it must be linked statically;
// unavailable_reason checks this with ldd.
constexpr const char* BUSYBOX = "/bin/busybox";

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    // Elapsed time as fractional seconds, e.g. 1.5 for one and a half seconds.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string read_whole(const std::string& path)
{
    // An unreadable file yields an empty string; boot reports empty content as unreadable, so an
    // empty host file is rejected as well.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program found on PATH, or empty.
std::string find_program(const std::string& name)
{
    const char* path = getenv("PATH");
    // Used when PATH is unset.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry stands for the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The newest kernel image in /boot (ZUV_VM_KERNEL names another), and whether we may read it.
std::string find_kernel(std::string& problem)
{
    // A non-empty ZUV_VM_KERNEL wins and is returned even when unreadable, with the reason left in
    // `problem`.
    if (const char* chosen = getenv("ZUV_VM_KERNEL"); chosen && *chosen) {
        if (access(chosen, R_OK) != 0) problem = std::string("the kernel ZUV_VM_KERNEL=") + chosen + " is not readable";
        return chosen;
    }
    glob_t found = {};
    std::vector<std::string> kernels;
    // With no match glob fails and `kernels` stays empty.
    if (glob("/boot/vmlinuz-*", 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; i++) kernels.push_back(found.gl_pathv[i]);
    globfree(&found);
    if (kernels.empty()) {
        problem = "no kernel in /boot (install the Debian package linux-image-amd64)";
        return "";
    }
    // strverscmp compares digit runs by value, so vmlinuz-6.10.0 sorts after vmlinuz-6.9.0 and
    // back() is the newest.
    std::sort(kernels.begin(), kernels.end(), [](const std::string& a, const std::string& b) {
        return strverscmp(a.c_str(), b.c_str()) < 0;
    });
    const std::string& kernel = kernels.back();
    if (access(kernel.c_str(), R_OK) != 0)
        problem = "the kernel " + kernel + " is not readable by this user (Debian installs it with mode 0600): "
                  "run the tests as root, or make it readable";
    return kernel;
}

// The shared libraries a program needs, with the dynamic loader, as ldd names them.
std::vector<std::string> shared_libraries(const std::string& program)
{
    std::vector<std::string> libraries;
    std::string command = "ldd '" + program + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return libraries;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        size_t arrow = text.find("=> ");
        // "libc.so.6 => /lib/x/libc.so.6 (0x...)" yields the path after the arrow; the loader's
        // line starts with its path; "linux-vdso.so.1 (0x...)" starts with no '/' and is skipped.
        size_t start = arrow != std::string::npos ? arrow + 3 : text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] != '/') continue;
        size_t end = text.find_first_of(" \t\n(", start);
        libraries.push_back(text.substr(start, end - start));
    }
    pclose(pipe);
    return libraries;
}

// The initramfs: a "newc" cpio archive, which the kernel unpacks as its first root.
class Cpio {
public:
    // Adds the parents first and each directory once, so the archive lists every directory before
    // what it holds; "" and "/" end the recursion.
    void directory(const std::string& path)
    {
        if (path.empty() || path == "/" || dirs_.count(path)) return;
        directory(std::filesystem::path(path).parent_path().string());
        dirs_.insert(path);
        // 040755 is a directory with mode rwxr-xr-x.
        entry(path, 040755, "");
    }
    void file(const std::string& path, const std::string& content, unsigned mode)
    {
        directory(std::filesystem::path(path).parent_path().string());
        // 0100000 marks a regular file; `mode` supplies the permission bits.
        entry(path, 0100000 | mode, content);
    }
    void symlink(const std::string& path, const std::string& target)
    {
        directory(std::filesystem::path(path).parent_path().string());
        // 0120777 marks a symbolic link, whose data is its target.
        entry(path, 0120777, target);
    }
    std::string finish()
    {
        // The TRAILER!!! entry ends the archive, so call finish only after the last entry.
        entry("TRAILER!!!", 0, "");
        return out_;
    }

private:
    void entry(const std::string& path, unsigned mode, const std::string& content)
    {
        // Names are stored relative to the root, without the leading slash.
        std::string name = path[0] == '/' ? path.substr(1) : path;
        // 6 characters of magic plus 13 fields of 8 hex digits make 110, plus the terminating NUL.
        char header[111];
        // Fields in order: inode, mode, uid, gid, link count (2 for directories), mtime, file
        // size, four device numbers, name size counting its NUL, checksum.
        snprintf(header, sizeof header, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", inode_++, mode,
                 0u, 0u, (mode & 040000) ? 2u : 1u, 0u, unsigned(content.size()), 0u, 0u, 0u, 0u,
                 unsigned(name.size() + 1), 0u);
        out_ += header;
        out_ += name;
        out_ += '\0';
        // Header plus name are padded to a multiple of 4: name "init" gives 110 + 5 = 115 bytes,
        // padded to 116; the data is padded likewise.
        pad();
        out_ += content;
        pad();
    }
    void pad()
    {
        while (out_.size() % 4) out_ += '\0';
    }
    std::string out_;
    std::set<std::string> dirs_;
    // Increments per entry, so every entry gets its own inode number.
    unsigned inode_ = 1;
};

// /init: the file systems, the busybox commands, the test's set-up, then the agent.
// The agent is not process 1: the processes that the test's commands leave behind
// become children of process 1 when their shell ends, and their end would interrupt
// the agent's reading of a command line (losing what it had read of it).
constexpr const char* INIT_SCRIPT = R"(#!/bin/busybox sh
/bin/busybox mkdir -p /proc /sys /dev /tmp /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
[ -f /vm/setup ] && sh /vm/setup >/dev/ttyS0 2>&1
sh /vm/agent &
while :; do sleep 1000; done
)";

// The agent reads "<id> <command>" lines from the serial console, runs each, and
// answers with its output and "@@DONE <id> <status> @@".
constexpr const char* AGENT_SCRIPT = R"(exec </dev/ttyS0 >/dev/ttyS0 2>&1
stty raw -echo
echo "@@READY"
while IFS= read -r line; do
    id=${line%% *}
    command=${line#* }
    ( eval "$command" ) </dev/null 2>&1
    echo "@@DONE $id $? @@"
done
)";

bool write_all(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // A short write leaves the rest for the next pass.
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other error, or no progress, gives up.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool read_ppm(const std::string& path, VmPicture& picture)
{
    std::string data = read_whole(path);
    // Only binary PPM (P6) is accepted.
    if (data.compare(0, 2, "P6") != 0) return false;
    size_t at = 2;
    int numbers[3];
    for (int& number : numbers) {
        // Skips blanks and '#' comments, each up to its newline, before width, height and maximum
        // in turn.
        while (at < data.size() && (isspace(static_cast<unsigned char>(data[at])) || data[at] == '#')) {
            if (data[at] == '#') at = data.find('\n', at);
            if (at == std::string::npos) return false;
            at++;
        }
        number = atoi(data.c_str() + at);
        while (at < data.size() && isdigit(static_cast<unsigned char>(data[at]))) at++;
    }
    at++;  // the one blank after the maximum
    // Three bytes per pixel: 720 x 400 gives 864000 bytes.
    size_t bytes = size_t(numbers[0]) * size_t(numbers[1]) * 3;
    // One byte per sample only, and the pixel data must be complete.
    if (numbers[2] != 255 || data.size() < at + bytes) return false;
    picture.width = numbers[0];
    picture.height = numbers[1];
    picture.rgb.assign(data.begin() + long(at), data.begin() + long(at + bytes));
    return true;
}

}  // namespace

std::string VirtualMachine::unavailable_reason()
{
    // Returns the first missing prerequisite; the kernel check comes last.
    if (find_program(QEMU).empty()) return std::string(QEMU) + " not found (install the Debian package qemu-system-x86)";
    if (access(BUSYBOX, X_OK) != 0) return "/bin/busybox not found (install the Debian package busybox-static)";
    // Any library ldd lists means busybox is linked dynamically.
    if (!shared_libraries(BUSYBOX).empty()) return "/bin/busybox is not linked statically (install busybox-static)";
    std::string problem;
    find_kernel(problem);
    return problem;
}

VirtualMachine::~VirtualMachine()
{
    // QEMU must end first: its log and monitor socket lie in dir_.
    shut_down();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

bool VirtualMachine::boot(const VmOptions& options, std::string& error)
{
    // After this check find_kernel succeeds, so its `problem` can be ignored.
    error = unavailable_reason();
    if (!error.empty()) return false;
    std::string problem;
    std::string kernel = find_kernel(problem);

    // mkdtemp replaces the Xs in place, so `pattern` then holds the directory's name.
    char pattern[] = "/tmp/zuvvm.XXXXXX";
    if (!mkdtemp(pattern)) {
        error = "can't make a temporary directory";
        return false;
    }
    dir_ = pattern;

    Cpio cpio;
    // The mount points of /init must exist in the archive; directory() ignores repeats.
    for (const char* dir : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/proc", "/sys", "/dev", "/tmp", "/vm"})
        cpio.directory(dir);
    cpio.file("/bin/busybox", read_whole(BUSYBOX), 0755);
    // A relative target, resolved inside /bin.
    cpio.symlink("/bin/sh", "busybox");
    cpio.file("/init", INIT_SCRIPT, 0755);
    // Run through sh by /init, so it needs no execute bit.
    cpio.file("/vm/agent", AGENT_SCRIPT, 0644);
    if (!options.setup_script.empty()) cpio.file("/vm/setup", options.setup_script, 0644);
    // A set, so a library shared by several programs goes in once.
    std::set<std::string> libraries;
    for (const VmFile& f : options.files) {
        std::string content = read_whole(f.host_path);
        if (content.empty()) {
            error = "can't read " + f.host_path;
            return false;
        }
        struct stat st;
        // Executable in the guest when any execute bit is set on the host.
        unsigned mode = stat(f.host_path.c_str(), &st) == 0 && (st.st_mode & 0111) ? 0755 : 0644;
        cpio.file(f.guest_path, content, mode);
        if (f.with_libraries)
            for (const std::string& library : shared_libraries(f.host_path)) libraries.insert(library);
    }
    // Each library keeps its host path, where the loader that ldd named will look for it.
    for (const std::string& library : libraries) cpio.file(library, read_whole(library), 0755);
    std::string initramfs = dir_ + "/initramfs.cpio";
    {
        std::ofstream out(initramfs, std::ios::binary);
        out << cpio.finish();
        if (!out) {
            error = "can't write " + initramfs;
            return false;
        }
    }

    std::string monitor_path = dir_ + "/monitor.sock";
    // console=ttyS0 routes the console to the serial port; panic=-1 reboots at once on a panic,
    // which -no-reboot turns into QEMU exiting.
    std::string append = "console=ttyS0 loglevel=0 quiet panic=-1 " + options.kernel_arguments;
    std::vector<std::string> argv = {
        QEMU, "-m", std::to_string(options.memory_mb), "-kernel", kernel, "-initrd", initramfs,
        "-append", append, "-display", "none", "-serial", "stdio", "-nic", "none", "-no-reboot",
        "-monitor", "unix:" + monitor_path + ",server=on,wait=off",
    };
    int to_qemu[2], from_qemu[2];
    // O_CLOEXEC keeps stray pipe ends out of QEMU; the dup2 copies on 0 and 1 do not carry the
    // flag.
    if (pipe2(to_qemu, O_CLOEXEC) != 0 || pipe2(from_qemu, O_CLOEXEC) != 0) {
        error = "can't make pipes";
        return false;
    }
    std::string log_path = dir_ + "/qemu.log";
    pid_ = fork();
    if (pid_ == 0) {
        dup2(to_qemu[0], 0);
        dup2(from_qemu[1], 1);
        int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, 2);
        // Its own process group lets shut_down kill QEMU together with anything it started.
        setpgid(0, 0);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec fails; the monitor loop below then sees the child exit.
        _exit(127);
    }
    // The parent drops the child's ends so that reading the serial output sees end-of-file once
    // QEMU ends.
    close(to_qemu[0]);
    close(from_qemu[1]);
    serial_in_ = to_qemu[1];
    serial_out_ = from_qemu[0];
    if (pid_ < 0) {
        error = "can't start " + std::string(QEMU);
        return false;
    }

    // The monitor's socket appears once QEMU is up.
    auto start = Clock::now();
    // Retries every 100 ms for up to 60 s, since the socket does not exist until QEMU has created
    // it.
    while (monitor_ < 0 && seconds_since(start) < 60) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", monitor_path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            monitor_ = fd;
            break;
        }
        close(fd);
        // Reaps an exited QEMU and clears pid_ so shut_down does not try to kill it.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            error = "QEMU ended at once: " + qemu_log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The monitor's greeting ends with a prompt, which must be read before the first command.
    if (monitor_ < 0 || !monitor_read_prompt(nullptr, 30)) {
        error = "QEMU's monitor does not answer: " + qemu_log();
        return false;
    }
    if (!read_serial_until("@@READY", options.boot_seconds)) {
        error = "the virtual machine did not come up; serial console:\n" + serial_ + "\nQEMU: " + qemu_log();
        return false;
    }
    // 7 is the length of "@@READY"; later output starts after it.
    consumed_ = serial_.find("@@READY") + 7;
    return true;
}

bool VirtualMachine::read_serial_until(const std::string& text, double seconds)
{
    auto start = Clock::now();
    // Searching from consumed_ keeps earlier markers from matching again.
    size_t search_from = consumed_;
    while (serial_.find(text, search_from) == std::string::npos) {
        double left = seconds - seconds_since(start);
        if (left <= 0 || serial_out_ < 0) return false;
        struct pollfd ready = {serial_out_, POLLIN, 0};
        // Waits at most one second per poll; the added millisecond keeps a fraction below 1 ms
        // from becoming a zero timeout.
        int n = poll(&ready, 1, int(std::min(left, 1.0) * 1000) + 1);
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        char buffer[4096];
        ssize_t got = read(serial_out_, buffer, sizeof buffer);
        // End of file means QEMU has ended; what already arrived still counts.
        if (got <= 0) {
            close(serial_out_);
            serial_out_ = -1;
            return serial_.find(text, search_from) != std::string::npos;
        }
        serial_.append(buffer, size_t(got));
    }
    return true;
}

VmCommandResult VirtualMachine::run(const std::string& command, double seconds)
{
    VmCommandResult result;
    int id = next_command_++;
    // The trailing space keeps "@@DONE 1 " from matching "@@DONE 12 ".
    std::string marker = "@@DONE " + std::to_string(id) + " ";
    // A failed write leaves status at -1.
    if (serial_in_ < 0 || !write_all(serial_in_, std::to_string(id) + " " + command + "\n")) return result;
    size_t begin = consumed_;
    // consumed_ is left unchanged on timeout, so late output of this command becomes part of the
    // next command's output.
    if (!read_serial_until(marker, seconds)) {
        fprintf(stderr, "vm: no answer to `%s' in %.0f s; the serial console since:\n%s\n", command.c_str(), seconds,
                serial_.substr(begin).c_str());
        return result;
    }
    size_t at = serial_.find(marker, begin);
    // The status follows the marker, then " @@" and the end of the line.
    consumed_ = at + marker.size();
    if (!read_serial_until(" @@\n", 10)) return result;
    size_t end = serial_.find(" @@\n", consumed_);
    // Output is everything between the previous answer and the marker, e.g. "hello\n".
    result.output = serial_.substr(begin, at - begin);
    // atoi reads the status after the marker: "@@DONE 3 0 @@" gives 0.
    result.status = atoi(serial_.c_str() + at + marker.size());
    // 4 is the length of " @@\n"; the next command's output starts after it.
    consumed_ = end + 4;
    return result;
}

bool VirtualMachine::monitor_read_prompt(std::string* answer, double seconds)
{
    std::string got;
    auto start = Clock::now();
    // Every monitor answer ends with the "(qemu) " prompt; everything read up to it is the answer.
    while (got.find("(qemu) ") == std::string::npos) {
        double left = seconds - seconds_since(start);
        if (left <= 0) return false;
        struct pollfd ready = {monitor_, POLLIN, 0};
        int n = poll(&ready, 1, int(std::min(left, 1.0) * 1000) + 1);
        if (n < 0 && errno != EINTR) return false;
        if (n <= 0) continue;
        char buffer[4096];
        ssize_t r = read(monitor_, buffer, sizeof buffer);
        if (r <= 0) return false;
        got.append(buffer, size_t(r));
    }
    if (answer) *answer = got;
    return true;
}

std::string VirtualMachine::monitor(const std::string& command)
{
    std::string answer;
    if (monitor_ < 0 || !write_all(monitor_, command + "\n")) return answer;
    // On timeout the answer stays empty.
    monitor_read_prompt(&answer, 120);
    return answer;
}

void VirtualMachine::sendkey(const std::string& keys, int hold_ms)
{
    monitor("sendkey " + keys + " " + std::to_string(hold_ms));
}

VmPicture VirtualMachine::screendump()
{
    VmPicture picture;
    // Each dump gets its own numbered file in the machine's directory.
    std::string path = dir_ + "/screen" + std::to_string(dumps_++) + ".ppm";
    monitor("screendump " + path);
    // On failure the picture stays empty, since read_ppm fills it only after all checks pass.
    read_ppm(path, picture);
    unlink(path.c_str());
    return picture;
}

std::string VirtualMachine::qemu_log() const { return dir_.empty() ? "" : read_whole(dir_ + "/qemu.log"); }

void VirtualMachine::shut_down()
{
    // First asks QEMU to quit and waits up to 50 x 100 ms = 5 s for it to exit.
    if (monitor_ >= 0 && pid_ > 0) {
        write_all(monitor_, "quit\n");
        for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Still running: kills the process group and QEMU itself, then reaps it; a process already
    // reaped makes waitpid return -1 here, so this is skipped.
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Resetting pid_ and the descriptors makes a second call, as from the destructor, do nothing.
    pid_ = -1;
    for (int* fd : {&serial_in_, &serial_out_, &monitor_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}
