/*
 * Turns a path named on the command line into the drive's disk and the text typed to start it.
 * autostart_locate resolves the name to an absolute path, and autostart_prepare sorts that path
 * into a directory, a disk image or a program file. It points Options.dir at the directory and,
 * for a file, points AutotypeText at the start text. FileDirectory and StartText live at file
 * scope so that those two pointers still point at live strings after the call; a later call
 * rewrites both strings.
 */
#include "app/autostart.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/library.h"
#include "app/settings.h"
#include "app/startup.h"
#include "drive/disk_image.h"
#include "drive/image_drive.h"
#include "drive/store.h"

namespace {

// A program that loads here is started with RUN; any other load address gets SYS.
constexpr uint16_t BASIC_START = 0x0801;

// The directory the file lies in, and the text typed to start it.
std::string FileDirectory;
std::string StartText;

bool ends_with(const std::string& name, const char* extension)
{
    const size_t n = strlen(extension);
    // The name must be longer than the extension, so a bare ".prg" does not count. The case is
    // ignored, so "GAME.PRG" matches.
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, extension) == 0;
}

// The load address of the first file of a disk image, which LOAD "*" reads; -1 when
// it is no program or cannot be read.
int first_program_address(const char* path)
{
    DiskImage image;
    std::string message;
    if (!image_load(image, path, message)) return -1;
    const ImageDirectory directory = image_read_directory(image);
    // The low four bits of the type byte give the file type. A first entry that is no program
    // returns -1, and the caller then types RUN after the load.
    if (directory.entries.empty() || (directory.entries[0].type_byte & 15) != IMAGE_PRG) return -1;
    std::vector<uint8_t> data;
    image_read_chain(image, directory.entries[0].first_track, directory.entries[0].first_sector, data);
    // The first two bytes of the chain are the load address, low byte first: 01 08 gives $0801.
    return data.size() >= 2 ? data[0] | data[1] << 8 : -1;
}

// A program file: its load address, after checking that it holds a program that fits
// below $10000.
uint16_t program_load_address(const std::string& path, off_t size)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) startup_error("Can't read program file '%s': %s\n", path.c_str(), strerror(errno));
    uint8_t address[2];
    const bool read = fread(address, 1, 2, file) == 2;
    fclose(file);
    // A file of two bytes or fewer holds a load address and no program.
    if (!read || size < 3) startup_error("'%s' is no program file: %lld bytes\n", path.c_str(), (long long)size);
    const uint16_t load = uint16_t(address[0] | address[1] << 8);
    // Example: a load address of $C000 with 16384 bytes after the address ends exactly at $10000
    // and passes; one byte more fails.
    if (load + (size - 2) > 0x10000)
        startup_error("'%s' is no program file: %lld bytes from $%04X run past $FFFF\n", path.c_str(),
                      (long long)(size - 2), load);
    return load;
}

}  // namespace

std::string autostart_locate(const char* identifier, const std::string& start_directory)
{
    std::vector<std::string> candidates;
    // A relative name is tried against the start directory first and then as given; an absolute
    // name is tried only as given.
    if (identifier[0] != '/' && !start_directory.empty()) candidates.push_back(start_directory + "/" + identifier);
    candidates.push_back(identifier);
    for (const std::string& candidate : candidates) {
        struct stat st;
        // Only regular files and directories count; a missing name or a device moves on to the
        // next candidate.
        if (stat(candidate.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
        char* resolved = realpath(candidate.c_str(), nullptr);
        if (!resolved) continue;
        std::string path = resolved;
        free(resolved);
        return path;
    }
    return "";
}

std::string autostart_drive_name(const std::string& host_name)
{
    std::string name = ends_with(host_name, ".prg") ? host_name.substr(0, host_name.size() - 4) : host_name;
    std::string drive_name;
    for (unsigned char c : name) {
        if (drive_name.size() == size_t(DRIVE_NAME_MAX)) break;
        // Letters and digits, and the few signs that mean nothing to the drive or to the
        // command line in a quoted name: the rest ("quotes", commas, colons, patterns,
        // characters no key types) would end or change the command.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr(" .-+", c))
            drive_name += char(c);
        else if (c >= 'A' && c <= 'Z')
            drive_name += char(c - 'A' + 'a');
        else if (c)
            drive_name += '-';
    }
    // Leading and trailing blanks are cut, and a name that is nothing but blanks, or empty,
    // becomes "program". Example: " Game!.prg" gives "game-".
    const size_t first = drive_name.find_first_not_of(' '), last = drive_name.find_last_not_of(' ');
    if (first == std::string::npos) return "program";
    return drive_name.substr(first, last - first + 1);
}

std::string autostart_start_command(uint16_t load_address)
{
    // "~" types RETURN through the typing's key table. Example: $0801 gives "run~", and 49152
    // gives "sys49152~".
    if (load_address == BASIC_START) return "run~";
    return "sys" + std::to_string(load_address) + "~";
}

void autostart_prepare(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) startup_error("cannot locate '%s'\n", path.c_str());
    const size_t slash = path.rfind('/');
    // A directory is its own working directory. For a file it is the part of the path before the
    // last slash, or "/" for a file in the root.
    FileDirectory = S_ISDIR(st.st_mode) ? path : slash == 0 ? "/" : path.substr(0, slash);
    Options.dir = FileDirectory.c_str();
    if (S_ISDIR(st.st_mode)) return;

    const std::string name = path.substr(slash + 1);
    bool error_bytes = false;
    // A size that image_tracks_for_size accepts, or a .d64 name, makes the file a disk image;
    // anything else must pass as a program file.
    if (image_tracks_for_size(size_t(st.st_size), &error_bytes) || ends_with(name, ".d64")) {
        std::string message;
        if (!image_drive_attach(path.c_str(), message)) startup_error("%s\n", message.c_str());
        const int load = first_program_address(path.c_str());
        // Example: an image whose first file loads at $0801 types load"*",8,1, RETURN, run,
        // RETURN.
        StartText = "load\"*\",8,1~" + (load < 0 ? std::string("run~") : autostart_start_command(uint16_t(load)));
    } else {
        const uint16_t load = program_load_address(path, st.st_size);
        const std::string drive_name = autostart_drive_name(name);
        // The program is served under its drive name, which is the name the typed LOAD addresses.
        store_serve_program(drive_name.c_str(), name.c_str(), FileDirectory.c_str());
        StartText = "load\"" + drive_name + "\",8,1~" + autostart_start_command(load);
    }
    // The typing reads StartText through this pointer frame by frame after the call returns.
    AutotypeText = StartText.c_str();
}
