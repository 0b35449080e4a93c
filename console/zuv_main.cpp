#include "app/startup.h"
#include "chips/sid/fm/sid_fm.h"
#include "chips/vic/frame_output.h"
#include "console/console_frontend.h"
#include "core/cpu.h"
#include "host/audio/audio_device.h"
#include "host/opl/opl3_chip.h"

namespace {

// The player writes on a thread of its own: a recording it stopped is shown on the
// status line at the next frame end.
void opl3_frame_end()
{
    opl3_clock_frame();
    if (audio_device_recording_news()) show_status_message("Sound: recording failed", STATUS_FAILURE_FRAMES);
}

// No machine today has an OPL chip at $388: an emulated one answers there and plays
// through the audio device, in step with the machine's cycles.
const FmChipHost Opl3StandIn = {
    .frame_end = opl3_frame_end,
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
    return zuv_main(argc, argv, ConsoleFrontEnd, FmSidBackend);
}
