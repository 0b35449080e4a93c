// The sampled sound output: 8-bit samples at 22050 Hz for the audio device.
#pragma once

#include "chips/sid/sid_backend.h"

extern const SidBackend DspSidBackend;
