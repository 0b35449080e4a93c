/*
 * Turns the drive table into a directory listing shaped as a loadable Basic program of 32-byte
 * lines: a header, one line per matching entry, then a free-blocks line. listing_start counts the
 * matches into the shared Listing state and fixes the total size. Each listing_fill call then
 * writes up to eight lines into the channel's buffer, resuming where the last call stopped.
 * listing_end clears that state so a new listing can start.
 */
#include "drive/listing.h"

#include <sys/utsname.h>

#include <cstring>

#include "drive/drive.h"
#include "drive/image_drive.h"

ListingState Listing;

namespace {

bool listed(const DriveDirEntry& e)
{
    return store_match(e.name, Listing.pattern) && (!Listing.type_filter || e.type == uint8_t(Listing.type_filter));
}

const char* type_text(uint8_t type)
{
    switch (type) {
    case DRIVE_TYPE_DIR: return "DIR";
    case DRIVE_TYPE_BIG: return "BIG";
    case 'D': return "DEL";
    case 'L': return "REL";
    case 'P': return "PRG";
    case 'S': return "SEQ";
    case 'U': return "USR";
    default: return "???";
    }
}

// Stored low byte first, as the Basic line links and numbers are.
void put_word(uint8_t* line, int value)
{
    line[0] = uint8_t(value);
    line[1] = uint8_t(value >> 8);
}

// Line 0: load address $0801, the disk name in reverse between quotes, id and format.
void header_line(uint8_t* line)
{
    static const uint8_t Start[8] = {0x01, 0x08, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    memcpy(line, Start, sizeof Start);
    if (DriveOnImage) {
        // The disk's own name and ID; their pad bytes become blanks, as in the file lines.
        uint8_t id[5];
        image_drive_header(line + 8, id);
        for (int i = 8; i < 24; i++)
            if (line[i] == 0xA0) line[i] = ' ';
        line[24] = '"';
        line[25] = ' ';
        for (int i = 0; i < 5; i++) line[26 + i] = id[i] == 0xA0 ? ' ' : id[i];
        line[31] = 0;
        return;
    }
    memcpy(line + 8, "           (QEM)", 16);
    struct utsname host;
    // When uname fails the name is "unix". The name overwrites the leading blanks, so "Linux"
    // gives "Linux      (QEM)".
    const char* system = uname(&host) == 0 ? host.sysname : "unix";
    for (size_t i = 0; i < 16 && system[i]; i++) line[8 + i] = store_host_to_drive(uint8_t(system[i]));
    memcpy(line + 24, "\" 2A 64", 8);  // with the NUL that ends the line
}

void file_line(uint8_t* line, const DriveDirEntry& e)
{
    memset(line, ' ', LISTING_LINE);
    put_word(line, 0x0101);
    // Sizes round up to 254-byte blocks, so 254 bytes is 1 block and 255 is 2; a BIG entry always
    // shows 0.
    int blocks = e.type == DRIVE_TYPE_BIG ? 0 : int((int64_t(e.size) + 253) / 254);
    put_word(line + 2, blocks);
    int column = 4;
    // Fewer digits push the opening quote right, keeping names aligned: 5 blocks puts it at column
    // 7, 42 at 6, 420 at 5, and 4200 at 4.
    if (e.type == DRIVE_TYPE_BIG || blocks <= 9)
        column += 3;
    else if (blocks <= 99)
        column += 2;
    else if (blocks <= 999)
        column += 1;
    // The type sits at a fixed distance from the opening quote, so it lands in the same place for
    // every name length; names longer than DRIVE_NAME_MAX are cut.
    int type_column = column + DRIVE_NAME_MAX + 2;  // where a 16-character name's line goes on
    line[column++] = '"';
    for (const char* p = e.name; *p && p < e.name + DRIVE_NAME_MAX; p++) line[column++] = store_host_to_drive(uint8_t(*p));
    line[column] = '"';
    line[type_column] = ':';
    memcpy(line + type_column + 1, type_text(e.type), 3);
    if (e.flags & DRIVE_FLAG_LOCKED) line[type_column + 4] = '<';
    line[31] = 0;
}

void free_blocks_line(uint8_t* line)
{
    int64_t count = store_free_blocks();
    const char* text = "BLOCKS FREE.             ";
    // Each scaling step divides by 1024, so 100000 blocks shows as 97 KILO BLOCKS FREE. Only the
    // low 16 bits are stored.
    if (count > 63999) {
        count /= 1024;
        text = "KILO BLOCKS FREE.        ";
        if (count > 63999) {
            count /= 1024;
            text = "MEGA BLOCKS FREE.        ";
        }
    }
    put_word(line, 0x0101);
    put_word(line + 2, int(count & 0xFFFF));
    memcpy(line + 4, text, 25);
    line[29] = 0;
    line[30] = 0;
    line[31] = 0;
}

}  // namespace

bool listing_start(const char* pattern, char type_filter, int channel)
{
    // Listing is a single shared state, so a second listing is refused until listing_end.
    if (Listing.next) return false;
    store_copy_text(Listing.pattern, *pattern ? pattern : "*", DRIVE_PATH_MAX);
    Listing.type_filter = type_filter;
    Listing.matches = 0;
    for (int i = 0; i < Directory.count; i++)
        if (listed(Directory.entries[i])) Listing.matches++;
    // The total is header plus matches plus the free-blocks line, 32 bytes each, so 3 matches give
    // 160 bytes.
    Listing.total = int64_t(LISTING_LINE) * Listing.matches + 2 * LISTING_LINE;
    Listing.next = 1;
    Listing.generated = 0;
    DriveChannels[channel].descriptor = CHANNEL_LISTING;
    return true;
}

int listing_fill(int channel)
{
    uint8_t* buffer = DriveChannels[channel].buffer;
    int lines = 0;
    if (!Listing.next) return 0;
    if (Listing.generated == 0) {
        header_line(buffer);
        lines++;
        Listing.generated = LISTING_LINE;
    }
    // The last 32 bytes of total are kept for the free-blocks line.
    while (lines < 8 && Listing.generated < Listing.total - LISTING_LINE) {
        int i = Listing.next - 1;
        while (i < Directory.count && !listed(Directory.entries[i])) i++;
        if (i >= Directory.count) {
            // The table was rescanned since the start and holds fewer matches: the
            // listing ends here, still as a whole program.
            Listing.total = Listing.generated + LISTING_LINE;
            break;
        }
        file_line(buffer + LISTING_LINE * lines++, Directory.entries[i]);
        // next holds one more than the index to search from, so the following search starts at i +
        // 1.
        Listing.next = i + 2;
        Listing.generated += LISTING_LINE;
    }
    // When the buffer is already full, the free-blocks line comes alone on the next call. The call
    // after that returns 0, because generated then equals total.
    if (lines < 8 && Listing.generated == Listing.total - LISTING_LINE) {
        free_blocks_line(buffer + LISTING_LINE * lines++);
        Listing.generated += LISTING_LINE;
    }
    return LISTING_LINE * lines;
}

void listing_end(int channel)
{
    Listing.next = 0;
    DriveChannels[channel].descriptor = CHANNEL_CLOSED;
}
