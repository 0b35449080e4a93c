#include "host/audio/audio_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/audio/audio_alsa.h"
#include "host/output_failure.h"

namespace {

constexpr const char* OssDefaultDevice = "/dev/dsp";
constexpr const char* AlsaDefaultDevice = "default";
constexpr size_t WavHeaderSize = 44;

AudioKind Kind = AudioKind::None;
int Descriptor = -1;
std::string Name;

// The OSS requests as ALSA and the WAV recorder take them; the values a freshly opened
// OSS device starts with.
struct StreamSettings {
    int format = AFMT_U8;
    int channels = 1;
    int rate = 8000;
    int block_bytes = 4096;  // fragment size
    int queue_bytes = 0;     // 0: the device's own choice
    bool applied = false;    // ALSA: the settings reached the device

    int frame_bytes() const { return channels * (format == AFMT_S16_LE ? 2 : 1); }
};
StreamSettings Stream;

// Bytes of sample data in the WAV file.
uint32_t WavDataBytes = 0;
// A recording that could not be written stops there: what it holds stays a whole WAV
// file, and the samples after go nowhere. The news is for the status line, once.
std::atomic<bool> RecordingStopped = false;
std::atomic<bool> RecordingNews = false;

bool ends_with(const char* text, const char* suffix)
{
    size_t t = strlen(text), s = strlen(suffix);
    return t >= s && strcmp(text + t - s, suffix) == 0;
}

void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The sizes in the header: the RIFF chunk (everything after its 8-byte head) and the
// data chunk.
void wav_write_sizes()
{
    uint8_t riff[4], data[4];
    put32(riff, uint32_t(WavHeaderSize - 8) + WavDataBytes);
    put32(data, WavDataBytes);
    if (pwrite(Descriptor, riff, 4, 4) != 4) return;
    if (pwrite(Descriptor, data, 4, 40) != 4) return;
}

// PCM: 8 bits unsigned or 16 bits signed per sample.
void wav_write_header()
{
    int frame = Stream.frame_bytes();
    uint8_t h[WavHeaderSize];
    memcpy(h, "RIFF", 4);
    put32(h + 4, uint32_t(WavHeaderSize - 8) + WavDataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, uint16_t(Stream.channels));
    put32(h + 24, uint32_t(Stream.rate));
    put32(h + 28, uint32_t(Stream.rate * frame));
    put16(h + 32, uint16_t(frame));
    put16(h + 34, uint16_t(8 * frame / Stream.channels));
    memcpy(h + 36, "data", 4);
    put32(h + 40, WavDataBytes);
    if (pwrite(Descriptor, h, sizeof h, 0) != ssize_t(sizeof h)) return;
}

bool open_wav(const char* name)
{
    Descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Descriptor < 0) return false;
    Kind = AudioKind::Wav;
    WavDataBytes = 0;
    RecordingStopped = false;
    wav_write_header();
    return true;
}

bool open_alsa(const char* name)
{
    Name = name;
    int error = alsa_open(name);
    if (error < 0) {
        errno = -error;
        return false;
    }
    Kind = AudioKind::Alsa;
    return true;
}

bool apply_alsa()
{
    // A queue of the default size is a few blocks long.
    int frame = Stream.frame_bytes();
    int queue = Stream.queue_bytes ? Stream.queue_bytes : 4 * Stream.block_bytes;
    int block = 0, rate = 0;
    int error = alsa_configure(Stream.format == AFMT_S16_LE, Stream.rate, Stream.channels, queue / frame,
                               Stream.block_bytes / frame, &block, &rate);
    if (error < 0) {
        errno = -error;
        return false;
    }
    Stream.block_bytes = block * frame;
    Stream.rate = rate;
    Stream.applied = true;
    return true;
}

// SNDCTL_DSP_* for the devices without an OSS driver. Like a driver, each request
// writes back the value it chose.
int emulated_ioctl(unsigned long request, int* argument)
{
    if (request == SNDCTL_DSP_SETFMT) {
        // The formats these devices take; any other is answered with 8-bit.
        if (*argument != AFMT_S16_LE) *argument = AFMT_U8;
        Stream.format = *argument;
    } else if (request == SNDCTL_DSP_STEREO) {
        *argument = *argument ? 1 : 0;
        Stream.channels = 1 + *argument;
    } else if (request == SNDCTL_DSP_SPEED) {
        if (*argument < 4000) *argument = 4000;
        if (*argument > 192000) *argument = 192000;
        Stream.rate = *argument;
    } else if (request == SNDCTL_DSP_SETFRAGMENT) {
        // Bits 0-15: log2 of the fragment size; bits 16-31: the number of fragments.
        int size_log = *argument & 0xFFFF;
        int count = (*argument >> 16) & 0x7FFF;
        if (size_log < 4) size_log = 4;
        if (size_log > 16) size_log = 16;
        Stream.block_bytes = 1 << size_log;
        Stream.queue_bytes = (count >= 2 && count < 0x7FFF) ? count * Stream.block_bytes : 0;
    } else if (request == SNDCTL_DSP_GETBLKSIZE) {
        if (Kind == AudioKind::Alsa && !apply_alsa()) return -1;
        *argument = Stream.block_bytes;
        return 0;
    } else {
        errno = EINVAL;
        return -1;
    }
    Stream.applied = false;
    if (Kind == AudioKind::Wav) wav_write_header();
    return 0;
}

}  // namespace

const char* audio_device_default_name()
{
    const char* name = getenv("ZUVDSP");
    return name && *name ? name : OssDefaultDevice;
}

bool audio_device_open(const char* name)
{
    audio_device_close();
    Stream = StreamSettings();
    Name = name;
    if (ends_with(name, ".wav")) return open_wav(name);
    if (!strchr(name, '/')) return open_alsa(name);
    Descriptor = open(name, O_WRONLY | O_CLOEXEC);
    if (Descriptor >= 0) {
        Kind = AudioKind::Oss;
        return true;
    }
    // Today's machines seldom have the OSS device: play through ALSA instead.
    if (strcmp(name, OssDefaultDevice) == 0 && errno == ENOENT) return open_alsa(AlsaDefaultDevice);
    return false;
}

const char* audio_device_name() { return Name.c_str(); }

int audio_device_rate() { return Stream.rate; }

AudioKind audio_device_kind() { return Kind; }

int audio_device_ioctl(unsigned long request, int* argument)
{
    switch (Kind) {
    case AudioKind::Oss: {
        int result = ioctl(Descriptor, request, argument);
        // The driver writes back the rate it plays at.
        if (result == 0 && request == SNDCTL_DSP_SPEED) Stream.rate = *argument;
        return result;
    }
    case AudioKind::Alsa:
    case AudioKind::Wav:
        return emulated_ioctl(request, argument);
    case AudioKind::None:
        break;
    }
    errno = EBADF;
    return -1;
}

long audio_device_write(const uint8_t* data, size_t count)
{
    switch (Kind) {
    case AudioKind::Oss:
        return write(Descriptor, data, count);
    case AudioKind::Alsa:
        if (!Stream.applied && !apply_alsa()) return -1;
        return alsa_write(data, count / size_t(Stream.frame_bytes()), size_t(Stream.frame_bytes()));
    case AudioKind::Wav: {
        if (RecordingStopped) return long(count);
        // The data goes behind what the header counts; the header is made right after
        // every write, so the file is complete whenever the program ends.
        size_t done = 0;
        while (done < count) {
            ssize_t n = pwrite(Descriptor, data + done, count - done, off_t(WavHeaderSize + WavDataBytes + done));
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) errno = ENOSPC;
            if (n <= 0) break;
            done += size_t(n);
        }
        uint32_t room = 0xFFFFFFFFu - uint32_t(WavHeaderSize) - WavDataBytes;
        WavDataBytes += done < room ? uint32_t(done) : room;
        wav_write_sizes();
        if (done == count) return long(done);
        // A full file system, a size limit, a device error: said once, and the run goes
        // on without the recording, at its own speed.
        fprintf(stderr, "Can't write the recording `%s': %s; recording stopped\n", Name.c_str(), strerror(errno));
        RecordingStopped = true;
        RecordingNews = true;
        output_failure_note();
        return -1;
    }
    case AudioKind::None:
        break;
    }
    errno = EBADF;
    return -1;
}

bool audio_device_recording_news() { return RecordingNews.exchange(false); }

void audio_device_finish()
{
    if (Kind != AudioKind::Wav) return;
    // The file itself says how much data it holds: a signal that ends the program
    // arrives at the return of a system call, typically right after the data reached
    // the file and before the count was taken.
    // Only whole sample frames count; a part of one at the end goes.
    struct stat st;
    if (fstat(Descriptor, &st) == 0 && uint64_t(st.st_size) >= WavHeaderSize) {
        uint64_t frame = uint64_t(Stream.frame_bytes());
        uint64_t data = uint64_t(st.st_size) - WavHeaderSize;
        uint64_t most = 0xFFFFFFFFu - WavHeaderSize;
        data = (data < most ? data : most) / frame * frame;
        WavDataBytes = uint32_t(data);
        if (uint64_t(st.st_size) != WavHeaderSize + data) {
            if (ftruncate(Descriptor, off_t(WavHeaderSize + data)) != 0) { /* the sizes still count the frames */ }
        }
    }
    wav_write_sizes();
}

void audio_device_close()
{
    audio_device_finish();
    if (Kind == AudioKind::Alsa) alsa_close();
    if (Descriptor >= 0) close(Descriptor);
    Descriptor = -1;
    Kind = AudioKind::None;
}
