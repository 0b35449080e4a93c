#include "host/output_failure.h"

#include <atomic>

namespace {

// Noted by the sound player's thread too.
std::atomic<bool> OutputFailed = false;

}  // namespace

void output_failure_note() { OutputFailed = true; }

int output_failure_status(int status) { return status == 0 && OutputFailed ? EXIT_OUTPUT_FAILED : status; }
