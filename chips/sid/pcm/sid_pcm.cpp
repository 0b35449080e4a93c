#include "chips/sid/pcm/sid_pcm.h"

#include <cstdio>

#include "chips/sid/exact/sid_exact.h"
#include "chips/sid/exact/sid_resampler.h"
#include "chips/sid/sid.h"
#include "chips/vic/frame_output.h"
#include "host/audio/audio_device.h"

namespace {

// Four fragments of 2^9 bytes: 1024 samples, about 21 ms at 48000 Hz. With a frame's
// samples made at its end (20 ms), a register write is heard within about 45 ms.
constexpr int FragmentRequest = 0x40009;

void pcm_open()
{
    if (SidOff) return;
    SidOff = 3;
    int format;
    if (!audio_device_start(AFMT_S16_LE, PCM_RATE, FragmentRequest, &format)) return;
    if (format != AFMT_S16_LE) {
        printf("Audio device `%s' does not take 16-bit samples\n", audio_device_name());
        fflush(stdout);
        audio_device_close();
        return;
    }
    sid_resampler_start(audio_device_rate(), SID_EXACT_FULL_SCALE);
    SidPcmCount = 0;
    SidExactSound = true;
    SidOff = 0;
}

void pcm_close() { audio_device_finish(); }

// With sound off the chip still runs (OSC3 and ENV3 follow it); nothing is made for the
// device, so sound switched on again starts with the frame it is in.
void pcm_end_of_frame()
{
    sid_exact_end_of_frame();
    if (SidOff) {
        SidPcmCount = 0;
        return;
    }
    // A short or failed write loses this frame's samples and nothing else; a recording
    // that stops says so on the status line.
    if (SidPcmCount > 0
        && audio_device_write(reinterpret_cast<const uint8_t*>(SidPcmBuffer), size_t(SidPcmCount) * sizeof(int16_t)) < 0
        && audio_device_recording_news())
        show_status_message("Sound: recording failed", STATUS_FAILURE_FRAMES);
    SidPcmCount = 0;
}

// The chip goes on from the snapshot's state. The output forgets the signal of the
// machine before and starts settled on the restored chip's level, so that the restore
// makes no click of its own.
void pcm_restored(uint32_t cycles_before)
{
    sid_exact_restored(cycles_before);
    if (SidExactSound) sid_resampler_settle(sid_exact_output_now());
}

}  // namespace

const SidBackend PcmSidBackend =
    sid_exact_backend("Sid emulation, hardware-exact, 16-bit", pcm_open, pcm_close, pcm_end_of_frame, pcm_restored);
