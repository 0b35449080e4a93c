// The free firmware on the real interpreter, in this process: the ROM image that the
// build made, the drive serving a temporary directory, text typed into the keyboard
// matrix by the X11 front end's typing of library texts (one key a frame), and the
// screen read back from video RAM.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"

constexpr uint32_t FRAME_CYCLES = 19656;

// A key by its place in the matrix: port A line and port B bit.
struct MatrixKey {
    int line, bit;
};
constexpr MatrixKey KEY_DEL{0, 0}, KEY_RETURN{0, 1}, KEY_CRSR_RIGHT{0, 2}, KEY_CRSR_DOWN{0, 7},
                    KEY_LEFT_SHIFT{1, 7}, KEY_HOME{6, 3}, KEY_CTRL{7, 2}, KEY_LOGO{7, 5},
                    KEY_RUN_STOP{7, 7}, KEY_A{1, 2}, KEY_9{4, 0}, KEY_3{1, 0};

class FirmwareMachine {
public:
    // Loads build/romimage.zuv, patches the traps and resets with `disk` as the drive.
    explicit FirmwareMachine(const TempDir& disk);
    ~FirmwareMachine();

    // Runs whole frames; one character of the text being typed goes in per frame.
    void run_frames(int frames);
    // One frame of whatever machine is running now.
    static void run_frame_here();
    // Runs until `text` is typed and every key is up, then `settle` frames more.
    void type(const std::string& text, int settle = 30);
    // Presses a key with modifiers for one frame and releases it for `settle` frames.
    void press(MatrixKey key, std::initializer_list<MatrixKey> modifiers = {}, int settle = 2);

    // A screen row as text: screen codes as their characters in the upper-case set,
    // reversed ones as their plain forms. Trailing blanks removed.
    std::string row(int r) const;
    // The whole screen, rows joined with newlines.
    std::string screen() const;
    // The row holding `text` (-1 when none), searching from `from`.
    int find_row(const std::string& text, int from = 0) const;

private:
    std::string old_cwd_;
};

// Kernel cells the tests look at.
constexpr uint16_t CURSOR_ROW = 0xD6, CURSOR_COLUMN = 0xD3;

// The bytes of a file (none when it cannot be read).
std::vector<uint8_t> file_bytes(const std::string& path);
// The program file the build made of programs/<stem>.s.
std::vector<uint8_t> test_program(const std::string& stem);
// A program file: load address, then `size` bytes of a pattern that is no valid program.
std::vector<uint8_t> data_file(uint16_t address, int size);
