// I/O ports as the programs use them (VGA attribute registers, game port, OPL chip),
// routed to our own stand-ins instead of the real hardware.
#pragma once

#include <cstdint>

// The privilege requests of start-up: granted without a system call for every port a
// stand-in serves; only an unserved port asks the system (and may be refused).
bool ports_request_level();
bool ports_request_range(uint16_t first, int count);

uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
