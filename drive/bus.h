// Serial bus handlers behind the Kernel traps 1 to 8.
#pragma once

#include <cstdint>

// What the bus is doing: one value at a time.
enum BusState : int {
    BUS_IDLE = 0,
    BUS_DRIVE_LISTEN = 0x10,     // data bytes go to the current channel
    BUS_DRIVE_OPEN = 0x20,       // data bytes are the current channel's file name
    BUS_DRIVE_TALK = 0x40,       // bytes are read from the current channel
    BUS_DRIVE_CLOSE = 0x80,      // the current channel closes at UNLISTEN
    BUS_PRINTER_LISTEN = 0x1000, // the printer listens, no secondary address yet
    BUS_PRINTER_DATA = 0x2000,   // data bytes are printed
    BUS_PRINTER_CLOSE = 0x4000,  // the print job ends at UNLISTEN
};

struct BusRecord {
    BusState state;
    int device;   // of the last TALK or LISTEN
    int channel;  // low four bits of the last secondary address sent to the drive
};

extern BusRecord Bus;

// The handlers report refusals only as bits ORed into the Kernel status byte ST:
// $80 device not present, $40 end of file, $02 nothing to read or nobody to write to,
// $01|$02 a write the drive did not take (a closed channel, or a host write that
// failed: then the error channel says 28, WRITE ERROR).
void bus_talk(uint8_t a);
void bus_talk_secondary(uint8_t a);
void bus_untalk();
uint8_t bus_receive_byte();
void bus_listen(uint8_t a);
void bus_listen_secondary(uint8_t a);
void bus_unlisten();
void bus_send_byte(uint8_t b);

// Kernel traps 1 to 8 (see core/traps.h): the handler of the trap's routine, then PC at
// its resume point; false for any other number.
bool bus_trap(uint8_t number);

// Idle, nothing addressed (drive reset).
void bus_reset();
