#include "host/opl/sequencer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

enum class SequencerKind { None, Device, StandIn };

SequencerKind Kind = SequencerKind::None;
int Descriptor = -1;

// The stand-in's one synthesizer: an OPL3 with its 18 two-operator voices.
int stand_in_ioctl(unsigned long request, void* argument)
{
    if (request == SNDCTL_SEQ_NRSYNTHS) {
        *static_cast<int*>(argument) = 1;
        return 0;
    }
    if (request == SNDCTL_SYNTH_INFO) {
        SynthInfo* info = static_cast<SynthInfo*>(argument);
        // Only index 0 exists; any other fails with ENXIO.
        if (info->device != 0) {
            errno = ENXIO;
            return -1;
        }
        // The caller's index is kept across the memset that clears the record, then put back.
        int32_t device = info->device;
        memset(info, 0, sizeof *info);
        // After the memset, copying at most size − 1 bytes leaves the name zero-terminated.
        strncpy(info->name, "OPL3 stand-in", sizeof info->name - 1);
        info->device = device;
        info->synth_type = SYNTH_TYPE_FM;
        info->synth_subtype = FM_TYPE_OPL3;
        info->nr_voices = 18;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

}  // namespace

bool sequencer_open(const char* name)
{
    sequencer_close();
    Descriptor = open(name, O_WRONLY | O_CLOEXEC);
    if (Descriptor >= 0) {
        Kind = SequencerKind::Device;
        return true;
    }
    if (strcmp(name, SEQUENCER_DEVICE) == 0 && errno == ENOENT) {
        Kind = SequencerKind::StandIn;
        return true;
    }
    return false;
}

int sequencer_ioctl(unsigned long request, void* argument)
{
    switch (Kind) {
    case SequencerKind::Device:
        return ioctl(Descriptor, request, argument);
    case SequencerKind::StandIn:
        return stand_in_ioctl(request, argument);
    case SequencerKind::None:
        break;
    }
    // A request before open or after close fails with EBADF.
    errno = EBADF;
    return -1;
}

void sequencer_close()
{
    if (Descriptor >= 0) close(Descriptor);
    Descriptor = -1;
    Kind = SequencerKind::None;
}
