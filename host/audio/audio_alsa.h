// ALSA playback behind the audio device layer: unsigned 8-bit samples, blocking writes
// into a small queue.
#pragma once

#include <cstddef>
#include <cstdint>

// 0, or a negative errno value.
int alsa_open(const char* name);
// Applies the format; the queue holds `queue_bytes`, handed on in blocks of
// `block_bytes` (both rounded by the device). Returns 0 and the block size chosen, or a
// negative errno value.
int alsa_configure(int rate, int channels, int queue_bytes, int block_bytes, int* chosen_block_bytes);
long alsa_write(const uint8_t* data, size_t frames, int channels);
void alsa_close();
