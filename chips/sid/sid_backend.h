// The operations through which the SID register model drives a sound output.
// Each program links one implementation.
#pragma once

#include <cstdint>

struct SidVoiceState;

struct SidBackend {
    const char* report_title;  // "Sid emulation with DSP" / "Sid emulation with OPL2/OPL3"
    void (*open)();
    void (*close)();
    void (*pause)();
    void (*resume)();
    void (*toggle)();
    void (*end_of_frame)();
    void (*write_frequency_low)(int voice, uint8_t value);
    void (*write_frequency_high)(int voice, uint8_t value);
    void (*write_pulse_low)(int voice, uint8_t value);
    void (*write_pulse_high)(int voice, uint8_t value);
    void (*write_control)(int voice, uint8_t value);
    void (*write_attack_decay)(int voice, uint8_t value);
    void (*write_sustain_release)(int voice, uint8_t value);
    void (*write_mode_volume)(uint8_t value);
    void (*before_read)();
    // A snapshot restored: the SID's registers and voices are the snapshot's, and the
    // cycle counter went from `cycles_before` to the snapshot's count while no emulated
    // time passed. The output sounds on from them, with nothing made for the jump.
    void (*restored)(uint32_t cycles_before);
    // The sample clock: set to 0 by the machine reset, lowered by the cycle rebase.
    void (*reset_clock)();
    void (*rebase)(uint32_t amount);
    // The monitor's envelope line of a voice from an output that keeps envelopes of its
    // own (the exact chip); null: the register model's record.
    void (*envelope_report)(int voice, SidVoiceState* state, int* level);
};

extern const SidBackend* Sound;

// A backend that produces nothing (tests, and zuv until its FM output exists).
extern const SidBackend SilentSidBackend;
