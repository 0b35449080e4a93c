// The headless program's sound output with a log: the sampled output, and before it
// every register write the SID passes on, with the cycle it is made at ("cycle
// register value"), and every snapshot restored ("restored cycle"), one a line.
#pragma once

#include "chips/sid/sid_backend.h"

// The output that writes the log to `path`; null when the file cannot be created.
const SidBackend* sid_log_open(const char* path);
