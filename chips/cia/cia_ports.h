// Port register handlers of both CIAs (keyboard matrix, joysticks, serial lines, VIC
// bank), used by the register tables in cia.cpp.
#pragma once

#include <cstdint>

// Register numbers of the CIA register image.
enum CiaRegister : int {
    CIA_PRA = 0,
    CIA_PRB = 1,
    CIA_DDRA = 2,
    CIA_DDRB = 3,
    CIA_TA_LO = 4,
    CIA_TA_HI = 5,
    CIA_TB_LO = 6,
    CIA_TB_HI = 7,
    CIA_TOD_10THS = 8,
    CIA_TOD_SEC = 9,
    CIA_TOD_MIN = 10,
    CIA_TOD_HR = 11,
    CIA_SDR = 12,
    CIA_ICR = 13,
    CIA_CRA = 14,
    CIA_CRB = 15,
};

uint8_t cia1_read_pra(uint32_t address);
uint8_t cia1_read_prb(uint32_t address);
void cia1_write_pra(uint32_t address, uint8_t value);
void cia1_write_prb(uint32_t address, uint8_t value);
// The scans `count` port B reads would note, the first at cycle `first`, then every
// `period` cycles, the ports as they are.
void cia1_note_prb_reads(uint32_t address, uint32_t first, uint32_t period, uint32_t count);

uint8_t cia2_read_pra(uint32_t address);
uint8_t cia2_read_prb(uint32_t address);
void cia2_write_pra(uint32_t address, uint8_t value);
void cia2_write_prb(uint32_t address, uint8_t value);
