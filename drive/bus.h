// Serial bus handlers behind the Kernel traps 1 to 8.
#pragma once

#include <cstdint>

void bus_talk(uint8_t a);
void bus_talk_secondary(uint8_t a);
void bus_untalk();
uint8_t bus_receive_byte();
void bus_listen(uint8_t a);
void bus_listen_secondary(uint8_t a);
void bus_unlisten();
void bus_send_byte(uint8_t b);
