// An output the user asked for that could not be written (a sound recording, the
// headless console's picture): reported where it fails, and the program then ends with
// EXIT_OUTPUT_FAILED in place of 0.
#pragma once

constexpr int EXIT_OUTPUT_FAILED = 5;

void output_failure_note();
// The status to end with: `status`, or EXIT_OUTPUT_FAILED for 0 after a failed output.
int output_failure_status(int status);
