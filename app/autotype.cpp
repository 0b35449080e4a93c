#include "app/autotype.h"

#include <bit>

#include "app/library.h"
#include "chips/cia/cia.h"
#include "core/memory.h"

AutotypeState AutotypeProgress;

namespace {

// Key positions: line in bits 3-5, bit in bits 0-2, bit 6 for LEFT SHIFT with the key.
constexpr uint8_t pos(int line, int bit) { return uint8_t(line << 3 | bit); }
constexpr uint8_t WITH_SHIFT = 0x40;
constexpr uint8_t shifted(uint8_t position) { return position | WITH_SHIFT; }
constexpr uint8_t LEFT_SHIFT = pos(1, 7);

void press_position(uint8_t position) { matrix_key_down(position >> 3 & 7, uint8_t(1 << (position & 7))); }



void start_counting(uint8_t lines)
{
    AutotypeProgress.lines = lines;
    AutotypeProgress.frames = 0;
    for (int line = 0; line < 8; line++) AutotypeProgress.scans_at[line] = MatrixScans.scans[line];
}

// Every line of the key held (or just released) scanned AUTOTYPE_SCANS times since,
// or the longest wait over. Called once per frame end.
bool lines_scanned()
{
    if (++AutotypeProgress.frames >= AUTOTYPE_MAX_FRAMES) return true;
    for (int line = 0; line < 8; line++)
        if ((AutotypeProgress.lines & (1 << line)) && MatrixScans.scans[line] - AutotypeProgress.scans_at[line] < AUTOTYPE_SCANS)
            return false;
    return true;
}

uint8_t line_bit(uint8_t position) { return uint8_t(1 << (position >> 3 & 7)); }

// The firmware's keyboard buffer is full: its fill level (NDX) has reached its size
// (XMAX), as the Kernel and the free firmware keep them. A key pressed now would be
// dropped by the firmware's scan, as keys typed during a slow command are; the typing
// waits until the firmware takes keys out again. Values that are no such buffer (a
// program that uses those cells for something else) never hold it.
constexpr uint16_t KEYBOARD_FILL_LEVEL = 0x00C6, KEYBOARD_BUFFER_SIZE = 0x0289;
constexpr uint8_t KEYBOARD_BUFFER_MOST = 10;  // the buffer at $0277 has room for ten
bool keyboard_buffer_full()
{
    uint8_t size = Ram[KEYBOARD_BUFFER_SIZE];
    return size >= 1 && size <= KEYBOARD_BUFFER_MOST && Ram[KEYBOARD_FILL_LEVEL] == size;
}

// The next character of the text with a key, pressed; false at the text's end.
bool press_next_character()
{
    for (;; AutotypeText++) {
        unsigned char ch = static_cast<unsigned char>(*AutotypeText);
        if (ch == 0) return false;
        uint8_t position = ch >= 32 && ch <= 127 ? AsciiKeyTable[ch - 32] : 0;
        if (position == 0) continue;
        AutotypeText++;
        uint8_t lines = line_bit(position);
        if (position & WITH_SHIFT) {
            press_position(LEFT_SHIFT);
            lines |= line_bit(LEFT_SHIFT);
        }
        press_position(position);
        start_counting(lines);
        return true;
    }
}

}  // namespace

const std::array<uint8_t, 96> AsciiKeyTable = [] {
    std::array<uint8_t, 96> t{};
    auto set = [&](char c, uint8_t position) { t[size_t(c - 32)] = position; };
    set(' ', pos(7, 4));
    const uint8_t digits[10] = {pos(4, 3), pos(7, 0), pos(7, 3), pos(1, 0), pos(1, 3),
                                pos(2, 0), pos(2, 3), pos(3, 0), pos(3, 3), pos(4, 0)};
    for (int i = 0; i < 10; i++) set(char('0' + i), digits[i]);
    const char* shifted_digits = "!\"#$%&'()";
    for (int i = 0; i < 9; i++) set(shifted_digits[i], shifted(digits[i + 1]));
    set('*', pos(6, 1)), set('+', pos(5, 0)), set(',', pos(5, 7)), set('-', pos(5, 3)), set('.', pos(5, 4));
    set('/', pos(6, 7)), set(':', pos(5, 5)), set(';', pos(6, 2)), set('=', pos(6, 5));
    set('<', shifted(pos(5, 7))), set('>', shifted(pos(5, 4))), set('?', shifted(pos(6, 7)));
    set('@', shifted(pos(5, 6)));
    set('[', shifted(pos(5, 5))), set(']', shifted(pos(6, 2)));
    set('^', pos(6, 6));
    const uint8_t letters[26] = {pos(1, 2), pos(3, 4), pos(2, 4), pos(2, 2), pos(1, 6), pos(2, 5), pos(3, 2),
                                 pos(3, 5), pos(4, 1), pos(4, 2), pos(4, 5), pos(5, 2), pos(4, 4), pos(4, 7),
                                 pos(4, 6), pos(5, 1), pos(7, 6), pos(2, 1), pos(1, 5), pos(2, 6), pos(3, 6),
                                 pos(3, 7), pos(1, 1), pos(2, 7), pos(3, 1), pos(1, 4)};
    for (int i = 0; i < 26; i++) {
        set(char('a' + i), letters[i]);
        set(char('A' + i), shifted(letters[i]));
    }
    set('~', pos(0, 1));      // RETURN
    t[127 - 32] = pos(0, 3);  // F7
    return t;
}();

bool autotype_step()
{
    switch (AutotypeProgress.phase) {
    case AutotypePhase::WaitForScans: {
        // The machine reads the keyboard once its start-up is over: keys pressed
        // before that would be lost.
        bool scanned = MatrixScans.any_scans != AutotypeProgress.any_scans_seen;
        AutotypeProgress.any_scans_seen = MatrixScans.any_scans;
        AutotypeProgress.frames_scanned = (AutotypeProgress.frames_scanned << 1 | scanned) & ((1u << AUTOTYPE_READY_WINDOW) - 1);
        if (std::popcount(AutotypeProgress.frames_scanned) < AUTOTYPE_READY_FRAMES) return false;
        matrix_release_all();
        start_counting(0);
        AutotypeProgress.phase = AutotypePhase::Releasing;
        [[fallthrough]];
    }
    case AutotypePhase::Releasing:
        if (!lines_scanned() || keyboard_buffer_full()) return false;
        if (press_next_character()) {
            AutotypeProgress.phase = AutotypePhase::Holding;
            return false;
        }
        AutotypeText = nullptr;
        AutotypeProgress.phase = AutotypePhase::Releasing;
        return true;
    case AutotypePhase::Holding:
        if (!lines_scanned()) return false;
        matrix_release_all();
        start_counting(AutotypeProgress.lines);
        AutotypeProgress.phase = AutotypePhase::Releasing;
        return false;
    }
    return false;
}

void autotype_reset()
{
    AutotypeProgress = AutotypeState{};
    AutotypeProgress.any_scans_seen = MatrixScans.any_scans;
}
