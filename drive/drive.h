// The 1541 drive served from a host directory, and the printer on device 4:
// channels, status and drive reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/store.h"

constexpr int DRIVE_CHANNELS = 16;
constexpr int DRIVE_COMMAND_CHANNEL = 15;
constexpr int DRIVE_NAME_BYTES = 64;     // name bytes kept after an open secondary address
constexpr int DRIVE_COMMAND_BYTES = 63;  // command bytes collected on channel 15
constexpr int DRIVE_BUFFER_SIZE = 256;

// Channel descriptor markers (a host descriptor is 0 or more).
constexpr int CHANNEL_CLOSED = -1;
constexpr int CHANNEL_COMMAND = -2;      // command channel opened by OPEN
constexpr int CHANNEL_COMMAND_BUS = -3;  // command channel opened for one bus transaction
constexpr int CHANNEL_LISTING = -4;      // directory listing

// Channel flags.
constexpr int CHANNEL_OPEN = 0x001;
constexpr int CHANNEL_WRITE = 0x100;
constexpr int CHANNEL_READ = 0x200;
constexpr int CHANNEL_REPLACE = 0x400;  // the name began with '@'

struct DriveChannel {
    int descriptor;
    int flags;
    uint8_t name[DRIVE_NAME_BYTES + 1];
    int name_length;
    char path[DRIVE_HOST_NAME_MAX + 1];
    uint8_t buffer[DRIVE_BUFFER_SIZE];
    int buffer_index;       // next byte in the buffer
    int64_t position;       // bytes moved over the bus since the open
    int64_t size;           // bytes readable in all (listing: generated so far)
    int64_t file_position;  // bytes moved between buffer and host file
    // A write channel's file, replaced as a whole when the channel closes; its
    // descriptor is also `descriptor`, but only `output` opens and closes it.
    StoreWrite output;
    mode_t output_mode;  // the mode the written file takes (its type in plain mode)
    // Indexed mode: the write registered a new index line, in the directory of this
    // device and inode; a failed write takes the line out again.
    bool output_new_entry;
    dev_t output_dir_device;
    ino_t output_dir_inode;
};

struct DriveStatus {
    int code;
    int track;
    int sector;
    char text[64];  // "%02d,%s,%02d,%02d\r"
};

extern DriveChannel DriveChannels[DRIVE_CHANNELS];
extern DriveStatus Status;
extern int DriveDevice;    // 8 after a drive reset; moved by 'U0>'
extern int PrinterDevice;  // 4

// The text of status 73.
extern const char* const DriveIdentification;

// Result of drive_parse_name.
struct DriveParsedName {
    bool replace;
    bool listing;
    char name[DRIVE_NAME_MAX + 1];  // host spelling, up to and including a first '*'
    char type_filter;  // 0 or D, L, P, S, U (listings)
    char type;         // 0 or D, L, P, S, U
    int mode;          // 0, 'A', 'M', 'R', 'W', or the record length of a relative file
};

void drive_reset();
// A channel closed, its buffer empty, the name it collects kept; the host file it held
// is not touched (a channel of a snapshot holds another process's numbers).
void drive_channel_reset(DriveChannel& c);
// At the end of the program: files still open for writing are dropped, so that a save
// cut off by the exit leaves the old file as it was.
void drive_shutdown();
void drive_set_status(int code, int track = 0, int sector = 0);
bool drive_parse_name(const uint8_t* bytes, int length, DriveParsedName& parsed);
bool drive_open_channel(int channel);
void drive_close_channel(int channel);
uint8_t drive_read_byte(int channel);
void drive_write_byte(int channel, uint8_t b);
// Runs a command of channel 15 and returns the status code it set.
int drive_execute_command(const uint8_t* bytes, int length);
// A file being read ends early at a damaged block: the status says why, and the Kernel's
// status byte gets the read error bit ($10), with which a LOAD fails.
void drive_read_failed(int code, int track = 0, int sector = 0);
// The status of a failed host operation: 26 WRITE PROTECT ON for a read-only file
// system or a directory that may not be written, 72 DISK FULL for no space, else
// `fallback`.
int drive_host_error(int error, int fallback);
// Loads the current status text into channel 15's buffer for reading.
void drive_load_status(int channel);
