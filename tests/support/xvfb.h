// A private X server for the tests and benchmarks of the X11 program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// An Xvfb server on a display number it picks itself (-displayfd), stopped at the end
// of the scope; its screen is `size` ("WIDTHxHEIGHT") pixels.
class Xvfb {
public:
    explicit Xvfb(int depth = 8, const std::vector<std::string>& extra_arguments = {},
                  const std::string& size = "640x480");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& display_name() const { return name_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string name_;
};
