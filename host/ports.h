// I/O ports as the programs use them (VGA attribute registers, game port, OPL chip),
// routed to our own stand-ins instead of the real hardware.
#pragma once

#include <cstdint>

using PortInFn = uint8_t (*)(uint16_t port);
using PortOutFn = void (*)(uint16_t port, uint8_t value);

// Routes `count` ports from `first` to a stand-in. Both handlers null: no stand-in
// serves these ports any longer. One null handler: reads give $FF, or writes vanish.
void ports_serve(uint16_t first, int count, PortInFn in, PortOutFn out);

// The privilege requests of start-up: granted without a system call for every port a
// stand-in serves; only an unserved port asks the system (and may be refused).
// The programs' ports ($3B0-$3DF, $200-$201, $388-$38B) count as served from the
// start: until their stand-in takes them, reads give $FF and writes vanish.
bool ports_request_level();
bool ports_request_range(uint16_t first, int count);

// An access goes to the port's stand-in, else to the real port where the system
// granted it, else reads $FF and writes nothing.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
