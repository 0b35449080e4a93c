// The headless program's sound outputs with a log: the sampled output of the standard
// mode or the 16-bit output of the hardware-exact mode, and before it every register
// write the SID passes on, with the cycle it is made at ("cycle register value"), and
// every snapshot restored ("restored cycle"), one a line.
#pragma once

#include "chips/sid/sid_backend.h"

extern const SidBackend LoggedDspBackend;
extern const SidBackend LoggedPcmBackend;

// Opens the log at `path` for both outputs; false when the file cannot be created.
bool sid_log_open(const char* path);
