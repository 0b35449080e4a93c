/*
 * Runs the console front end on the headless console, with a named pipe carrying scan codes to the
 * keyboard poll, and gives tests ways to feed keys, read the held matrix positions and turn screen
 * pixels back into colour numbers. SetUp resets the machine, joysticks, ratios and autotyping,
 * points the console at the pipe through environment variables, then opens the display and
 * keyboard before opening the pipe for writing.
 */
#include "console_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/autotype.h"
#include "core/frontend.h"
#include "app/library.h"
#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "console/console_display.h"
#include "console/console_frontend.h"
#include "console/console_keyboard.h"
#include "host/console/console_graphics.h"
#include "screen_picture.h"

std::set<Position> held_positions()
{
    std::set<Position> held;
    for (int line = 0; line < 8; line++) {
        uint8_t bits = KeyMatrix[0xFF ^ (1 << line)];
        for (int bit = 0; bit < 8; bit++)
            if (!(bits >> bit & 1)) held.insert({line, bit});
    }
    return held;
}

void ConsoleFixture::SetUp()
{
    test_machine_init();
    KeypadJoystick = &Joystick2;
    OtherJoystick = &Joystick1;
    Joystick1 = Joystick2 = 0xFF;
    Autofire = false;
    EmulateRatio = UpdateRatio = 1;
    SyncSpeed = 0;
    AutotypeText = nullptr;
    autotype_reset();
    std::string fifo = dir.file("keys");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("ZUVCONSOLE", "headless", 1);
    setenv("ZUVCONSOLEKEYS", fifo.c_str(), 1);
    Front = &ConsoleFrontEnd;
    Front->display_open(0, nullptr, nullptr);
    Front->keyboard_init();
    // The non-blocking write open of a FIFO fails unless a reader already has it open, so it comes
    // after keyboard_init.
    keys_fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keys_fd, 0);
    unsetenv("ZUVCONSOLEKEYS");
    setenv("ZUVCONSOLE", "headless", 1);
}

void ConsoleFixture::TearDown()
{
    Front->keyboard_restore();
    Front->display_close();
    Front = &NullFrontEnd;
    if (keys_fd >= 0) close(keys_fd);
    AutotypeText = nullptr;
}

void ConsoleFixture::poll(const std::string& bytes)
{
    if (!bytes.empty()) {
        ASSERT_EQ(write(keys_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    console_keyboard_poll();
}

int ConsoleFixture::screen_colour(int x, int y)
{
    uint8_t rgb[3];
    graphics_screen_rgb(x, y, rgb);
    for (int i = 0; i < 16; i++)
        if (rgb[0] == ConsoleLevels[i][0] * 65535 / 63 >> 8 && rgb[1] == ConsoleLevels[i][1] * 65535 / 63 >> 8 &&
            rgb[2] == ConsoleLevels[i][2] * 65535 / 63 >> 8)
            return i;
    // No palette entry matches.
    return -1;
}
