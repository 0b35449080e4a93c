// The directory listing: the drive table as a loadable Basic program, generated
// eight 32-byte lines at a time into a channel's buffer.
#pragma once

#include <cstdint>

#include "drive/store.h"

constexpr int LISTING_LINE = 32;

struct ListingState {
    int next;        // 0: no listing; else one more than the table index to search from
    int matches;     // entries that will be listed
    int64_t total;   // bytes of the whole listing
    int64_t generated;
    char pattern[DRIVE_PATH_MAX + 1];
    char type_filter;  // 0 for none
};

extern ListingState Listing;

// False when a listing is already running.
bool listing_start(const char* pattern, char type_filter, int channel);
// Bytes placed at the start of the channel's buffer (a multiple of 32); 0 at the end.
int listing_fill(int channel);
void listing_end(int channel);
