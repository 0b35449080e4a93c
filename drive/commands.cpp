// The drive's command channel: file management, directory change, device number and
// the user commands. Every command ends by setting the drive status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drive/drive.h"
#include "drive/image_drive.h"
#include "drive/printer.h"

namespace {

// Holds at most DRIVE_NAME_BYTES bytes of the command, plus the terminating NUL.
struct Command {
    char text[DRIVE_NAME_BYTES + 1];  // NUL-terminated at its length
    int length;
};

// Sets the drive status with `track` as its second number and 0 as its third. It returns the code,
// so handlers can end with `return finish(...)`.
int finish(int code, int track = 0)
{
    drive_set_status(code, track, 0);
    return code;
}

int not_implemented(const Command& command, int code)
{
    // Printable bytes are shown as they are and others in hex. For example, a carriage return
    // prints as \0d.
    fputs("1541: not implemented '", stdout);
    for (int i = 0; i < command.length; i++) {
        uint8_t c = uint8_t(command.text[i]);
        if (c >= 0x20 && c <= 0x7E)
            printf("%c", c);
        else
            printf("\\%02x", c);
    }
    fputs("'\n", stdout);
    fflush(stdout);
    return finish(code);
}

// Text after the command's ':' in host spelling, cut to `max` characters.
void to_host(char* out, const char* text, size_t max)
{
    // Uses strlen, so the text ends at its first NUL.
    store_name_to_host(out, reinterpret_cast<const uint8_t*>(text), strlen(text), max);
}

bool has_any(const char* text, const char* characters) { return strpbrk(text, characters) != nullptr; }

// The entry whose name is exactly `name` (in the drive's case-blind comparison).
DriveDirEntry* find_entry(const char* name)
{
    // An empty name matches no entry, and the first matching entry wins.
    if (!*name) return nullptr;
    for (int i = 0; i < Directory.count; i++)
        if (store_match(Directory.entries[i].name, name)) return &Directory.entries[i];
    return nullptr;
}

bool host_path_exists(const char* path)
{
    struct stat st;
    // lstat also counts a symlink whose target is missing as an existing name.
    return lstat(path, &st) == 0;
}

// A 26-byte-header file keeps its drive name in the header: rename rewrites it there,
// in a new copy of the file that replaces the old one (errno tells why it failed).
bool rewrite_header_name(const char* host_path, const char* new_name)
{
    // The name field is zero-filled past the converted name and written at file offset 8.
    uint8_t field[DRIVE_NAME_MAX + 1] = {};
    for (int i = 0; i < DRIVE_NAME_MAX && new_name[i]; i++) field[i] = store_host_to_drive(uint8_t(new_name[i]));
    struct stat st;
    // The old permission bits are read first, so the commit gives the new copy the same ones.
    if (stat(host_path, &st) != 0) return false;
    StoreWrite w;
    if (!store_write_begin(w, host_path, true)) return false;
    if (pwrite(w.fd, field, sizeof field, 8) != ssize_t(sizeof field)) {
        // errno is saved across the abandon, so the caller sees the write's error.
        int error = errno;
        store_write_abandon(w);
        errno = error;
        return false;
    }
    return store_write_commit(w, st.st_mode & 07777);
}

int command_directory(const char* argument)
{
    char path[DRIVE_NAME_BYTES + 1];
    to_host(path, argument, DRIVE_NAME_BYTES);
    // Subdirectories of the disk only: a path that would leave it is not found there.
    if (!store_change_directory(path)) return finish(62);
    store_scan();
    return finish(0);
}

int command_scratch(const char* argument)
{
    struct Pattern {
        char text[DRIVE_NAME_MAX + 1];
        uint8_t type;
    };
    // One pattern per comma-separated part, and parts past DRIVE_NAME_BYTES are ignored. For
    // example, "A*,B=P" gives "A*" of any type and "B" of type P only.
    Pattern patterns[DRIVE_NAME_BYTES];
    int count = 0;
    char host[DRIVE_NAME_BYTES + 1];
    to_host(host, argument, DRIVE_NAME_BYTES);

    // Every pattern is checked before anything is scratched.
    for (char* p = host; count < DRIVE_NAME_BYTES;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        Pattern& pattern = patterns[count++];
        pattern.type = 0;
        if (char* equals = strchr(p, '=')) {
            *equals = 0;
            // The type letter in either case: bit 5 cleared.
            int letter = uint8_t(equals[1]) & ~0x20;
            // A bad type letter stops the command with 34 before any file is removed.
            if (!store_is_type_letter(letter)) return finish(34);
            pattern.type = uint8_t(letter);
        }
        store_copy_text(pattern.text, p, DRIVE_NAME_MAX);
        if (!comma) break;
        p = comma + 1;
    }

    // Only files really removed count; a removal the host refuses gives its status.
    // Directories are no files of the drive and stay.
    int scratched = 0, failure = 0;
    for (int k = 0; k < count; k++) {
        for (int i = 0; i < Directory.count; i++) {
            DriveDirEntry& e = Directory.entries[i];
            if (e.type == DRIVE_TYPE_SCRATCHED || e.type == DRIVE_TYPE_DIR) continue;
            if (!store_match(e.name, patterns[k].text)) continue;
            if (patterns[k].type && e.type != patterns[k].type) continue;
            if (unlink(store_host_path(e)) != 0) {
                // A file that is already gone is skipped silently. Only the first other host error
                // is kept as the result.
                if (errno != ENOENT && !failure) failure = drive_host_error(errno, 28);
                continue;
            }
            // The scratched mark makes later patterns skip this entry in the test above.
            e.type = DRIVE_TYPE_SCRATCHED;  // counted once, whatever patterns match it again
            scratched++;
        }
    }
    // An index is rewritten only when the directory has one and something was removed.
    if (Directory.indexed && scratched && !store_write_index() && !failure) failure = drive_host_error(errno, 28);
    store_scan();
    // A failure wins over the count. Otherwise two removed files give finish(1, 2), that is status
    // 1 with 2 in the track field.
    if (failure) return finish(failure);
    return finish(1, scratched);
}

int command_rename(const char* argument)
{
    // The argument is new=old, and a drive prefix before a colon in the old name is dropped. For
    // example, "NEW=0:OLD" renames OLD to NEW.
    const char* equals = strchr(argument, '=');
    if (!equals) return finish(30);
    char new_text[DRIVE_NAME_BYTES + 1];
    store_copy_text(new_text, argument, size_t(equals - argument));
    const char* old_text = equals + 1;
    if (const char* colon = strchr(old_text, ':')) old_text = colon + 1;
    if (!*old_text) return finish(62);

    char new_name[DRIVE_NAME_MAX + 1], old_name[DRIVE_NAME_MAX + 1];
    to_host(new_name, new_text, DRIVE_NAME_MAX);
    to_host(old_name, old_text, DRIVE_NAME_MAX);
    // A '/' would make the new name a path out of the disk directory.
    if (!*new_name || has_any(new_name, "*?,/") || has_any(old_name, "*?,")) return finish(30);
    // Without an index, a host file of the new name blocks the rename with 63, even when the
    // directory does not list it.
    if (find_entry(new_name) || (!Directory.indexed && host_path_exists(new_name))) return finish(63);
    DriveDirEntry* old_entry = find_entry(old_name);
    if (!old_entry) return finish(62);

    bool done;
    // Indexed directories rename inside the index, header files inside their header, and other
    // files on the host.
    if (Directory.indexed) {
        memcpy(old_entry->name, new_name, sizeof old_entry->name);
        done = store_write_index();
    } else if (old_entry->flags & DRIVE_FLAG_HEADER) {
        done = rewrite_header_name(old_entry->host_name, new_name);
    } else {
        done = rename(store_host_path(*old_entry), new_name) == 0;
    }
    // errno is taken before store_scan can change it.
    int error = errno;
    store_scan();
    // A source that vanished gives 62. Other host errors are mapped, with 28 as their fallback.
    if (!done) return finish(error == ENOENT ? 62 : drive_host_error(error, 28));
    return finish(0);
}

int command_copy(const char* argument)
{
    const char* equals = strchr(argument, '=');
    if (!equals) return finish(30);
    const char* old_text = equals + 1;
    if (!*old_text) return finish(62);

    char new_text[DRIVE_NAME_BYTES + 1];
    store_copy_text(new_text, argument, size_t(equals - argument));
    char new_name[DRIVE_NAME_MAX + 2];
    to_host(new_name, new_text, DRIVE_NAME_MAX);
    if (has_any(new_name, "*?,/")) return finish(30);
    // A source list with commas is refused with 31.
    if (strchr(old_text, ',')) return finish(31);
    if (const char* colon = strchr(old_text, ':')) old_text = colon + 1;
    if (!*old_text) return finish(62);
    char old_name[DRIVE_NAME_MAX + 1];
    to_host(old_name, old_text, DRIVE_NAME_MAX);
    if (has_any(old_name, "*?")) return finish(30);

    // A leading '@' allows the copy to replace an existing destination.
    bool replace = new_name[0] == '@';
    const char* destination_name = replace ? new_name + 1 : new_name;
    if (!*destination_name) return finish(30);
    DriveDirEntry* existing = find_entry(destination_name);
    if (!replace && (existing || (!Directory.indexed && host_path_exists(destination_name)))) return finish(63);
    DriveDirEntry* old_entry = find_entry(old_name);
    if (!old_entry) return finish(62);

    char source[DRIVE_HOST_NAME_MAX + 1];
    store_copy_text(source, store_host_path(*old_entry), DRIVE_HOST_NAME_MAX);
    uint8_t type = old_entry->type;
    bool header = old_entry->flags & DRIVE_FLAG_HEADER;
    // A header file's data starts after its DRIVE_HEADER_SIZE-byte header, so the copy skips that
    // many bytes.
    off_t offset = header ? DRIVE_HEADER_SIZE : 0;

    int result, error = 0;
    if (!Directory.indexed) {
        // The data of a header file keeps its type through the permission bits.
        int mode = header ? store_type_mode(type) : -1;
        result = store_copy(destination_name, source, false, replace, offset, mode, &error);
    } else {
        char destination[DRIVE_HOST_NAME_MAX + 1];
        // Replacing an indexed entry writes over that entry's own host file. Otherwise a new
        // pending entry is added, and when none can be added the result is 72.
        if (replace && existing) {
            store_copy_text(destination, store_host_path(*existing), DRIVE_HOST_NAME_MAX);
        } else {
            const char* host = store_add_pending(destination_name, type);
            if (!host) return finish(72);
            store_copy_text(destination, host, DRIVE_HOST_NAME_MAX);
        }
        result = store_copy(destination, source, false, replace, offset, -1, &error);
    }
    // store_copy result 1 means the source was not found (62), and 2 a host error with 25 as
    // fallback.
    if (result == 1) return finish(62);
    if (result == 2) return finish(drive_host_error(error, 25));
    bool written = !Directory.indexed || store_write_index();
    error = errno;
    store_scan();
    return finish(written ? 0 : drive_host_error(error, 28));
}

int command_user(const Command& command)
{
    const uint8_t* t = reinterpret_cast<const uint8_t*>(command.text);
    // The second byte selects the user command. A bare "U" reads the terminating NUL there and
    // gets 31.
    switch (t[1]) {
    case 'J':
    case ':':
        drive_reset();
        // UJ and U: reset the drive and return whatever status the reset left.
        return Status.code;
    case '9':
    case 'I':
        return finish(0);
    case '1':
    case '2':
    case 'A':
    case 'B':
        return not_implemented(command, 65);
    case '0':
        // U0> takes exactly four bytes, the last being the binary device number. For example,
        // "U0>" followed by byte 9 makes the drive device 9.
        if (t[2] == '>' && command.length == 4 && t[3] <= 30) {
            DriveDevice = t[3];
            return finish(0);
        }
        return finish(31);
    case 'P':
        // Ends an open spool job only when the printer has no secondary address (-1).
        if (Printer.spool_open && PrinterSecondary == -1) printer_end_job();
        return finish(0);
    default:
        return finish(31);
    }
}

}  // namespace

int drive_execute_command(const uint8_t* bytes, int length)
{
    Command command;
    // The length is clamped to 0..DRIVE_NAME_BYTES, so longer commands are cut off.
    if (length < 0) length = 0;
    if (length > DRIVE_NAME_BYTES) length = DRIVE_NAME_BYTES;
    memcpy(command.text, bytes, size_t(length));
    command.text[length] = 0;
    command.length = length;
    if (!length) return finish(31);
    // On an image, the image drive handles the command first. A negative result passes it on to
    // the host-directory handling below.
    if (DriveOnImage) {
        int code = image_drive_command(command.text, length);
        if (code >= 0) return code;
    }

    char letter = command.text[0];
    switch (letter) {
    case 'U':
        return command_user(command);
    case 'I':
    // These commands succeed without doing anything.
    case 'N':
    case 'V':
        return finish(0);
    case 'P':
        return finish(50);
    case 'B':
        return not_implemented(command, 65);
    case 'G':
        // A 1541 disk has no directories to change to: on an image G is unknown.
        if (DriveOnImage) return not_implemented(command, 31);
        [[fallthrough]];
    case 'S':
    case 'R':
    case 'C': {
        const char* colon = strchr(command.text, ':');
        // A missing colon gives 34, and an empty argument after it gives 30.
        if (!colon) return finish(34);
        const char* argument = colon + 1;
        if (!*argument) return finish(30);
        if (letter == 'G') return command_directory(argument);
        if (letter == 'S') return command_scratch(argument);
        if (letter == 'R') return command_rename(argument);
        return command_copy(argument);
    }
    default:
        return not_implemented(command, 31);
    }
}
