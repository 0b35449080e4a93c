// The drive's file store: the table of drive files built from the host's working
// directory, either one entry per host file (plain mode) or from the index file
// "dirfile.zuv" (indexed mode).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr int DRIVE_NAME_MAX = 16;        // characters of a drive name
constexpr int DRIVE_HOST_NAME_MAX = 255;  // characters of a host file name (the host's own limit)
constexpr int DRIVE_PATH_MAX = 31;        // characters of a search pattern
constexpr int DRIVE_PENDING_MAX = 15;
constexpr int DRIVE_HEADER_SIZE = 26;  // "ZUVFile" header in front of a file's data
constexpr const char* DRIVE_INDEX_FILE = "dirfile.zuv";

// Entry types besides the letters 'P', 'S', 'U', 'D' and 'L'.
constexpr uint8_t DRIVE_TYPE_DIR = 1;
constexpr uint8_t DRIVE_TYPE_BIG = 2;
constexpr uint8_t DRIVE_TYPE_SCRATCHED = 255;

// Entry flags.
constexpr uint8_t DRIVE_FLAG_HEADER = 0x01;  // data starts after the 26-byte header
constexpr uint8_t DRIVE_FLAG_LOCKED = 0x02;  // the owner may not write the host file
constexpr uint8_t DRIVE_FLAG_SERVED = 0x04;  // the program named on the command line, in no index

struct DriveDirEntry {
    char name[DRIVE_NAME_MAX + 1];       // drive name in host spelling
    // The host file name, whole; empty when it equals the name. A plain-mode file whose
    // host name is longer than a drive name is listed under the first 16 characters,
    // and every operation on the entry still reaches that one file.
    char host_name[DRIVE_HOST_NAME_MAX + 1];
    uint8_t type;
    uint8_t flags;
    int32_t size;  // data bytes
};

struct DriveDirectory {
    DriveDirEntry* entries;  // count + 1 records, the last one an end marker
    int count;
    bool indexed;
    char pattern[DRIVE_PATH_MAX + 1];  // of the running search
    int search_index;                  // entry found last, -1 when no search runs
    DriveDirEntry pending[DRIVE_PENDING_MAX];  // created since the index was written
    int pending_count;
    mode_t create_mode;  // 0666 less the umask
};

extern DriveDirectory Directory;

// Name mapping between the machine's letters and host spelling: unshifted letters
// ('A'..'Z') are host lower case, shifted letters ($C1..$DA) host upper case.
uint8_t store_drive_to_host(uint8_t c);
uint8_t store_host_to_drive(uint8_t c);
// Converts `length` bytes (stopping early at a NUL) into at most `max` characters
// and a NUL.
void store_name_to_host(char* out, const uint8_t* bytes, size_t length, size_t max);

// Copies at most `max` characters of `text` and a NUL.
void store_copy_text(char* out, const char* text, size_t max);

// The letters of the drive's file types: D, L, P, S and U.
bool store_is_type_letter(int c);

// The host path of an entry: its host name, else its name.
const char* store_host_path(const DriveDirEntry& entry);

// The disk root: the directory the drive serves, which "G:" never leaves. The current
// directory becomes the root (at start-up, and when the user changes the disk).
void store_set_root();
// Changes the current directory to `path` when it lies inside the root (after
// resolving "..", absolute paths and symbolic links); false with errno set otherwise
// (ENOENT for a path that would leave the root). The current directory then stays.
bool store_change_directory(const char* path);

// Reads the umask (setting it to 0 and at once back) into the creation permissions.
void store_read_umask();

// Plain mode: the permission bits that carry a file type ('P', 'S', 'U', 'D'), or -1
// for a type that has none a new file can take.
int store_type_mode(uint8_t type);

// The cleared slot after the last entry, the table grown to hold it: filled and
// counted it becomes the next entry, else it is the end marker.
DriveDirEntry& store_next_entry();

// Rebuilds the table from the directory; false only when the directory cannot be read.
bool store_scan();
// The program file named on the command line: while the drive serves `directory`,
// the file `host_name` there comes first in the table, under `drive_name`, a name the
// typed LOAD can address whatever the host name is. A directory that cannot be found
// serves none.
void store_serve_program(const char* drive_name, const char* host_name, const char* directory);
// Indexed mode: rewrites the index from the table and the pending entries; false when
// the new index could not be written (the old one then stays as it was, errno says why).
bool store_write_index();

bool store_match(const char* name, const char* pattern);
DriveDirEntry* store_find_first(const char* pattern);
DriveDirEntry* store_find_next();
// Finds the first entry matching `pattern` and copies its host path into the channel's
// path. An empty pattern finds nothing.
bool store_find_for_channel(int channel, const char* pattern);

// Indexed mode: registers a new file; returns its generated host name, or null when
// the pending list is full or the type cannot be stored in the index.
const char* store_add_pending(const char* name, uint8_t type);

// Opens a host file for reading; a deleted-type file (no permission bits at all) has
// mode 0600 for the moment of opening (never through a symbolic link). Returns the
// descriptor or -1.
int store_open_read(const char* path, bool deleted_type);

// A host file written whole or not at all. The bytes go to a new temporary file in the
// target's directory (host/replace_file.h); only when all of them are written and
// flushed does it replace the target, by rename. Anything that fails removes the
// temporary file and leaves the target as it was. A target that is a symbolic link is
// replaced, never written through.
struct StoreWrite {
    int fd;         // the temporary file, -1 when no write runs
    int dir;        // the directory of target and temporary file (the current one at the start)
    char temporary[24];  // the unique part of the temporary file's name, empty when none
    char target[DRIVE_HOST_NAME_MAX + 1];
    ino_t placeholder;  // the empty target this write created to hold the name, 0 when none
    int error;          // errno of the first failure, 0 while all went well
};
constexpr StoreWrite STORE_WRITE_IDLE = {-1, -1, {}, {}, 0, 0};

// Starts a write of `target` in the current directory. `keep_content` starts the new
// file with the target's present bytes (appending). `placeholder` creates the target
// empty, if it does not exist, so that its name is taken while the write runs.
bool store_write_begin(StoreWrite& w, const char* target, bool keep_content, bool placeholder = false);
// Appends bytes; false (and nothing more is written) once a write failed.
bool store_write_bytes(StoreWrite& w, const uint8_t* data, size_t length);
// Gives the new file `mode` and puts it in place of the target; false on any failure,
// after which nothing of the write is left.
bool store_write_commit(StoreWrite& w, mode_t mode);
// Drops the write: the temporary file and a placeholder still empty are removed.
void store_write_abandon(StoreWrite& w);

// Copies the source (from byte `source_offset` on) into the destination, which takes
// the source's mode, or `mode` when it is 0 or more; the destination is replaced as a
// whole (see StoreWrite).
// 0 done, 1 source unusable, 2 destination unusable, not fully written or both flags set;
// `error` receives the errno of a failure.
int store_copy(const char* destination, const char* source, bool append, bool truncate,
               off_t source_offset = 0, int mode = -1, int* error = nullptr);


// 256-byte blocks free on the file system of ".", 0 when that cannot be asked.
int64_t store_free_blocks();
