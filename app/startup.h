// The main function shared by the programs: options, settings, start-up order,
// and every way out.
#pragma once

#include "core/frontend.h"
#include "core/hooks.h"

struct SidBackend;

// Runs the program with the given front end and sound output; returns the exit status.
// `neutral_name` is the program name that selects no library entry ("zuv").
// `exact_sound` is the output of the hardware-exact mode's SID (ZUVEXACT=1); without
// one that mode's chip runs without sound.
int zuv_main(int argc, char** argv, const FrontEnd& front, const SidBackend& sound,
             const char* neutral_name = "zuv", const SidBackend* exact_sound = nullptr);

// Start-up step 2: the options into Options and the run-time settings; leaves optind
// at the first non-option argument.
void startup_parse_options(int argc, char** argv);

[[noreturn]] void startup_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void print_usage(bool to_stdout);
void restore_host();
[[noreturn]] void quit_emulator(int status);
