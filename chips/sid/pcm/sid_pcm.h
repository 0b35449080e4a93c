// The sound output of the exact SID: its band-limited 16-bit samples at the device's
// own rate, handed to the audio device once per frame.
#pragma once

#include "chips/sid/sid_backend.h"

extern const SidBackend PcmSidBackend;

// The rate asked of the device (a WAV recording keeps it; a device may settle on
// another, which the resampler then follows).
constexpr int PCM_RATE = 48000;
