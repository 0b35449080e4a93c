#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

Xvfb::Xvfb(int depth, const std::vector<std::string>& extra_arguments, const std::string& size)
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     size + "x" + std::to_string(depth), "-nolisten", "tcp",
                                     // A server resets when its last client leaves and refuses
                                     // connections meanwhile: the next client of a test that
                                     // starts one xzuv after another would meet that moment.
                                     "-noreset"};
    argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp("Xvfb", args.data());
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number when it is ready for clients.
    std::string number;
    pollfd pfd = {fds[0], POLLIN, 0};
    auto start = Clock::now();
    while (since(start) < 20 && number.find('\n') == std::string::npos) {
        if (poll(&pfd, 1, 200) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    // A display number and its newline. The name is formatted from the number rather
    // than spliced from the text read: splicing makes GCC 12 at -O3 report a false
    // overlap in the inlined copy.
    char* end = nullptr;
    long display = strtol(number.c_str(), &end, 10);
    if (end == number.c_str() || *end != '\n') {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb did not start");
    }
    char name[32];
    snprintf(name, sizeof name, ":%ld", display);
    name_ = name;
}

Xvfb::~Xvfb()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    auto start = Clock::now();
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (since(start) > 5) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
