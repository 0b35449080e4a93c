#include "app/startup.h"
#include "chips/sid/fm/sid_fm.h"
#include "chips/sid/pcm/sid_pcm.h"
#include "console/console_frontend.h"
#include "core/cpu.h"
#include "host/opl/opl3_chip.h"

namespace {

// No machine today has an OPL chip at $388: an emulated one answers there and plays
// through the audio device, in step with the machine's cycles.
const FmChipHost Opl3StandIn = {
    .frame_end = opl3_clock_frame,
    .clock_restart = opl3_clock_restart,
    .clock_rebase = opl3_clock_rebase,
    .clock_jump = opl3_clock_jump,
    .close = opl3_close,
};

}  // namespace

int main(int argc, char** argv)
{
    opl3_serve(&Cpu.cycles);
    FmHost = &Opl3StandIn;
    return zuv_main(argc, argv, ConsoleFrontEnd, FmSidBackend, "zuv", &PcmSidBackend);
}
