#include "drive/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "drive/drive.h"
#include "drive/image_drive.h"
#include "host/replace_file.h"

DriveDirectory Directory = {nullptr, 0, false, {}, -1, {}, 0, 0666};

namespace {

[[noreturn]] void out_of_memory()
{
    Hooks.restore_host();
    fputs("NO MEM!\n", stderr);
    abort();
}

// Entries the table has room for; the table is kept from one scan to the next.
int TableCapacity = 0;

}  // namespace

// The table grows as a scan goes, so each scan reads the directory or the index once.
DriveDirEntry& store_next_entry()
{
    if (Directory.count >= TableCapacity) {
        int capacity = TableCapacity ? 2 * TableCapacity : 64;
        void* grown = realloc(Directory.entries, size_t(capacity) * sizeof(DriveDirEntry));
        if (!grown) out_of_memory();
        Directory.entries = static_cast<DriveDirEntry*>(grown);
        TableCapacity = capacity;
    }
    return Directory.entries[Directory.count] = DriveDirEntry{};
}

namespace {

int32_t clamp_size(int64_t size)
{
    if (size < 0) return 0;
    return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

// ---- Index file ----

const char* const TypeWords[] = {"prg", "seq", "usr", "del"};
const char TypeLetters[] = {'P', 'S', 'U', 'D'};

const char* type_word(uint8_t type)
{
    for (int i = 0; i < 4; i++)
        if (TypeLetters[i] == type) return TypeWords[i];
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A name of a file in the current directory, never a path to elsewhere.
bool is_plain_file_name(const char* name)
{
    return *name && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
           strlen(name) <= size_t(DRIVE_HOST_NAME_MAX);
}

// One line of the index: host name, type word, then the drive name in double quotes.
// The line is changed in place while it is taken apart.
bool parse_index_line(char* line, DriveDirEntry& out)
{
    size_t length = strlen(line);
    while (length && (line[length - 1] == '\r' || line[length - 1] == '\n' || is_blank(line[length - 1])))
        line[--length] = 0;
    if (!length || line[length - 1] != '"') return false;
    char* p = line;
    while (is_blank(*p)) p++;
    if (!*p || *p == '#') return false;

    char* host = p;
    while (*p && !is_blank(*p)) p++;
    if (!*p) return false;
    *p++ = 0;
    while (is_blank(*p)) p++;
    char* word = p;
    while (*p && !is_blank(*p)) p++;
    if (!*p) return false;
    *p++ = 0;

    char* open_quote = strchr(p, '"');
    char* close_quote = line + length - 1;
    if (!open_quote || open_quote >= close_quote - 1) return false;  // no name, or empty
    *close_quote = 0;

    out.type = 0;
    for (int i = 0; i < 4; i++)
        if (strcmp(word, TypeWords[i]) == 0) out.type = uint8_t(TypeLetters[i]);
    if (!out.type) return false;
    // A host name that is no plain file name is a damaged line: the index never leads
    // out of the directory.
    if (!is_plain_file_name(host)) return false;
    struct stat st;
    if (stat(host, &st) != 0) return false;
    store_copy_text(out.host_name, host, DRIVE_HOST_NAME_MAX);
    store_copy_text(out.name, open_quote + 1, DRIVE_NAME_MAX);
    out.size = clamp_size(st.st_size);
    return true;
}

// One entry per usable line of the index, in the order of the lines.
void scan_index(FILE* index)
{
    Directory.indexed = true;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, index) >= 0)
        if (parse_index_line(line, store_next_entry())) Directory.count++;
    free(line);
}

// ---- Plain mode ----

bool counts_as_entry(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

// A host file "name.Xnn" (X one of D, L, P, S, U in either case, nn two digits) that
// begins with the "ZUVFile" header carries its drive name and type inside.
bool read_header_entry(const char* host_name, const struct stat& st, DriveDirEntry& e)
{
    if (!S_ISREG(st.st_mode) || st.st_size < DRIVE_HEADER_SIZE) return false;
    const char* dot = strchr(host_name, '.');
    if (!dot || strlen(dot + 1) != 3) return false;
    int letter = toupper(uint8_t(dot[1]));
    if (!store_is_type_letter(letter) || !isdigit(uint8_t(dot[2])) || !isdigit(uint8_t(dot[3]))) return false;

    uint8_t header[DRIVE_HEADER_SIZE];
    int fd = open(host_name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    ssize_t got = read(fd, header, sizeof header);
    close(fd);
    if (got != DRIVE_HEADER_SIZE || memcmp(header, "ZUVFile", 8) != 0) return false;

    store_name_to_host(e.name, header + 8, DRIVE_NAME_MAX, DRIVE_NAME_MAX);
    store_copy_text(e.host_name, host_name, DRIVE_HOST_NAME_MAX);
    e.type = uint8_t(letter);
    e.flags = DRIVE_FLAG_HEADER;
    e.size = clamp_size(st.st_size - DRIVE_HEADER_SIZE);
    return true;
}

uint8_t plain_type(const struct stat& st)
{
    if (S_ISDIR(st.st_mode)) return DRIVE_TYPE_DIR;
    if ((int64_t(st.st_size) + 253) / 254 > 65535) return DRIVE_TYPE_BIG;
    if ((st.st_mode & 07777) == 0) return 'D';
    bool uid = st.st_mode & S_ISUID, gid = st.st_mode & S_ISGID;
    if (gid && !uid) return 'U';
    if (uid && !gid) return 'S';
    if (uid && gid) return 'L';
    return 'P';
}

// A relative file begins with "r64" and a record length of 1 to 253.
bool valid_relative_file(const char* host_name)
{
    uint8_t start[4];
    int fd = open(host_name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    ssize_t got = read(fd, start, sizeof start);
    close(fd);
    return got == 4 && memcmp(start, "r64", 3) == 0 && start[3] >= 1 && start[3] <= 253;
}

bool fill_plain_entry(const char* host_name, DriveDirEntry& e)
{
    struct stat st;
    if (stat(host_name, &st) != 0 || !counts_as_entry(st)) return false;
    if (!read_header_entry(host_name, st, e)) {
        // A longer host name is listed cut; the entry keeps the whole one.
        store_copy_text(e.name, host_name, DRIVE_NAME_MAX);
        if (strlen(host_name) > size_t(DRIVE_NAME_MAX))
            store_copy_text(e.host_name, host_name, DRIVE_HOST_NAME_MAX);
        else
            e.host_name[0] = 0;
        e.type = plain_type(st);
        e.flags = 0;
        e.size = clamp_size(st.st_size);
        if (e.type == 'L' && !valid_relative_file(host_name)) return false;
    }
    if (!(st.st_mode & S_IWUSR)) e.flags |= DRIVE_FLAG_LOCKED;
    return true;
}

bool is_dot_entry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// The program file named on the command line and the directory it lies in.
struct ServedProgram {
    bool set;
    char name[DRIVE_NAME_MAX + 1];
    char host_name[DRIVE_HOST_NAME_MAX + 1];
    dev_t device;
    ino_t inode;
};
ServedProgram Served = {};

// The served program's entry, when the current directory is its directory and the
// file is still there; returns its host name, or null.
const char* add_served_program()
{
    struct stat here, file;
    if (!Served.set || stat(".", &here) != 0 || here.st_dev != Served.device || here.st_ino != Served.inode ||
        stat(Served.host_name, &file) != 0 || !S_ISREG(file.st_mode))
        return nullptr;
    DriveDirEntry& e = store_next_entry();
    store_copy_text(e.name, Served.name, DRIVE_NAME_MAX);
    store_copy_text(e.host_name, Served.host_name, DRIVE_HOST_NAME_MAX);
    e.type = 'P';
    e.flags = DRIVE_FLAG_SERVED | (file.st_mode & S_IWUSR ? 0 : DRIVE_FLAG_LOCKED);
    e.size = clamp_size(file.st_size);
    Directory.count++;
    return Served.host_name;
}

// The directory's files; the served program (`served`, or null) is in the table already.
bool scan_plain(const char* served)
{
    Directory.indexed = false;
    DIR* dir = opendir(".");
    if (!dir) return false;
    while (struct dirent* d = readdir(dir))
        if (!is_dot_entry(d->d_name) && !(served && strcmp(d->d_name, served) == 0) &&
            fill_plain_entry(d->d_name, store_next_entry()))
            Directory.count++;
    closedir(dir);
    return true;
}

bool pending_uses(const char* host_name)
{
    for (int i = 0; i < Directory.pending_count; i++)
        if (strcmp(Directory.pending[i].host_name, host_name) == 0) return true;
    return false;
}

// The resolved path of the disk root; empty until it is set.
std::string DiskRoot;

bool inside_root(const char* resolved)
{
    if (DiskRoot == "/") return true;
    size_t n = DiskRoot.size();
    return strncmp(resolved, DiskRoot.c_str(), n) == 0 && (resolved[n] == 0 || resolved[n] == '/');
}

void append_index_line(std::string& text, const DriveDirEntry& e)
{
    const char* word = type_word(e.type);
    // Scratched entries are dropped; the served program is in no index.
    if (!word || (e.flags & DRIVE_FLAG_SERVED)) return;
    text += std::string(store_host_path(e)) + " " + word + " \"" + e.name + "\"\n";
}

}  // namespace

void store_copy_text(char* out, const char* text, size_t max)
{
    size_t n = strnlen(text, max);
    memcpy(out, text, n);
    out[n] = 0;
}

bool store_is_type_letter(int c) { return c && strchr("DLPSU", c) != nullptr; }

uint8_t store_drive_to_host(uint8_t c)
{
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 'a');
    if (c >= 0xC1 && c <= 0xDA) return uint8_t(c - 0xC1 + 'A');
    return c;
}

uint8_t store_host_to_drive(uint8_t c)
{
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 0xC1);
    return c;
}

void store_name_to_host(char* out, const uint8_t* bytes, size_t length, size_t max)
{
    size_t n = 0;
    while (n < length && n < max && bytes[n]) {
        out[n] = char(store_drive_to_host(bytes[n]));
        n++;
    }
    out[n] = 0;
}

const char* store_host_path(const DriveDirEntry& entry)
{
    return entry.host_name[0] ? entry.host_name : entry.name;
}

void store_set_root()
{
    char* resolved = realpath(".", nullptr);
    DiskRoot = resolved ? resolved : "";
    free(resolved);
    // Saves cut off by a killed process left their temporary files here.
    replace_remove_stale(AT_FDCWD, nullptr);
}

bool store_change_directory(const char* path)
{
    if (DiskRoot.empty()) store_set_root();
    char* resolved = realpath(path, nullptr);
    if (!resolved) return false;
    bool allowed = !DiskRoot.empty() && inside_root(resolved);
    int result = allowed ? chdir(resolved) : -1;
    int error = allowed ? errno : ENOENT;
    free(resolved);
    errno = error;
    return result == 0;
}

void store_read_umask()
{
    mode_t mask = umask(0);
    umask(mask);
    Directory.create_mode = 0666 & ~mask;
}

int store_type_mode(uint8_t type)
{
    switch (type) {
    case 'P': return int(Directory.create_mode);
    case 'S': return int(Directory.create_mode | S_ISUID);
    case 'U': return int(Directory.create_mode | S_ISGID);
    case 'D': return 0;
    default: return -1;
    }
}

bool store_scan()
{
    if (DriveOnImage) {
        image_drive_scan();
        return true;
    }
    // Files promised by the last index write exist by now or never will.
    Directory.pending_count = 0;
    Directory.count = 0;
    bool readable = true;
    const char* served = add_served_program();
    if (FILE* index = fopen(DRIVE_INDEX_FILE, "r")) {
        scan_index(index);
        fclose(index);
    } else {
        readable = scan_plain(served);
    }
    store_next_entry();  // the end marker
    Directory.search_index = -1;
    return readable;
}

void store_serve_program(const char* drive_name, const char* host_name, const char* directory)
{
    Served = {};
    struct stat st;
    if (stat(directory, &st) != 0) return;
    store_copy_text(Served.name, drive_name, DRIVE_NAME_MAX);
    store_copy_text(Served.host_name, host_name, DRIVE_HOST_NAME_MAX);
    Served.device = st.st_dev;
    Served.inode = st.st_ino;
    Served.set = true;
}

bool store_write_index()
{
    // Written beside the old index and renamed over it, so a failed write (a full
    // disk) keeps the old index instead of leaving a cut one.
    std::string text;
    for (int i = 0; i < Directory.count; i++) append_index_line(text, Directory.entries[i]);
    for (int i = 0; i < Directory.pending_count; i++) append_index_line(text, Directory.pending[i]);
    if (!replace_file_with(DRIVE_INDEX_FILE, text.data(), text.size(), Directory.create_mode)) return false;
    Directory.pending_count = 0;
    return true;
}

bool store_match(const char* name, const char* pattern)
{
    for (;; name++, pattern++) {
        switch (*pattern) {
        case '*':
            while (*pattern == '*') pattern++;
            if (!*pattern) return true;
            for (;; name++) {
                if (store_match(name, pattern)) return true;
                if (!*name) return false;
            }
        case '?':
            if (!*name) return false;
            break;
        case '\\':
            pattern++;
            if (!*pattern) return !*name;
            if (*pattern != *name) return false;
            break;
        case 0:
            return !*name;
        default:
            if (tolower(uint8_t(*pattern)) != tolower(uint8_t(*name))) return false;
            break;
        }
    }
}

DriveDirEntry* store_find_first(const char* pattern)
{
    store_copy_text(Directory.pattern, pattern, DRIVE_PATH_MAX);
    Directory.search_index = -1;
    return store_find_next();
}

DriveDirEntry* store_find_next()
{
    for (int i = Directory.search_index + 1; i < Directory.count; i++) {
        if (store_match(Directory.entries[i].name, Directory.pattern)) {
            Directory.search_index = i;
            return &Directory.entries[i];
        }
    }
    Directory.search_index = Directory.count;
    return nullptr;
}

bool store_find_for_channel(int channel, const char* pattern)
{
    if (!*pattern) return false;
    DriveDirEntry* e = store_find_first(pattern);
    if (!e) return false;
    store_copy_text(DriveChannels[channel].path, store_host_path(*e), DRIVE_HOST_NAME_MAX);
    return true;
}

const char* store_add_pending(const char* name, uint8_t type)
{
    if (Directory.pending_count >= DRIVE_PENDING_MAX || !type_word(type)) return nullptr;
    DriveDirEntry& e = Directory.pending[Directory.pending_count];
    // The smallest free number; names promised to other pending entries count as
    // taken, since their files may not exist yet.
    for (int n = 1; n <= 99999999; n++) {
        snprintf(e.host_name, sizeof e.host_name, "%08d.zuv", n);
        struct stat st;
        if (lstat(e.host_name, &st) != 0 && !pending_uses(e.host_name)) {
            store_copy_text(e.name, name, DRIVE_NAME_MAX);
            e.type = type;
            e.flags = 0;
            e.size = 0;
            Directory.pending_count++;
            return e.host_name;
        }
    }
    return nullptr;
}

int store_open_read(const char* path, bool deleted_type)
{
    // The permission bits are lent only to a file of the disk itself, never to the
    // target of a link.
    struct stat st;
    if (deleted_type && (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))) deleted_type = false;
    if (deleted_type) chmod(path, 0600);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    if (deleted_type) chmod(path, 0);
    errno = error;
    return fd;
}

namespace {

int64_t read_all(int fd, uint8_t* data, int64_t length)
{
    int64_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Ends a write: the temporary file, and the placeholder while it is still the empty
// file this write made, are removed.
void write_cleanup(StoreWrite& w)
{
    int error = w.error;
    if (w.dir >= 0) {
        replace_abandon(w.dir, w.fd, w.target, w.temporary);
        struct stat st;
        if (w.placeholder && fstatat(w.dir, w.target, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_ino == w.placeholder && st.st_size == 0)
            unlinkat(w.dir, w.target, 0);
        close(w.dir);
    }
    w = STORE_WRITE_IDLE;
    w.error = error;
}

bool write_fail(StoreWrite& w, int error)
{
    if (!w.error) w.error = error ? error : EIO;
    write_cleanup(w);
    errno = w.error;
    return false;
}

// The target's present bytes at the start of the new file.
bool keep_target_content(StoreWrite& w)
{
    struct stat st;
    if (lstat(w.target, &st) != 0) return errno == ENOENT || write_fail(w, errno);
    int in = store_open_read(w.target, S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0);
    if (in < 0) return write_fail(w, errno);
    uint8_t block[4096];
    for (;;) {
        int64_t got = read_all(in, block, sizeof block);
        if (got < 0) {
            int error = errno;
            close(in);
            return write_fail(w, error);
        }
        if (got == 0) break;
        if (!store_write_bytes(w, block, size_t(got))) break;
    }
    close(in);
    return w.fd >= 0;
}

}  // namespace

static_assert(sizeof StoreWrite::temporary >= REPLACE_UNIQUE_SIZE);

bool store_write_begin(StoreWrite& w, const char* target, bool keep_content, bool placeholder)
{
    w = STORE_WRITE_IDLE;
    if (!is_plain_file_name(target)) return write_fail(w, ENOENT);
    store_copy_text(w.target, target, DRIVE_HOST_NAME_MAX);
    struct stat st;
    if (lstat(target, &st) == 0 && S_ISDIR(st.st_mode)) return write_fail(w, EISDIR);
    // The directory is held open: the write ends there even after "G:" moved on.
    w.dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w.dir < 0) w.dir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (w.dir < 0) return write_fail(w, errno);
    w.fd = replace_create(w.dir, w.target, w.temporary);
    if (w.fd < 0) return write_fail(w, errno);
    if (placeholder) {
        int fd = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return write_fail(w, errno);
        if (fd >= 0) {
            if (fstat(fd, &st) == 0) w.placeholder = st.st_ino;
            close(fd);
        }
    }
    return !keep_content || keep_target_content(w);
}

bool store_write_bytes(StoreWrite& w, const uint8_t* data, size_t length)
{
    if (w.fd < 0) return false;
    if (replace_write_all(w.fd, data, length) == length) return true;
    return write_fail(w, errno);
}

bool store_write_commit(StoreWrite& w, mode_t mode)
{
    if (w.fd < 0) return write_fail(w, w.error ? w.error : EBADF);
    if (fchmod(w.fd, mode) != 0) return write_fail(w, errno);
    int fd = w.fd;
    w.fd = -1;
    bool committed = replace_commit(w.dir, fd, w.target, w.temporary);
    w.temporary[0] = 0;
    if (!committed) return write_fail(w, errno);
    w.placeholder = 0;
    write_cleanup(w);
    return true;
}

void store_write_abandon(StoreWrite& w)
{
    int error = w.error;
    write_cleanup(w);
    w.error = error;
}

int store_copy(const char* destination, const char* source, bool append, bool truncate, off_t source_offset,
               int mode, int* error)
{
    auto result = [error](int code, int why) {
        if (error) *error = why;
        return code;
    };
    if (append && truncate) return result(2, EINVAL);
    struct stat st;
    if (stat(source, &st) != 0) return result(1, errno);
    int in = store_open_read(source, !Directory.indexed && (st.st_mode & 07777) == 0);
    if (in < 0) return result(1, errno);
    if (fstat(in, &st) != 0) {
        int why = errno;
        close(in);
        return result(1, why);
    }
    // Without truncate the new file starts as a copy of the old one: appending goes on
    // at its end, a plain copy overwrites it from the start and keeps a longer tail.
    StoreWrite w;
    if (!store_write_begin(w, destination, !truncate) || (!append && lseek(w.fd, 0, SEEK_SET) != 0)) {
        int why = w.error ? w.error : errno;
        store_write_abandon(w);
        close(in);
        return result(2, why);
    }
    // Only the bytes present at the start are copied, so appending a file to itself ends.
    int64_t remaining = st.st_size - source_offset;
    if (source_offset && lseek(in, source_offset, SEEK_SET) < 0) remaining = -1;
    uint8_t block[4096];
    while (remaining > 0) {
        int64_t got = read_all(in, block, remaining < int64_t(sizeof block) ? remaining : int64_t(sizeof block));
        if (got < 0) remaining = -1;
        if (got <= 0) break;  // a source that shrank meanwhile ends where its data ends
        if (!store_write_bytes(w, block, size_t(got))) break;
        remaining -= got;
    }
    int read_error = errno;
    close(in);
    if (remaining < 0) {
        store_write_abandon(w);
        return result(1, read_error);
    }
    mode_t final_mode = mode >= 0 ? mode_t(mode) : S_ISREG(st.st_mode) ? st.st_mode & 07777 : Directory.create_mode;
    if (!store_write_commit(w, final_mode)) return result(2, w.error);
    return result(0, 0);
}

int64_t store_free_blocks()
{
    if (DriveOnImage) return image_drive_free_blocks();
    struct statfs fs;
    if (statfs(".", &fs) != 0) return 0;
    return int64_t(fs.f_bsize) * int64_t(fs.f_bavail) / 256;
}
