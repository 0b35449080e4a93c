// The console front end in this process, on the headless console: scan codes written
// into a named pipe reach the keyboard poll as they would from the terminal.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "test_support.h"

using Position = std::pair<int, int>;  // port A line, port B bit

// The matrix positions held, read one port A line at a time as a keyboard scan does.
std::set<Position> held_positions();

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes scan codes to the pipe, then runs one keyboard poll.
    void poll(const std::string& bytes = "");
    // The console's screen as shown, as machine colour numbers (0-15).
    int screen_colour(int x, int y);

    TempDir dir;
    int keys_fd = -1;
};
