// Reads back a WAV file as the sampled output records it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct WavFile {
    bool valid = false;     // "RIFF", "WAVE", "fmt ", "data" where they belong
    uint32_t riff_size = 0;
    uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    uint32_t rate = 0, byte_rate = 0, data_size = 0;
    size_t file_size = 0;
    std::vector<uint8_t> samples;  // the data chunk as far as the file holds it
};

inline WavFile read_wav(const std::string& path)
{
    std::string content = read_file(path);
    std::vector<uint8_t> b(content.begin(), content.end());
    WavFile w;
    w.file_size = b.size();
    if (b.size() < 44) return w;
    auto u32 = [&](size_t o) { return uint32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24); };
    auto u16 = [&](size_t o) { return uint16_t(b[o] | b[o + 1] << 8); };
    auto tag = [&](size_t o, const char* t) { return std::string(b.begin() + long(o), b.begin() + long(o) + 4) == t; };
    w.valid = tag(0, "RIFF") && tag(8, "WAVE") && tag(12, "fmt ") && u32(16) == 16 && tag(36, "data");
    w.riff_size = u32(4);
    w.format = u16(20);
    w.channels = u16(22);
    w.rate = u32(24);
    w.byte_rate = u32(28);
    w.block_align = u16(32);
    w.bits = u16(34);
    w.data_size = u32(40);
    w.samples.assign(b.begin() + 44, b.end());
    return w;
}

// The header describes unsigned 8-bit mono PCM at 22050 Hz and counts exactly the
// bytes that follow it.
inline ::testing::AssertionResult wav_header_is_complete(const WavFile& w)
{
    if (!w.valid) return ::testing::AssertionFailure() << "not a WAV file (" << w.file_size << " bytes)";
    if (w.format != 1 || w.channels != 1 || w.rate != 22050 || w.byte_rate != 22050 || w.block_align != 1 ||
        w.bits != 8)
        return ::testing::AssertionFailure() << "format " << w.format << " channels " << w.channels << " rate "
                                             << w.rate << " byte rate " << w.byte_rate << " align " << w.block_align
                                             << " bits " << w.bits;
    if (w.data_size != w.file_size - 44 || w.riff_size != w.file_size - 8)
        return ::testing::AssertionFailure() << "sizes: riff " << w.riff_size << " data " << w.data_size
                                             << " for a file of " << w.file_size << " bytes";
    return ::testing::AssertionSuccess();
}
