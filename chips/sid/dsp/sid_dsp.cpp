// Placeholder until the sampled output lands.
#include "chips/sid/dsp/sid_dsp.h"

const SidBackend DspSidBackend = [] {
    SidBackend backend = SilentSidBackend;
    backend.report_title = "Sid emulation with DSP";
    return backend;
}();
