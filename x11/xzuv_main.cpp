/*
 * Hands the command line to zuv_main, with X11FrontEnd, DspSidBackend and PcmSidBackend.
 */
#include "app/startup.h"
#include "chips/sid/dsp/sid_dsp.h"
#include "chips/sid/pcm/sid_pcm.h"
#include "x11/x11_frontend.h"

int main(int argc, char** argv) { return zuv_main(argc, argv, X11FrontEnd, DspSidBackend, "zuv", &PcmSidBackend); }
