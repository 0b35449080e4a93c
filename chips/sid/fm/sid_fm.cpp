// Placeholder until the FM output lands.
#include "chips/sid/fm/sid_fm.h"

const SidBackend FmSidBackend = [] {
    SidBackend backend = SilentSidBackend;
    backend.report_title = "Sid emulation with OPL2/OPL3";
    return backend;
}();
