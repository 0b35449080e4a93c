/*
 * Supplies a sound output whose every operation does nothing; with envelope_report null,
 * sid_report falls back on the register model's own envelope record. The register model still
 * stores writes and answers OSC3 and ENV3 reads through it.
 */
#include "chips/sid/sid_backend.h"

namespace {
void nothing() {}
void nothing_voice(int, uint8_t) {}
void nothing_byte(uint8_t) {}
void nothing_amount(uint32_t) {}
}  // namespace

const SidBackend SilentSidBackend = {
    .report_title = "Sid emulation without output",
    .open = nothing,
    .close = nothing,
    .pause = nothing,
    .resume = nothing,
    .toggle = nothing,
    .end_of_frame = nothing,
    .write_frequency_low = nothing_voice,
    .write_frequency_high = nothing_voice,
    .write_pulse_low = nothing_voice,
    .write_pulse_high = nothing_voice,
    .write_control = nothing_voice,
    .write_attack_decay = nothing_voice,
    .write_sustain_release = nothing_voice,
    .write_mode_volume = nothing_byte,
    .before_read = nothing,
    .restored = nothing_amount,
    .reset_clock = nothing,
    .rebase = nothing_amount,
    .envelope_report = nullptr,
};

// Sound starts on this backend, so every register handler can call through it before any other
// output is set.
const SidBackend* Sound = &SilentSidBackend;
