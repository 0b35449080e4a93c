#include "host/ports.h"

bool ports_request_level() { return true; }
bool ports_request_range(uint16_t, int) { return true; }
uint8_t port_in(uint16_t) { return 0xFF; }
void port_out(uint16_t, uint8_t) {}
