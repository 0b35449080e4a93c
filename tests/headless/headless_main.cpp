// The headless front end: runs a program without a display (frame capture comes with
// the video tests).
#include "app/startup.h"
#include "chips/sid/dsp/sid_dsp.h"

int main(int argc, char** argv)
{
    return zuv_main(argc, argv, NullFrontEnd, DspSidBackend, "zuv-headless");
}
