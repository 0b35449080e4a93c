// A machine without front end whose drive serves a fresh temporary directory, and
// the bus sequences the Kernel sends for OPEN, LOAD, SAVE, CLOSE and the error channel.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/traps.h"
#include "drive/bus.h"
#include "drive/drive.h"
#include "test_support.h"

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
// A name with a number: "f" and 12 give "f12". Built by appending: GCC 12 at -O3
// misreports a literal inserted in front of a temporary string as an overlapping copy.
inline std::string numbered(const char* prefix, size_t n)
{
    std::string name(prefix);
    name += std::to_string(n);
    return name;
}

// Bytes 3, 10, 17, ... rising by 7.
inline Bytes pattern_bytes(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// A host file with the 26-byte header in front of its data: "ZUVFile", the drive name
// (at most 16 bytes, NUL-padded to 17) and record length 0.
inline std::string header_file(const std::string& drive_name, const std::string& data)
{
    std::string name = drive_name.substr(0, 16);
    name.resize(17, '\0');
    return std::string("ZUVFile", 8) + name + '\0' + data;
}

// A small tmpfs of a known size mounted over a new directory (root only; tests that
// need one skip where mounting is not allowed).
class ScratchFileSystem {
public:
    ScratchFileSystem(const std::string& path, const std::string& size) : path_(path)
    {
        mkdir(path.c_str(), 0755);
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~ScratchFileSystem()
    {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// The names in a directory, "." and ".." left out.
inline std::vector<std::string> names_in(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char* cwd = getcwd(nullptr, 0);
        old_cwd_ = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        test_machine_init();  // the machine reset resets the drive in the new directory
        clear_st();
    }

    void TearDown() override
    {
        drive_reset();  // closes host files still open
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    }

    uint8_t st() const { return Ram[ZP_STATUS]; }
    void clear_st() { Ram[ZP_STATUS] = 0; }

    // LISTEN, SECOND $Fx, the name bytes, UNLISTEN.
    void open_file(int sa, const Bytes& name, int device = 8)
    {
        bus_listen(uint8_t(device));
        bus_listen_secondary(uint8_t(0xF0 | sa));
        for (uint8_t b : name) bus_send_byte(b);
        bus_unlisten();
    }
    void open_file(int sa, const std::string& name, int device = 8) { open_file(sa, bytes_of(name), device); }

    // TALK, TKSA $6x, ACPTR until ST has $40 (or, for a refusal, $02), UNTALK.
    // ST is cleared first, as the Kernel does before a LOAD or a GET.
    Bytes read_channel(int sa, int device = 8, size_t limit = 1 << 20)
    {
        Bytes out;
        clear_st();
        bus_talk(uint8_t(device));
        bus_talk_secondary(uint8_t(0x60 | sa));
        while (out.size() < limit) {
            out.push_back(bus_receive_byte());
            if (st() & 0x42) break;
        }
        bus_untalk();
        return out;
    }

    // LISTEN, SECOND $6x, CIOUT..., UNLISTEN.
    void write_channel(int sa, const Bytes& data, int device = 8)
    {
        bus_listen(uint8_t(device));
        bus_listen_secondary(uint8_t(0x60 | sa));
        for (uint8_t b : data) bus_send_byte(b);
        bus_unlisten();
    }

    // LISTEN, SECOND $Ex, UNLISTEN.
    void close_file(int sa, int device = 8)
    {
        bus_listen(uint8_t(device));
        bus_listen_secondary(uint8_t(0xE0 | sa));
        bus_unlisten();
    }

    Bytes load(const std::string& name)
    {
        open_file(0, name);
        Bytes data = read_channel(0);
        close_file(0);
        return data;
    }

    void save(const std::string& name, const Bytes& data)
    {
        open_file(1, name);
        write_channel(1, data);
        close_file(1);
    }

    // A command sent as bytes on channel 15, ended by a carriage return.
    void command(const Bytes& text)
    {
        Bytes with_cr = text;
        with_cr.push_back(13);
        write_channel(15, with_cr);
    }
    void command(const std::string& text) { command(bytes_of(text)); }

    // The error channel's text without its carriage return; resets the status to OK.
    std::string status()
    {
        uint8_t saved = st();
        Bytes text = read_channel(15);
        Ram[ZP_STATUS] = saved;
        std::string s = text_of(text);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        return s;
    }

    mode_t mode_of(const std::string& name) const
    {
        struct stat st;
        if (stat(dir_.file(name).c_str(), &st) != 0) return mode_t(-1);
        return st.st_mode & 07777;
    }
    bool exists(const std::string& name) const { return access(dir_.file(name).c_str(), F_OK) == 0; }

    // A file of `size` bytes (sparse: large ones cost no disk) with the given mode.
    void make_sized(const std::string& name, off_t size, mode_t mode = 0644)
    {
        int fd = open(dir_.file(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        ASSERT_EQ(chmod(dir_.file(name).c_str(), mode), 0);
    }

    TempDir dir_;

private:
    std::string old_cwd_;
};
