#include "host/output_failure.h"

#include <csignal>

namespace {

// Noted on the way out too (a signal's handler makes the recording complete).
volatile sig_atomic_t OutputFailed = 0;

}  // namespace

void output_failure_note() { OutputFailed = 1; }

int output_failure_status(int status) { return status == 0 && OutputFailed ? EXIT_OUTPUT_FAILED : status; }
