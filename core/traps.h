// Emulator traps: the opcode $02 followed by a trap number, placed into the Kernel
// ROM's serial-bus routines so that the drive and printer are served by the host.
#pragma once

#include <cstdint>

constexpr uint8_t TRAP_OPCODE = 0x02;

// Kernel addresses of the patched routines and of the resume points.
constexpr uint16_t KERNEL_TALK = 0xED09, KERNEL_TKSA = 0xEDC7, KERNEL_UNTALK = 0xEDEF,
                   KERNEL_ACPTR = 0xEE13, KERNEL_LISTEN = 0xED0C, KERNEL_SECOND = 0xEDB9,
                   KERNEL_UNLISTEN = 0xEDFE, KERNEL_CIOUT = 0xEDDD;
constexpr uint16_t RESUME_BUS = 0xEE82, RESUME_ACPTR = 0xEE80, RESUME_CIOUT = 0xEDEB;

// Zero-page cells the trap dispatch and the handlers use.
constexpr uint16_t ZP_STATUS = 0x90;      // Kernel status byte ST
constexpr uint16_t ZP_SECONDARY = 0x95;   // secondary address after TALK/LISTEN
constexpr uint16_t ZP_RECEIVED = 0xA4;    // byte received by ACPTR

void kernel_patch_traps();
// The trap number patched at a Kernel address, -1 where there is none.
int kernel_trap_number(uint16_t address);
// Traps 1 to 8 go to the serial bus (Hooks.bus_trap); any other number is reported
// and the monitor takes over.
void trap_dispatch(uint8_t number);
void kernel_status_or(uint8_t bits);
