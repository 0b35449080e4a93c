// Placeholder until the drive lands: nobody answers on the bus.
#include "drive/drive.h"

#include "core/traps.h"
#include "drive/bus.h"

void drive_reset() {}
void bus_talk(uint8_t) { kernel_status_or(0x80); }
void bus_talk_secondary(uint8_t) { kernel_status_or(0x80); }
void bus_untalk() { kernel_status_or(0x02); }
uint8_t bus_receive_byte() { kernel_status_or(0x02); return 13; }
void bus_listen(uint8_t) { kernel_status_or(0x80); }
void bus_listen_secondary(uint8_t) { kernel_status_or(0x80); }
void bus_unlisten() { kernel_status_or(0x02); }
void bus_send_byte(uint8_t) { kernel_status_or(0x02); }
