#include "drive/image_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drive/disk_image.h"
#include "core/traps.h"
#include "drive/listing.h"
#include "host/replace_file.h"

bool DriveOnImage = false;

namespace {

DiskImage Disk;
std::string DiskPath;     // absolute: the working directory changes after the start
ImageDirectory DiskDir;   // entry i is the drive table's entry i

// What a channel of the image holds: the data of a file being read (with the status
// that ends it early), or the data collected for a file being written.
struct ImageChannel {
    std::vector<uint8_t> data;
    ImageStatus end;
    uint8_t name[IMAGE_NAME_LENGTH];
    int name_length;
    uint8_t type;
    bool replace;
    bool dropped;  // the disk ran out of room or the program ends: nothing is written
};
ImageChannel Channels[DRIVE_CHANNELS];

constexpr int WRITE_ERROR = 25;
constexpr int WRITE_PROTECT_ON = 26;
constexpr int DISK_ID_MISMATCH = 29;
constexpr int SYNTAX_ERROR = 34;
constexpr int FILE_NOT_FOUND = 62;
constexpr int FILE_EXISTS = 63;
constexpr int FILE_TYPE_MISMATCH = 64;
constexpr int WRITE_FILE_OPEN = 60;
constexpr int DISK_FULL = 72;
constexpr int DRIVE_NOT_READY = 74;

bool refuse(int code, int track = 0, int sector = 0)
{
    drive_set_status(code, track, sector);
    return false;
}

int finish(int code, int track = 0, int sector = 0)
{
    drive_set_status(code, track, sector);
    return code;
}

uint8_t letter_of(uint8_t type_byte)
{
    static const char Letters[] = "DSPUL";
    int type = type_byte & 0x0F;
    return type < 5 ? uint8_t(Letters[type]) : uint8_t('?');
}

uint8_t type_code(uint8_t letter)
{
    const char* at = strchr("DSPUL", letter);
    return at ? uint8_t(at - "DSPUL") : uint8_t(IMAGE_PRG);
}

// A name in host spelling as the image stores it: the machine's characters, at most 16.
int image_name(const char* host, uint8_t out[IMAGE_NAME_LENGTH])
{
    int n = 0;
    for (; host[n] && n < IMAGE_NAME_LENGTH; n++) out[n] = store_host_to_drive(uint8_t(host[n]));
    return n;
}

// The image file can be replaced: it is writable, and so is its directory, where the
// temporary copy goes.
// A file without write permission bits is write-protected also for root, as a disk
// with its notch covered is for every program.
bool writable()
{
    std::string directory = DiskPath.substr(0, DiskPath.rfind('/') + 1);
    struct stat st;
    return stat(DiskPath.c_str(), &st) == 0 && (st.st_mode & 0222) && access(DiskPath.c_str(), W_OK) == 0 &&
           access(directory.c_str(), W_OK | X_OK) == 0;
}

// A file of the image is open on a channel other than `except`: its data or the
// listing comes from the disk as the drive has it.
bool files_open(int except)
{
    for (int i = 0; i < DRIVE_CHANNELS; i++) {
        int marker = DriveChannels[i].descriptor;
        if (i != except && (marker == CHANNEL_IMAGE || marker == CHANNEL_LISTING)) return true;
    }
    return false;
}

// Before a change: the image file still holds the disk as the drive read or last wrote
// it, or another program has changed it and, with no file of the image open but the
// channel `closing`, the drive takes the new contents and the change goes to them. The
// contents are compared, not the file's times, which the host keeps only to a few
// milliseconds. False with the status set when the change may not be made: the file
// changed while files are open (29), or it is no longer a readable image (74); the
// file is left as it is then.
bool image_file_current(int closing)
{
    DiskImage now;
    std::string message;
    if (!image_load(now, DiskPath.c_str(), message)) return refuse(DRIVE_NOT_READY);
    if (now.bytes == Disk.bytes) return true;
    if (files_open(closing)) return refuse(DISK_ID_MISMATCH);
    Disk = std::move(now);
    image_drive_scan();
    return true;
}

// Writes `Disk` to the image file; when that fails the change is undone and the
// status says why (a read-only or full file system as on the host directory).
int save_or_undo(const DiskImage& before)
{
    if (image_save(Disk, DiskPath.c_str())) return 0;
    int code = drive_host_error(errno, WRITE_ERROR);
    Disk = before;
    return code;
}

// A change made to `Disk`: written to the file, or undone when that fails.
int commit(const DiskImage& before, int code, int track = 0)
{
    if (int failed = save_or_undo(before)) {
        code = failed;
        track = 0;
    }
    image_drive_scan();
    return finish(code, track);
}

// The table entry whose name is exactly `name`. The 1541 compares names byte for
// byte: GAME and its shifted spelling are two files, and a name meant for one never
// replaces or renames the other.
int find_exact(const char* name)
{
    if (!*name) return -1;
    for (int i = 0; i < Directory.count; i++)
        if (strcmp(Directory.entries[i].name, name) == 0) return i;
    return -1;
}

bool same_name(const ImageChannel& c, const uint8_t* name, int length)
{
    return c.name_length == length && memcmp(c.name, name, size_t(length)) == 0;
}

// The channel other than `except` that is writing a file of this name, or -1.
int channel_writing(const uint8_t* name, int length, int except)
{
    for (int i = 0; i < DRIVE_CHANNELS; i++)
        if (i != except && DriveChannels[i].descriptor == CHANNEL_IMAGE && (DriveChannels[i].flags & CHANNEL_WRITE) &&
            same_name(Channels[i], name, length))
            return i;
    return -1;
}

void to_host(char* out, const char* text, size_t max)
{
    store_name_to_host(out, reinterpret_cast<const uint8_t*>(text), strlen(text), max);
}

bool has_any(const char* text, const char* characters) { return strpbrk(text, characters) != nullptr; }

int command_scratch(const char* argument)
{
    char host[DRIVE_NAME_BYTES + 1];
    to_host(host, argument, DRIVE_NAME_BYTES);
    struct Pattern {
        char text[DRIVE_NAME_MAX + 1];
        uint8_t type;
    };
    std::vector<Pattern> patterns;
    for (char* p = host;;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        Pattern pattern{};
        if (char* equals = strchr(p, '=')) {
            *equals = 0;
            int letter = uint8_t(equals[1]) & ~0x20;
            if (!store_is_type_letter(letter)) return finish(SYNTAX_ERROR);
            pattern.type = uint8_t(letter);
        }
        store_copy_text(pattern.text, p, DRIVE_NAME_MAX);
        patterns.push_back(pattern);
        if (!comma) break;
        p = comma + 1;
    }
    std::vector<bool> chosen(size_t(Directory.count), false);
    int scratched = 0;
    for (const Pattern& pattern : patterns) {
        for (int i = 0; i < Directory.count; i++) {
            const DriveDirEntry& e = Directory.entries[i];
            if (chosen[size_t(i)] || !store_match(e.name, pattern.text)) continue;
            if (pattern.type && e.type != pattern.type) continue;
            // A locked file stays, as on the drive.
            if (e.flags & DRIVE_FLAG_LOCKED) continue;
            chosen[size_t(i)] = true;
            scratched++;
        }
    }
    // Nothing to scratch changes nothing, on a protected disk too.
    if (!scratched) return finish(1, 0);
    if (!writable()) return finish(WRITE_PROTECT_ON);
    DiskImage before = Disk;
    for (size_t i = 0; i < chosen.size(); i++)
        if (chosen[i]) image_scratch(Disk, DiskDir.entries[i]);
    return commit(before, 1, scratched);
}

// "new=old": the two names in host spelling; false with the status set.
bool split_names(const char* argument, char* new_name, const char** old_text)
{
    const char* equals = strchr(argument, '=');
    if (!equals) return finish(30), false;
    char new_text[DRIVE_NAME_BYTES + 1];
    store_copy_text(new_text, argument, size_t(equals - argument));
    to_host(new_name, new_text, DRIVE_NAME_MAX + 1);
    *old_text = equals + 1;
    return true;
}

int command_rename(const char* argument)
{
    char new_name[DRIVE_NAME_MAX + 2];
    const char* old_text;
    if (!split_names(argument, new_name, &old_text)) return Status.code;
    if (const char* colon = strchr(old_text, ':')) old_text = colon + 1;
    if (!*old_text) return finish(FILE_NOT_FOUND);
    new_name[DRIVE_NAME_MAX] = 0;
    char old_name[DRIVE_NAME_MAX + 1];
    to_host(old_name, old_text, DRIVE_NAME_MAX);
    if (!*new_name || has_any(new_name, "*?,") || has_any(old_name, "*?,")) return finish(30);
    if (find_exact(new_name) >= 0) return finish(FILE_EXISTS);
    int old_entry = find_exact(old_name);
    if (old_entry < 0) return finish(FILE_NOT_FOUND);
    if (!writable()) return finish(WRITE_PROTECT_ON);
    DiskImage before = Disk;
    uint8_t name[IMAGE_NAME_LENGTH];
    image_rename(Disk, DiskDir.entries[size_t(old_entry)], name, image_name(new_name, name));
    return commit(before, 0);
}

// C:new=old1,old2,...: the sources one after the other in a new file of the first
// source's type.
int command_copy(const char* argument)
{
    char new_name[DRIVE_NAME_MAX + 2];
    const char* old_text;
    if (!split_names(argument, new_name, &old_text)) return Status.code;
    if (!*old_text) return finish(FILE_NOT_FOUND);
    if (has_any(new_name, "*?,")) return finish(30);
    bool replace = new_name[0] == '@';
    const char* destination = replace ? new_name + 1 : new_name;
    char cut[DRIVE_NAME_MAX + 1];
    store_copy_text(cut, destination, DRIVE_NAME_MAX);
    if (!*cut) return finish(30);
    int existing = find_exact(cut);
    if (existing >= 0 && !replace) return finish(FILE_EXISTS);
    if (existing >= 0 && (DiskDir.entries[size_t(existing)].type_byte & IMAGE_LOCKED)) return finish(WRITE_PROTECT_ON);

    std::vector<uint8_t> data, part;
    uint8_t type = 0;
    char sources[DRIVE_NAME_BYTES + 1];
    store_copy_text(sources, old_text, DRIVE_NAME_BYTES);
    for (char* p = sources;;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        if (char* colon = strchr(p, ':')) p = colon + 1;
        char old_name[DRIVE_NAME_MAX + 1];
        to_host(old_name, p, DRIVE_NAME_MAX);
        if (!*old_name) return finish(FILE_NOT_FOUND);
        if (has_any(old_name, "*?")) return finish(30);
        int source = find_exact(old_name);
        if (source < 0) return finish(FILE_NOT_FOUND);
        const ImageEntry& e = DiskDir.entries[size_t(source)];
        if ((e.type_byte & 0x0F) == IMAGE_REL) return finish(FILE_TYPE_MISMATCH);
        if (!(e.type_byte & IMAGE_CLOSED)) return finish(WRITE_FILE_OPEN);
        ImageStatus s = image_read_chain(Disk, e.first_track, e.first_sector, part);
        if (s.code) return finish(s.code, s.track, s.sector);
        if (!type) type = e.type_byte & 0x0F;
        data.insert(data.end(), part.begin(), part.end());
        if (!comma) break;
        p = comma + 1;
    }
    if (!writable()) return finish(WRITE_PROTECT_ON);
    DiskImage before = Disk;
    uint8_t name[IMAGE_NAME_LENGTH];
    int length = image_name(cut, name);
    ImageStatus s =
        image_write_file(Disk, name, length, type, data, existing >= 0 ? &DiskDir.entries[size_t(existing)] : nullptr);
    if (s.code) return finish(s.code, s.track, s.sector);
    return commit(before, 0);
}

// N:name,id formats; N:name clears the map and the directory and keeps the ID.
int command_new(const char* text)
{
    const char* colon = strchr(text, ':');
    if (!colon) return finish(SYNTAX_ERROR);
    const char* name_text = colon + 1;
    const char* comma = strchr(name_text, ',');
    int name_length = int(comma ? comma - name_text : strlen(name_text));
    if (name_length == 0) return finish(SYNTAX_ERROR);
    if (name_length > IMAGE_NAME_LENGTH) name_length = IMAGE_NAME_LENGTH;
    uint8_t id[2] = {IMAGE_PAD, IMAGE_PAD};
    if (comma) {
        for (int i = 0; i < 2 && comma[1 + i]; i++) id[i] = uint8_t(comma[1 + i]);
    }
    if (!writable()) return finish(WRITE_PROTECT_ON);
    DiskImage before = Disk;
    image_format(Disk, reinterpret_cast<const uint8_t*>(name_text), name_length, comma ? id : nullptr);
    return commit(before, 0);
}

int command_validate()
{
    if (!writable()) return finish(WRITE_PROTECT_ON);
    DiskImage before = Disk;
    ImageStatus s = image_validate(Disk);
    if (s.code) return finish(s.code, s.track, s.sector);
    return commit(before, 0);
}

// I: the image file is read again, so changes made to it from outside are seen. When
// it can no longer be read the drive keeps the disk it had and says it is not ready.
int command_initialise()
{
    DiskImage fresh;
    std::string message;
    bool loaded = image_load(fresh, DiskPath.c_str(), message);
    if (loaded) Disk = std::move(fresh);
    image_drive_scan();
    return finish(loaded ? 0 : DRIVE_NOT_READY);
}

}  // namespace

bool image_drive_attach(const char* path, std::string& message)
{
    DiskImage loaded;
    if (!image_load(loaded, path, message)) return false;
    char* resolved = realpath(path, nullptr);
    DiskPath = resolved ? resolved : path;
    free(resolved);
    // A save of the image cut off by a killed process left its temporary file beside it.
    replace_remove_stale_beside(DiskPath.c_str());
    Disk = std::move(loaded);
    DriveOnImage = true;
    return true;
}

void image_drive_detach()
{
    DriveOnImage = false;
    Disk = DiskImage{};
    DiskDir = ImageDirectory{};
    for (ImageChannel& c : Channels) c = ImageChannel{};
}

void image_drive_scan()
{
    DiskDir = image_read_directory(Disk);
    Directory.indexed = false;
    Directory.count = 0;
    for (const ImageEntry& e : DiskDir.entries) {
        DriveDirEntry& d = store_next_entry();
        store_name_to_host(d.name, e.name, size_t(e.name_length), DRIVE_NAME_MAX);
        d.host_name[0] = 0;
        d.type = letter_of(e.type_byte);
        d.flags = e.type_byte & IMAGE_LOCKED ? DRIVE_FLAG_LOCKED : 0;
        // The listing shows the blocks the directory gives.
        d.size = int32_t(e.blocks) * IMAGE_BLOCK_DATA;
        Directory.count++;
    }
    store_next_entry();  // the end marker
    Directory.search_index = -1;
}

void image_drive_header(uint8_t name[16], uint8_t id[5])
{
    image_disk_name(Disk, name);
    image_disk_id(Disk, id);
}

int image_drive_free_blocks() { return image_free_blocks(Disk); }

int image_drive_directory_status() { return DiskDir.status.code; }

bool image_drive_open_read(int channel, const DriveParsedName& parsed, bool refuse_replace)
{
    DriveChannel& c = DriveChannels[channel];
    ImageChannel& ic = Channels[channel];
    // A plain name reads the file of exactly that name where there is one.
    int found = has_any(parsed.name, "*?") ? -1 : find_exact(parsed.name);
    if (found < 0) {
        if (!store_find_for_channel(channel, parsed.name)) return refuse(FILE_NOT_FOUND);
        found = Directory.search_index;
    }
    const DriveDirEntry& d = Directory.entries[found];
    const ImageEntry& e = DiskDir.entries[size_t(found)];
    if (d.type != uint8_t(parsed.type)) return refuse(FILE_TYPE_MISMATCH);
    if (refuse_replace && parsed.replace) return refuse(33);
    if (!(e.type_byte & IMAGE_CLOSED)) return refuse(WRITE_FILE_OPEN);
    ic.end = image_read_chain(Disk, e.first_track, e.first_sector, ic.data);
    // A file whose first block cannot be read does not open.
    if (ic.end.code && ic.data.empty()) return refuse(ic.end.code, ic.end.track, ic.end.sector);
    c.descriptor = CHANNEL_IMAGE;
    c.flags = CHANNEL_READ;
    c.size = int64_t(ic.data.size());
    c.file_position = 0;
    c.position = 0;
    image_drive_refill(c, channel);
    drive_set_status(0);
    return true;
}

bool image_drive_open_write(int channel, const DriveParsedName& parsed)
{
    DriveChannel& c = DriveChannels[channel];
    ImageChannel& ic = Channels[channel];
    bool append = parsed.mode == 'A';
    if (parsed.replace && append) return refuse(33);
    if (!parsed.name[0]) return refuse(SYNTAX_ERROR);
    if (!image_file_current(channel)) return false;
    int existing = -1;
    if (strpbrk(parsed.name, "*?")) {
        if (!store_find_for_channel(channel, parsed.name)) return refuse(FILE_NOT_FOUND);
        existing = Directory.search_index;
    } else {
        existing = find_exact(parsed.name);
    }
    if (existing >= 0 && !parsed.replace && !append) return refuse(FILE_EXISTS);
    if (existing < 0 && strpbrk(parsed.name, "*?")) return refuse(FILE_NOT_FOUND);
    // A file another channel is still writing stands in the drive's directory
    // already: it exists, and it is open.
    uint8_t name[IMAGE_NAME_LENGTH] = {};
    int name_length = existing >= 0 ? DiskDir.entries[size_t(existing)].name_length : image_name(parsed.name, name);
    if (existing >= 0) memcpy(name, DiskDir.entries[size_t(existing)].name, IMAGE_NAME_LENGTH);
    if (channel_writing(name, name_length, channel) >= 0)
        return refuse(parsed.replace || append ? WRITE_FILE_OPEN : FILE_EXISTS);
    if (!writable()) return refuse(WRITE_PROTECT_ON);
    ic = ImageChannel{};
    if (existing >= 0) {
        const ImageEntry& e = DiskDir.entries[size_t(existing)];
        if (e.type_byte & IMAGE_LOCKED) return refuse(WRITE_PROTECT_ON);
        if (append) {
            if (letter_of(e.type_byte) != uint8_t(parsed.type)) return refuse(FILE_TYPE_MISMATCH);
            ImageStatus s = image_read_chain(Disk, e.first_track, e.first_sector, ic.data);
            if (s.code) return refuse(s.code, s.track, s.sector);
        }
        ic.replace = true;
    }
    memcpy(ic.name, name, IMAGE_NAME_LENGTH);
    ic.name_length = name_length;
    // Room for the first block, as the drive allocates it when the file opens.
    if (image_room(Disk, existing < 0) < 1) return refuse(DISK_FULL);
    ic.type = type_code(uint8_t(parsed.type));
    c.descriptor = CHANNEL_IMAGE;
    c.flags = CHANNEL_WRITE | (parsed.replace ? CHANNEL_REPLACE : 0);
    c.size = c.file_position = c.position = 0;
    c.buffer_index = 0;
    drive_set_status(0);
    return true;
}

void image_drive_refill(DriveChannel& c, int channel)
{
    const std::vector<uint8_t>& data = Channels[channel].data;
    int64_t want = c.size - c.file_position;
    if (want > DRIVE_BUFFER_SIZE) want = DRIVE_BUFFER_SIZE;
    if (want > 0) memcpy(c.buffer, data.data() + c.file_position, size_t(want));
    c.file_position += want;
    c.buffer_index = 0;
}

void image_drive_end_of_data(int channel)
{
    ImageStatus& end = Channels[channel].end;
    if (DriveChannels[channel].descriptor == CHANNEL_LISTING) {
        if (DiskDir.status.code) drive_set_status(DiskDir.status.code, DiskDir.status.track, DiskDir.status.sector);
        return;
    }
    if (end.code) drive_read_failed(end.code, end.track, end.sector);
    end = ImageStatus{};
}

void image_drive_take_buffer(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    ImageChannel& ic = Channels[channel];
    if (!ic.dropped) {
        ic.data.insert(ic.data.end(), c.buffer, c.buffer + c.buffer_index);
        // More blocks than the disk has left: the write fails here, as on the drive,
        // and the file is not written at all.
        size_t blocks = (ic.data.size() + IMAGE_BLOCK_DATA - 1) / IMAGE_BLOCK_DATA;
        if (blocks > size_t(image_room(Disk, !ic.replace))) {
            ic.dropped = true;
            ic.data.clear();
            drive_set_status(DISK_FULL);
            kernel_status_or(0x03);
        }
    }
    c.file_position += c.buffer_index;
    c.buffer_index = 0;
}

void image_drive_drop(int channel)
{
    Channels[channel].dropped = true;
    Channels[channel].data.clear();
}

void image_drive_close(int channel)
{
    DriveChannel& c = DriveChannels[channel];
    ImageChannel& ic = Channels[channel];
    if (c.flags & CHANNEL_WRITE) image_drive_take_buffer(channel);
    if ((c.flags & CHANNEL_WRITE) && !ic.dropped && !image_file_current(channel)) {
        kernel_status_or(0x03);
    } else if ((c.flags & CHANNEL_WRITE) && !ic.dropped) {
        // The file's entry is looked up again: other channels may have changed the
        // directory since this one opened.
        image_drive_scan();
        int existing = -1;
        for (size_t i = 0; i < DiskDir.entries.size(); i++) {
            const ImageEntry& e = DiskDir.entries[i];
            if (e.name_length == ic.name_length && memcmp(e.name, ic.name, size_t(e.name_length)) == 0) {
                existing = int(i);
                break;
            }
        }
        ImageStatus s{};
        if (existing >= 0 && !ic.replace)
            s.code = FILE_EXISTS;  // renamed or copied to this name meanwhile
        else if (!writable())
            s.code = WRITE_PROTECT_ON;
        DiskImage before = Disk;
        if (!s.code)
            s = image_write_file(Disk, ic.name, ic.name_length, ic.type, ic.data,
                                 existing >= 0 ? &DiskDir.entries[size_t(existing)] : nullptr);
        if (!s.code) s.code = save_or_undo(before);
        // The CLOSE of a file that did not reach the disk fails, so a SAVE says so.
        if (s.code) {
            drive_set_status(s.code, s.track, s.sector);
            kernel_status_or(0x03);
        }
    }
    ic = ImageChannel{};
    image_drive_scan();
}

int image_drive_command(const char* text, int length)
{
    if (length <= 0) return -1;
    char letter = text[0];
    if (letter == 'I') return command_initialise();
    if (!letter || !strchr("VNSRC", letter)) return -1;
    if (!image_file_current(-1)) return Status.code;
    if (letter == 'V') return command_validate();
    if (letter == 'N') return command_new(text);
    const char* colon = strchr(text, ':');
    if (!colon) return finish(SYNTAX_ERROR);
    const char* argument = colon + 1;
    if (!*argument) return finish(30);
    if (letter == 'S') return command_scratch(argument);
    if (letter == 'R') return command_rename(argument);
    return command_copy(argument);
}
