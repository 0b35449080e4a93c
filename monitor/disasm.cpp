// Placeholder until the disassembler lands.
#include "monitor/disasm.h"

int disassemble(uint16_t) { return 1; }
