// ALSA playback behind the audio device layer: unsigned 8-bit or signed 16-bit samples,
// blocking writes into a small queue.
#pragma once

#include <cstddef>
#include <cstdint>

// 0, or a negative errno value.
int alsa_open(const char* name);
// Applies the format; the queue holds `queue_frames`, handed on in blocks of
// `block_frames` (both rounded by the device, as is the rate). Returns 0 with the block
// size and rate chosen, or a negative errno value.
int alsa_configure(bool sixteen_bit, int rate, int channels, int queue_frames, int block_frames,
                   int* chosen_block_frames, int* chosen_rate);
// Returns the bytes written, or -1.
long alsa_write(const uint8_t* data, size_t frames, size_t frame_bytes);
void alsa_close();
