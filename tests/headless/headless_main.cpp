// The headless front end: runs a program without a display, records its frames and
// saves or compares the last one. Options of its own, taken out before the rest goes
// to the normal start-up:
//   --frames N          stop after N frame ends (the first frame after a reset is not drawn)
//   --snapshot-at N     ask for a snapshot ("snapshot.zuv") at frame end N, as Ctrl+F12 does
//   --png FILE          save the last frame as an 8-bit palette PNG of pixel bytes
//   --sid-log FILE      log the SID's register writes with their cycles (see sid_log.h)
//   --compare FILE      compare the last frame with a reference; exit 1 when they differ
//   --diff FILE         where a failed comparison writes its difference image
//   --rebaseline FILE   write the last frame as the new reference
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "chips/sid/dsp/sid_dsp.h"
#include "chips/sid/pcm/sid_pcm.h"
#include "headless_frontend.h"
#include "sid_log.h"

namespace {

[[noreturn]] void usage_error(const char* message)
{
    fprintf(stderr, "zuv-headless: %s\n", message);
    exit(1);
}

// Paths are made absolute: the start-up may change the working directory.
std::string absolute(const char* path)
{
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) usage_error("cannot read the working directory");
    return std::string(cwd) + "/" + path;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    rest.push_back(argv[0]);
    const SidBackend* sound = &DspSidBackend;
    const SidBackend* exact_sound = &PcmSidBackend;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        bool ours = !strcmp(a, "--frames") || !strcmp(a, "--snapshot-at") || !strcmp(a, "--png") || !strcmp(a, "--compare") ||
                    !strcmp(a, "--diff") || !strcmp(a, "--rebaseline") || !strcmp(a, "--sid-log");
        if (!ours) {
            rest.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) usage_error("option needs a value");
        const char* value = argv[++i];
        if (!strcmp(a, "--frames")) {
            char* end;
            Headless.frames = strtol(value, &end, 10);
            if (*end || Headless.frames < 1) usage_error("--frames needs a positive number");
        } else if (!strcmp(a, "--snapshot-at")) {
            Headless.snapshot_at = strtol(value, nullptr, 10);
        } else if (!strcmp(a, "--sid-log")) {
            if (!sid_log_open(value)) usage_error("cannot create the SID log");
            sound = &LoggedDspBackend;
            exact_sound = &LoggedPcmBackend;
        } else if (!strcmp(a, "--png")) {
            Headless.png = absolute(value);
        } else if (!strcmp(a, "--compare")) {
            Headless.compare = absolute(value);
        } else if (!strcmp(a, "--diff")) {
            Headless.diff = absolute(value);
        } else {
            Headless.rebaseline = absolute(value);
        }
    }
    rest.push_back(nullptr);
    int status = zuv_main(int(rest.size() - 1), rest.data(), HeadlessFront, *sound, "zuv-headless", exact_sound);
    // The program ended (trap 0) before the frame limit.
    int finish = headless_finish();
    return status != 0 ? status : finish;
}
