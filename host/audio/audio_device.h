// The digital audio device of the sound outputs. It offers the requests of the OSS
// digital audio device and hides what serves them: the OSS device file where it exists,
// ALSA's default device where it does not, or a WAV file that records the sample stream
// (a name ending in ".wav").
#pragma once

#include <cstddef>
#include <cstdint>

// Request numbers of the OSS digital audio device: read-write requests ('P', n) with an
// int argument, in the Linux ioctl encoding.
constexpr unsigned long oss_dsp_request(unsigned number)
{
    return (3ul << 30) | (sizeof(int) << 16) | (unsigned('P') << 8) | number;
}
constexpr unsigned long SNDCTL_DSP_SPEED = oss_dsp_request(2);
constexpr unsigned long SNDCTL_DSP_STEREO = oss_dsp_request(3);
constexpr unsigned long SNDCTL_DSP_GETBLKSIZE = oss_dsp_request(4);
constexpr unsigned long SNDCTL_DSP_SETFMT = oss_dsp_request(5);
constexpr unsigned long SNDCTL_DSP_SETFRAGMENT = oss_dsp_request(10);
static_assert(SNDCTL_DSP_SPEED == 0xC0045002ul && SNDCTL_DSP_SETFRAGMENT == 0xC004500Aul);
// Sample formats: unsigned 8-bit, signed 16-bit little-endian.
constexpr int AFMT_U8 = 0x00000008;
constexpr int AFMT_S16_LE = 0x00000010;

enum class AudioKind { None, Oss, Alsa, Wav };

// The device the sampled output uses: $ZUVDSP when set and not empty, else "/dev/dsp".
const char* audio_device_default_name();

// Opens the device write-only. A name ending in ".wav" is a WAV file to record into, a
// name with a "/" an OSS device file, any other name an ALSA device. "/dev/dsp" that
// does not exist falls back to ALSA's "default". On failure returns false; the name
// tried last is then audio_device_name().
bool audio_device_open(const char* name);
const char* audio_device_name();
AudioKind audio_device_kind();

// One SNDCTL_DSP_* request with its in/out int argument: 0, or -1 with errno set.
int audio_device_ioctl(unsigned long request, int* argument);

// The sample rate the device plays at once it is set up: what SNDCTL_DSP_SPEED wrote
// back, or for ALSA the rate the device settled on at SNDCTL_DSP_GETBLKSIZE.
int audio_device_rate();

// Writes the bytes (whole sample frames); blocks while the device's queue is full.
// Returns the count written or -1. A recording that cannot be written is reported on
// standard error, stops (later samples are taken and dropped) and makes the program's
// status EXIT_OUTPUT_FAILED.
long audio_device_write(const uint8_t* data, size_t count);
// True once after a recording stopped: for the status line (any thread may write).
bool audio_device_recording_news();

// Makes what was written complete on every exit path (the WAV header's sizes); safe in
// a signal handler. The device stays open.
void audio_device_finish();

// Closes the device (after a refused set-up request).
void audio_device_close();
