// The FM sound output: the SID voices on an OPL2/OPL3 synthesizer.
#pragma once

#include "chips/sid/sid_backend.h"

extern const SidBackend FmSidBackend;
