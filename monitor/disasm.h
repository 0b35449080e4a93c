// One-line disassembly of the instruction at an address, on standard output.
#pragma once

#include <cstdint>

// Prints mnemonic, operand and current value; returns the length 1, 2 or 3.
int disassemble(uint16_t address);
