// The drive serving a 1541 disk image (option -d, setting ZUVDISK) instead of the host
// directory: the same channels, statuses and listing, with the files, the map and the
// directory of the image. Every change reaches the image file at the end of the
// command or at CLOSE, through a temporary file renamed over it.
#pragma once

#include <cstdint>
#include <string>

#include "drive/drive.h"

// Channel descriptor marker of a file of the image.
constexpr int CHANNEL_IMAGE = -5;

// True while the drive serves an image.
extern bool DriveOnImage;

// Loads the image and makes the drive serve it; false with a message when the file
// cannot be read or has no image's size.
bool image_drive_attach(const char* path, std::string& message);
// Back to the host directory (tests).
void image_drive_detach();

// The drive table from the image's directory; the names in host spelling.
void image_drive_scan();
// Disk name and the 5 bytes of ID and format for the listing's header, and the free
// blocks for its last line.
void image_drive_header(uint8_t name[16], uint8_t id[5]);
int image_drive_free_blocks();
// Why the directory ended early (code 0 when it did not); the listing reports it.
int image_drive_directory_status();

bool image_drive_open_read(int channel, const DriveParsedName& parsed, bool refuse_replace);
bool image_drive_open_write(int channel, const DriveParsedName& parsed);
// The next bytes of a file being read; at its end, the status of a broken chain.
void image_drive_refill(DriveChannel& c, int channel);
void image_drive_end_of_data(int channel);
// The bytes collected in a write channel's buffer.
void image_drive_take_buffer(int channel);
void image_drive_close(int channel);
// A file being written that the end of the program cuts off: it is not written.
void image_drive_drop(int channel);

// Runs the file commands (S, R, C, N, V, I) on the image; -1 for a command the drive
// runs as for the host directory.
int image_drive_command(const char* text, int length);
