#include "host/audio/audio_alsa.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {

snd_pcm_t* Pcm = nullptr;

// ALSA reports its own failures on standard error; the audio layer reports them once
// in its own words instead.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

int alsa_open(const char* name)
{
    snd_lib_error_set_handler(alsa_quiet);
    // Opened non-blocking so that a busy device fails at once; writes block afterwards.
    int error = snd_pcm_open(&Pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) {
        Pcm = nullptr;
        return error;
    }
    error = snd_pcm_nonblock(Pcm, 0);
    if (error < 0) alsa_close();
    return error;
}

int alsa_configure(bool sixteen_bit, int rate, int channels, int queue_frames, int block_frames,
                   int* chosen_block_frames, int* chosen_rate)
{
    if (!Pcm) return -EBADF;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(Pcm, hw);
    if (error >= 0) error = snd_pcm_hw_params_set_access(Pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = snd_pcm_hw_params_set_format(Pcm, hw, sixteen_bit ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8);
    if (error >= 0) error = snd_pcm_hw_params_set_channels(Pcm, hw, unsigned(channels));
    unsigned actual_rate = unsigned(rate);
    if (error >= 0) error = snd_pcm_hw_params_set_rate_near(Pcm, hw, &actual_rate, nullptr);
    snd_pcm_uframes_t period = snd_pcm_uframes_t(block_frames);
    if (error >= 0) error = snd_pcm_hw_params_set_period_size_near(Pcm, hw, &period, nullptr);
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(queue_frames);
    if (error >= 0) error = snd_pcm_hw_params_set_buffer_size_near(Pcm, hw, &buffer);
    if (error >= 0) error = snd_pcm_hw_params(Pcm, hw);
    if (error < 0) return error;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    *chosen_block_frames = int(period);
    *chosen_rate = int(actual_rate);
    return 0;
}

long alsa_write(const uint8_t* data, size_t frames, size_t frame_bytes)
{
    if (!Pcm) return -1;
    size_t done = 0;
    while (done < frames) {
        snd_pcm_sframes_t n = snd_pcm_writei(Pcm, data + done * frame_bytes, frames - done);
        if (n < 0) {
            // An underrun (the emulation was slower than the sound) or an interrupted
            // wait: start the stream again and go on.
            if (snd_pcm_recover(Pcm, int(n), 1) < 0) return done ? long(done * frame_bytes) : -1;
            continue;
        }
        done += size_t(n);
    }
    return long(done * frame_bytes);
}

void alsa_close()
{
    if (Pcm) snd_pcm_close(Pcm);
    Pcm = nullptr;
}
