// Reads back a WAV file as the sound outputs record it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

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

    // The data as signed 16-bit little-endian samples.
    std::vector<int16_t> pcm16() const
    {
        std::vector<int16_t> s(samples.size() / 2);
        for (size_t i = 0; i < s.size(); i++) s[i] = int16_t(samples[2 * i] | samples[2 * i + 1] << 8);
        return s;
    }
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

// The PCM formats of the two outputs: the sampled one's unsigned 8-bit mono at 22050
// Hz, the FM one's signed 16-bit mono at the OPL3's 49716 Hz.
struct WavFormat {
    uint32_t rate;
    uint16_t bits;
};
constexpr WavFormat WAV_SAMPLED = {22050, 8};
constexpr WavFormat WAV_FM = {49716, 16};

// The header describes mono PCM of the format and counts exactly the bytes that
// follow it.
inline ::testing::AssertionResult wav_header_is_complete(const WavFile& w, WavFormat expected = WAV_SAMPLED)
{
    if (!w.valid) return ::testing::AssertionFailure() << "not a WAV file (" << w.file_size << " bytes)";
    uint16_t frame = uint16_t(expected.bits / 8);
    if (w.format != 1 || w.channels != 1 || w.rate != expected.rate || w.byte_rate != expected.rate * frame ||
        w.block_align != frame || w.bits != expected.bits)
        return ::testing::AssertionFailure() << "format " << w.format << " channels " << w.channels << " rate "
                                             << w.rate << " byte rate " << w.byte_rate << " align " << w.block_align
                                             << " bits " << w.bits;
    if (w.data_size != w.file_size - 44 || w.riff_size != w.file_size - 8)
        return ::testing::AssertionFailure() << "sizes: riff " << w.riff_size << " data " << w.data_size
                                             << " for a file of " << w.file_size << " bytes";
    return ::testing::AssertionSuccess();
}

// A program run in a fresh directory with ZUVDSP naming a WAV file there, and what
// it recorded.
struct WavRecording {
    ProcessResult run;
    WavFile wav;
    bool recorded = false;  // the WAV file exists
};

inline WavRecording run_recording(const std::vector<std::string>& argv, ProcessOptions options = {})
{
    TempDir dir;
    options.cwd = dir.path();
    options.env.push_back("ZUVDSP=" + dir.file("out.wav"));
    WavRecording r;
    r.run = run_process(argv, options);
    struct stat st;
    r.recorded = stat(dir.file("out.wav").c_str(), &st) == 0;
    if (r.recorded) r.wav = read_wav(dir.file("out.wav"));
    return r;
}

// A program that ran to its end and left a complete recording.
inline ::testing::AssertionResult recorded_to_the_end(const WavRecording& r, WavFormat expected = WAV_SAMPLED)
{
    if (r.run.status != 0 || r.run.signal != 0)
        return ::testing::AssertionFailure() << "status " << r.run.status << " signal " << r.run.signal << "\n"
                                             << r.run.out << r.run.err;
    if (!r.recorded) return ::testing::AssertionFailure() << "no WAV file";
    return wav_header_is_complete(r.wav, expected);
}
