#include "host/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* MARK = ".zuv-";
constexpr size_t MARK_LENGTH = 5;
constexpr size_t UNIQUE_LENGTH = REPLACE_UNIQUE_SIZE - 1;
// ".NAME.zuv-XXXXXX" stays within a file name's limit.
constexpr size_t NAME_ROOM = NAME_MAX - 1 - MARK_LENGTH - UNIQUE_LENGTH;

constexpr char UniqueLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_unique_letter(char c) { return c && strchr(UniqueLetters, c) != nullptr; }

void make_unique(char unique[REPLACE_UNIQUE_SIZE])
{
    uint8_t random[UNIQUE_LENGTH];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        for (size_t i = 0; i < UNIQUE_LENGTH; i++) random[i] = uint8_t(rand());
    for (size_t i = 0; i < UNIQUE_LENGTH; i++) unique[i] = UniqueLetters[random[i] % (sizeof UniqueLetters - 1)];
    unique[UNIQUE_LENGTH] = 0;
}

// The part of a temporary file's name that names its target, or null for a name this
// module never gives.
const char* target_part(const char* name, size_t& length)
{
    size_t n = strlen(name);
    if (n < 2 + MARK_LENGTH + UNIQUE_LENGTH || name[0] != '.') return nullptr;
    const char* mark = name + n - UNIQUE_LENGTH - MARK_LENGTH;
    if (strncmp(mark, MARK, MARK_LENGTH) != 0) return nullptr;
    for (const char* c = mark + MARK_LENGTH; *c; c++)
        if (!is_unique_letter(*c)) return nullptr;
    length = size_t(mark - name - 1);
    return name + 1;
}

bool names_target(const char* part, size_t length, const char* target)
{
    size_t n = strnlen(target, NAME_ROOM);
    return length == n && strncmp(part, target, n) == 0;
}

// A temporary file nobody writes any longer: a regular file of this user that no
// process holds locked.
void remove_if_abandoned(int dir, const char* name)
{
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
        unlinkat(dir, name, 0);
    close(fd);
}

// The directory of a path and the name in it.
std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int open_directory(const std::string& path)
{
    int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return dir >= 0 ? dir : open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::string replace_temporary_name(const char* target, const char* unique)
{
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap in the chained operator+.
    std::string name(".");
    name.append(target, strnlen(target, NAME_ROOM));
    name += MARK;
    name += unique;
    return name;
}

int replace_create(int dir, const char* target, char unique[REPLACE_UNIQUE_SIZE])
{
    for (int attempt = 0; attempt < 100; attempt++) {
        make_unique(unique);
        std::string name = replace_temporary_name(target, unique);
        int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        // Held until the file is renamed or removed, and let go by the host when the
        // process dies: an unlocked temporary file is one nobody finishes.
        flock(fd, LOCK_EX);
        return fd;
    }
    unique[0] = 0;
    return -1;
}

bool replace_commit(int dir, int fd, const char* target, const char* unique)
{
    std::string name = replace_temporary_name(target, unique);
    // Flushed to the disk before it replaces anything: a host crash right after the
    // rename must not leave an empty file in place of the old one.
    bool ok = fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && renameat(dir, name.c_str(), dir, target) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlinkat(dir, name.c_str(), 0);
        errno = error;
        return false;
    }
    // The rename itself reaches the disk only with the directory.
    replace_sync_directory(dir);
    return true;
}

void replace_abandon(int dir, int fd, const char* target, const char* unique)
{
    int error = errno;
    if (fd >= 0) close(fd);
    if (unique[0]) unlinkat(dir, replace_temporary_name(target, unique).c_str(), 0);
    errno = error;
}

bool replace_file_with(const char* path, const void* data, size_t size, mode_t mode)
{
    int dir = open_directory(directory_of(path));
    if (dir < 0) return false;
    std::string target = name_of(path);
    char unique[REPLACE_UNIQUE_SIZE];
    int fd = replace_create(dir, target.c_str(), unique);
    bool ok = fd >= 0;
    if (ok && (replace_write_all(fd, data, size) != size || fchmod(fd, mode) != 0)) {
        replace_abandon(dir, fd, target.c_str(), unique);
        ok = false;
    }
    ok = ok && replace_commit(dir, fd, target.c_str(), unique);
    int error = errno;
    close(dir);
    errno = error;
    return ok;
}

void replace_remove_stale(int dir, const char* target)
{
    int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = fdopendir(listing);
    if (!entries) {
        close(listing);
        return;
    }
    while (struct dirent* d = readdir(entries)) {
        size_t length = 0;
        const char* part = target_part(d->d_name, length);
        if (!part || length == 0 || (target && !names_target(part, length, target))) continue;
        remove_if_abandoned(dir, d->d_name);
    }
    closedir(entries);
}

void replace_remove_stale_beside(const char* path)
{
    int dir = open_directory(directory_of(path));
    if (dir < 0) return;
    replace_remove_stale(dir, name_of(path).c_str());
    close(dir);
}

bool replace_sync_directory(int dir)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return ok;
}

size_t replace_write_all(int fd, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}
