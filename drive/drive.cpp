// Channels, status and reset of the 1541 drive.
#include "drive/drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chips/vic/frame_output.h"
#include "core/frontend.h"
#include "core/traps.h"
#include "drive/bus.h"
#include "drive/image_drive.h"
#include "drive/listing.h"

namespace {

constexpr DriveChannel closed_channel()
{
    DriveChannel c{};
    c.descriptor = CHANNEL_CLOSED;
    c.output = STORE_WRITE_IDLE;
    return c;
}

const char* status_message(int code)
{
    switch (code) {
    case 0: return "OK";
    case 1: return "FILES SCRATCHED";
    case 20: case 21: case 22: case 23: case 24: case 27: return "READ ERROR";
    case 25: case 28: return "WRITE ERROR";
    case 26: return "WRITE PROTECT ON";
    case 29: return "DISK ID MISMATCH";
    case 30: case 31: case 32: case 33: case 34: return "SYNTAX ERROR";
    case 39: case 62: return "FILE NOT FOUND";
    case 50: return "RECORD NOT PRESENT";
    case 51: return "OVERFLOW IN RECORD";
    case 52: return "FILE TO LARGE";
    case 60: return "WRITE FILE OPEN";
    case 61: return "FILE NOT OPEN";
    case 63: return "FILE EXISTS";
    case 64: return "FILE TYPE MISMATCH";
    case 65: return "NO BLOCK";
    case 66: return "ILLEGAL TRACK OR SECTOR";
    case 67: return "ILLEGAL SYSTEM T OR S";
    case 70: return "NO CHANNEL";
    case 71: return "DIR ERROR";
    case 72: return "DISK FULL";
    case 73: return DriveIdentification;
    case 74: return "DRIVE NOT READY";
    case 75: return "FORMAT SPEED ERROR";
    default: return "";
    }
}

// A request the drive turns down: the status says why.
bool refuse(int code)
{
    drive_set_status(code);
    return false;
}

bool is_mode_letter(int c) { return c && strchr("AMRW", c) != nullptr; }

// A host file that cannot be read is as a block whose data cannot be read.
constexpr int HOST_READ_ERROR = 23;

// Reads up to `length` bytes; fewer only at the real end of the file or on an error.
int64_t read_fully(int fd, uint8_t* data, int64_t length)
{
    int64_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, data + done, size_t(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// The index line of a new file whose write failed goes at once, while the drive still
// serves that directory: no line is left to name a file that does not exist.
void forget_new_entry(DriveChannel& c)
{
    if (!c.output_new_entry) return;
    c.output_new_entry = false;
    struct stat st;
    if (stat(".", &st) != 0 || st.st_dev != c.output_dir_device || st.st_ino != c.output_dir_inode) return;
    store_scan();
    if (Directory.indexed) store_write_index();
    store_scan();
}

// A host write that failed: the file did not reach the disk, and the old one stays.
void write_failed(DriveChannel& c)
{
    int code = drive_host_error(c.output.error, 28);
    forget_new_entry(c);
    drive_set_status(code);
    kernel_status_or(0x03);
}

// Moves the collected bytes of a write channel to its host file. After a failure the
// bytes go nowhere, and each further buffer says so again.
void flush_buffer(DriveChannel& c)
{
    if (c.descriptor == CHANNEL_IMAGE) return image_drive_take_buffer(int(&c - DriveChannels));
    if (!(c.flags & CHANNEL_WRITE) || !c.buffer_index) return;
    if (store_write_bytes(c.output, c.buffer, size_t(c.buffer_index)))
        c.file_position += c.buffer_index;
    else if (c.output.error)
        write_failed(c);
    c.buffer_index = 0;
}

// The end of a write channel: the file is written and put in place, or on a failure
// the old one stays.
void finish_write(DriveChannel& c)
{
    if (c.output.fd < 0) return;
    flush_buffer(c);
    if (c.output.fd >= 0 && !store_write_commit(c.output, c.output_mode)) write_failed(c);
}

// The host file of a channel is let go: a write is finished, a read file closed.
void close_host_file(DriveChannel& c)
{
    if (c.descriptor == CHANNEL_IMAGE) return image_drive_close(int(&c - DriveChannels));
    if (c.flags & CHANNEL_WRITE)
        finish_write(c);
    else if (c.descriptor >= 0)
        close(c.descriptor);
    store_write_abandon(c.output);
    c.output = STORE_WRITE_IDLE;
}

// Reads the next buffer of a file channel.
void refill_buffer(DriveChannel& c)
{
    if (c.descriptor == CHANNEL_IMAGE) return image_drive_refill(c, int(&c - DriveChannels));
    int64_t want = c.size - c.file_position;
    if (want > DRIVE_BUFFER_SIZE) want = DRIVE_BUFFER_SIZE;
    errno = 0;
    int64_t got = read_fully(c.descriptor, c.buffer, want);
    if (got < want) {
        // A file that shrank since it was opened ends where its data ends; one the host
        // cannot read ends there too, as a damaged block does, and a LOAD of it fails.
        if (errno) drive_read_failed(HOST_READ_ERROR);
        c.size = c.file_position + got;
    }
    c.file_position += got;
    c.buffer_index = 0;
}

bool open_listing(int channel, const DriveParsedName& parsed)
{
    DriveChannel& c = DriveChannels[channel];
    if (!listing_start(parsed.name, parsed.type_filter, channel)) return refuse(71);
    c.flags = CHANNEL_READ;
    c.position = 0;
    c.file_position = listing_fill(channel);
    c.size = c.file_position;
    c.buffer_index = 0;
    drive_set_status(0);
    return true;
}

bool open_read(int channel, const DriveParsedName& parsed, bool refuse_replace)
{
    if (DriveOnImage) return image_drive_open_read(channel, parsed, refuse_replace);
    DriveChannel& c = DriveChannels[channel];
    if (!store_find_for_channel(channel, parsed.name)) return refuse(62);
    const DriveDirEntry& e = Directory.entries[Directory.search_index];
    if (e.type != uint8_t(parsed.type)) return refuse(64);
    if (refuse_replace && parsed.replace) return refuse(33);
    bool header = e.flags & DRIVE_FLAG_HEADER;
    c.flags = CHANNEL_READ;
    int fd = store_open_read(c.path, !Directory.indexed && !header && e.type == 'D');
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return refuse(62);
    }
    c.descriptor = fd;
    // The data of a header file starts behind its 26 bytes.
    int64_t data_offset = header ? DRIVE_HEADER_SIZE : 0;
    c.size = st.st_size - data_offset;
    if (c.size < 0) c.size = 0;
    if (header) lseek(fd, DRIVE_HEADER_SIZE, SEEK_SET);
    c.file_position = 0;
    c.position = 0;
    drive_set_status(0);
    refill_buffer(c);
    return true;
}

bool has_pattern(const char* name) { return strpbrk(name, "*?") != nullptr; }

// The entry of exactly this name, when there is one.
DriveDirEntry* find_exact(const char* name)
{
    DriveDirEntry* e = store_find_first(name);
    while (e && strcmp(e->name, name) != 0) e = store_find_next();
    return e;
}

bool open_write(int channel, const DriveParsedName& parsed)
{
    if (DriveOnImage) return image_drive_open_write(channel, parsed);
    DriveChannel& c = DriveChannels[channel];
    bool append = parsed.mode == 'A';
    uint8_t type = uint8_t(parsed.type);
    bool new_index_entry = false;
    if (parsed.replace && append) return refuse(33);
    if (has_pattern(parsed.name)) {
        if (!store_find_for_channel(channel, parsed.name)) return refuse(62);
        const DriveDirEntry& e = Directory.entries[Directory.search_index];
        if (e.type != type) return refuse(64);
        if (e.flags & DRIVE_FLAG_HEADER) return refuse(28);
    } else if (!parsed.name[0]) {
        return refuse(34);  // no file name
    } else if (strchr(parsed.name, '/')) {
        // A drive name is one file of the disk directory, never a path out of it.
        return refuse(33);
    } else if (Directory.indexed) {
        // An existing entry of that name is refused, replaced or appended to in its own
        // host file; a new name gets a generated host file.
        if (DriveDirEntry* existing = find_exact(parsed.name)) {
            if (!parsed.replace && !append) return refuse(63);
            store_copy_text(c.path, store_host_path(*existing), DRIVE_HOST_NAME_MAX);
            if (existing->type != type) {
                existing->type = type;
                if (!store_write_index()) return refuse(drive_host_error(errno, 28));
            }
        } else {
            new_index_entry = true;
        }
    } else {
        // The file the listing shows under this name, also when its host name is longer.
        DriveDirEntry* existing = find_exact(parsed.name);
        bool own_file = existing && !(existing->flags & DRIVE_FLAG_HEADER) && existing->type != DRIVE_TYPE_DIR;
        store_copy_text(c.path, own_file ? store_host_path(*existing) : parsed.name, DRIVE_HOST_NAME_MAX);
    }
    c.flags = CHANNEL_WRITE | (parsed.replace ? CHANNEL_REPLACE : 0);
    struct stat st;
    if (!new_index_entry && lstat(c.path, &st) == 0 && !parsed.replace && !append) return refuse(63);
    int mode = Directory.indexed ? int(Directory.create_mode) : store_type_mode(type);
    if (mode < 0) return refuse(28);

    if (new_index_entry) {
        const char* host = store_add_pending(parsed.name, type);
        if (!host) return refuse(72);
        store_copy_text(c.path, host, DRIVE_HOST_NAME_MAX);
        // The new name is taken by an empty file until the write ends, so that the
        // index line written now stays through every rescan.
        if (!store_write_begin(c.output, c.path, false, true)) {
            Directory.pending_count--;
            return refuse(drive_host_error(c.output.error, 28));
        }
        bool written = store_write_index();
        int error = errno;
        store_scan();
        if (!written) {
            store_write_abandon(c.output);
            return refuse(drive_host_error(error, 28));
        }
    } else if (!store_write_begin(c.output, c.path, append)) {
        return refuse(drive_host_error(c.output.error, 28));
    }
    c.descriptor = c.output.fd;
    c.output_mode = mode_t(mode);
    c.output_new_entry = new_index_entry;
    struct stat here;
    if (new_index_entry && stat(".", &here) == 0) {
        c.output_dir_device = here.st_dev;
        c.output_dir_inode = here.st_ino;
    }
    c.size = c.file_position = c.position = 0;
    c.buffer_index = 0;
    drive_set_status(0);
    return true;
}

}  // namespace

DriveChannel DriveChannels[DRIVE_CHANNELS] = {
    closed_channel(), closed_channel(), closed_channel(), closed_channel(),
    closed_channel(), closed_channel(), closed_channel(), closed_channel(),
    closed_channel(), closed_channel(), closed_channel(), closed_channel(),
    closed_channel(), closed_channel(), closed_channel(), closed_channel(),
};
DriveStatus Status;
int DriveDevice = 8;
int PrinterDevice = 4;
const char* const DriveIdentification = "ZUV DOS V1.12 1541";

void drive_channel_reset(DriveChannel& c)
{
    c.descriptor = CHANNEL_CLOSED;
    c.output = STORE_WRITE_IDLE;
    c.output_new_entry = false;
    c.flags = 0;
    c.buffer_index = 0;
    c.position = 0;
    c.size = 0;
    c.file_position = 0;
}

void drive_set_status(int code, int track, int sector)
{
    led_off();
    if (code != 0 && code != 73) led_blink();
    Status.code = code;
    Status.track = track;
    Status.sector = sector;
    snprintf(Status.text, sizeof Status.text, "%02d,%s,%02d,%02d\r", code, status_message(code), track, sector);
    if (code != 0 && code != 73 && Front && Front->reports_drive_errors) {
        printf("1541 Error: %s\n", Status.text);
        fflush(stdout);
    }
}

void drive_read_failed(int code, int track, int sector)
{
    drive_set_status(code, track, sector);
    kernel_status_or(0x10);
}

int drive_host_error(int error, int fallback)
{
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM: return 26;
    case ENOSPC:
    case EDQUOT: return 72;
    default: return fallback;
    }
}

void drive_load_status(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    size_t length = strlen(Status.text);
    memcpy(c.buffer, Status.text, length);
    c.size = int64_t(length);
    c.buffer_index = 0;
    c.position = 0;
}

void drive_reset()
{
    // Open files are finished (their buffered bytes written), not dropped.
    for (DriveChannel& c : DriveChannels) {
        close_host_file(c);
        drive_channel_reset(c);
    }
    Listing.next = 0;
    DriveDevice = 8;
    PrinterDevice = 4;
    bus_reset();
    store_read_umask();
    store_scan();
    drive_set_status(73);
}

void drive_shutdown()
{
    for (DriveChannel& c : DriveChannels) {
        if (c.descriptor == CHANNEL_IMAGE) image_drive_drop(int(&c - DriveChannels));
        if (c.output.fd < 0) continue;
        store_write_abandon(c.output);
        forget_new_entry(c);
    }
}

bool drive_parse_name(const uint8_t* bytes, int length, DriveParsedName& parsed)
{
    parsed = DriveParsedName{};
    char text[DRIVE_NAME_BYTES + 1];
    if (length > DRIVE_NAME_BYTES) length = DRIVE_NAME_BYTES;
    if (length < 0) length = 0;
    memcpy(text, bytes, size_t(length));
    text[length] = 0;
    char* p = text;

    if (*p == '@') {
        parsed.replace = true;
        p++;
    } else if (*p == '$') {
        parsed.listing = true;
        char* after = ++p;
        while (*p >= '0' && *p <= '9') p++;
        if (*p == ':') p = after;  // the digits are a drive number
    } else if (*p == '#') {
        return refuse(70);
    }
    if (char* colon = strchr(p, ':')) {
        *colon = 0;
        if (strtol(p, nullptr, 10) > 9) return refuse(74);
        p = colon + 1;
    }
    if (char* equals = strchr(p, '=')) {
        *equals = 0;
        int filter = equals[1] & 0x7F;
        if (!store_is_type_letter(filter) || equals[2]) return refuse(33);
        parsed.type_filter = char(filter);
    }
    if (char* comma = strchr(p, ',')) {
        *comma = 0;
        const char* rest = comma + 1;
        size_t rest_length = strlen(rest);
        bool form = rest_length == 1 || (rest_length == 3 && rest[1] == ',');
        if (parsed.listing || strlen(p) > 30 || !form) return refuse(33);
        int type = rest[0] & 0x7F;
        if (!store_is_type_letter(type)) return refuse(33);
        parsed.type = char(type);
        if (rest_length == 3) {
            int mode = uint8_t(rest[2]);
            if (type == 'L') {
                if (mode < 1 || mode > 253) return refuse(33);
            } else {
                mode &= 0x7F;
                if (!is_mode_letter(mode)) return refuse(33);
            }
            parsed.mode = mode;
        }
    }
    // A longer name is cut to the 16 characters of a drive name, as every command cuts
    // its names: it reaches only what the listing shows under those 16.
    size_t n = 0;
    for (; *p && n < sizeof parsed.name - 1; p++) {
        parsed.name[n++] = char(store_drive_to_host(uint8_t(*p)));
        if (*p == '*') break;
    }
    parsed.name[n] = 0;
    return true;
}

bool drive_open_channel(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    if (channel == DRIVE_COMMAND_CHANNEL) {
        c.descriptor = CHANNEL_COMMAND;
        if (c.name_length) drive_execute_command(c.name, c.name_length);
        // Still open after a command that reset the drive.
        c.descriptor = CHANNEL_COMMAND;
        return true;
    }
    // A channel opened again first finishes the file it still holds.
    if (c.descriptor >= 0 || c.descriptor == CHANNEL_IMAGE || c.output.fd >= 0) drive_close_channel(channel);

    DriveParsedName parsed;
    if (!drive_parse_name(c.name, c.name_length, parsed)) return false;
    if (!parsed.type) parsed.type = 'P';
    if (!parsed.mode) parsed.mode = channel == 0 ? 'R' : channel == 1 ? 'W' : 0;
    bool load = channel == 0 && parsed.type == 'P' && parsed.mode == 'R';
    bool listing = load && parsed.listing;
    // A running listing gives way to any other name (a second listing is refused).
    if (c.descriptor == CHANNEL_LISTING && !listing) {
        listing_end(channel);
        c.flags = 0;
    }

    if (load) {
        if (listing) return open_listing(channel, parsed);
        if (parsed.replace) return refuse(33);
        return open_read(channel, parsed, false);
    }
    if (channel == 1 && parsed.type == 'P' && parsed.mode == 'W') return open_write(channel, parsed);
    if (parsed.type == 'L') return refuse(50);
    if (parsed.mode == 'A' || parsed.mode == 'W') return open_write(channel, parsed);
    return open_read(channel, parsed, true);
}

void drive_close_channel(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    close_host_file(c);
    if (c.descriptor == CHANNEL_LISTING) listing_end(channel);
    store_scan();
    drive_channel_reset(c);
}

uint8_t drive_read_byte(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    if (!(c.flags & CHANNEL_OPEN)) {
        if (Status.code == 0) drive_set_status(61);
        kernel_status_or(0x02);
        return 13;
    }
    uint8_t result = 13;
    if (c.position < c.size) {
        result = c.buffer[c.buffer_index++];
        c.position++;
        if (c.buffer_index == DRIVE_BUFFER_SIZE) {
            if (c.descriptor == CHANNEL_LISTING) {
                int n = listing_fill(channel);
                if (n) {
                    c.file_position += n;
                    c.size += n;
                    c.buffer_index = 0;
                }
            } else if ((c.descriptor >= 0 || c.descriptor == CHANNEL_IMAGE) && c.position < c.size) {
                refill_buffer(c);
            }
        }
    } else {
        kernel_status_or(0x02);
    }
    if (c.position == c.size) {
        kernel_status_or(0x40);
        // A file or listing of an image cut short by damage reports why at its end.
        if (DriveOnImage && (c.descriptor == CHANNEL_IMAGE || c.descriptor == CHANNEL_LISTING))
            image_drive_end_of_data(channel);
        if (channel == DRIVE_COMMAND_CHANNEL) {
            // The error channel can be read again: it now says OK.
            drive_set_status(0);
            drive_load_status(channel);
        }
    }
    return result;
}

void drive_write_byte(int channel, uint8_t b)
{
    DriveChannel& c = DriveChannels[channel];
    // A channel that is closed, or open only for reading, takes no data.
    bool command = channel == DRIVE_COMMAND_CHANNEL;
    if (!(c.flags & CHANNEL_OPEN) || (!command && !(c.flags & CHANNEL_WRITE))) {
        if (Status.code == 0) drive_set_status(61);
        kernel_status_or(0x03);
        return;
    }
    if (command) {
        if (b == 13) {
            int length = c.buffer_index;
            c.buffer_index = 0;
            c.position = 0;
            if (length) drive_execute_command(c.buffer, length);
        } else if (c.buffer_index < DRIVE_COMMAND_BYTES) {
            c.buffer[c.buffer_index++] = b;
            c.position++;
        }
        return;
    }
    c.buffer[c.buffer_index++] = b;
    c.position++;
    if (c.buffer_index == DRIVE_BUFFER_SIZE) flush_buffer(c);
}
