#include "app/autotype.h"

#include "app/library.h"
#include "chips/cia/cia.h"

int AutotypeDelay = -8;

namespace {

// Key positions: line in bits 3-5, bit in bits 0-2, bit 6 for LEFT SHIFT with the key.
constexpr uint8_t pos(int line, int bit) { return uint8_t(line << 3 | bit); }
constexpr uint8_t WITH_SHIFT = 0x40;
constexpr uint8_t shifted(uint8_t position) { return position | WITH_SHIFT; }
constexpr uint8_t LEFT_SHIFT = pos(1, 7);

uint8_t LastTyped = 0;

void press_position(uint8_t position) { matrix_key_down(position >> 3 & 7, uint8_t(1 << (position & 7))); }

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
    if (++AutotypeDelay <= 0) return false;  // the machine starts up meanwhile
    matrix_release_all();
    for (;;) {
        unsigned char ch = static_cast<unsigned char>(*AutotypeText);
        if (ch == 0) {
            AutotypeText = nullptr;
            AutotypeDelay = 0;
            LastTyped = 0;
            return true;
        }
        uint8_t position = ch >= 32 && ch <= 127 ? AsciiKeyTable[ch - 32] : 0;
        if (position == 0) {
            AutotypeText++;
            continue;
        }
        if (position == LastTyped) {
            // Same key again: one frame with no key down, so it is seen as two presses.
            LastTyped = 0;
            return false;
        }
        AutotypeText++;
        if (position & WITH_SHIFT) press_position(LEFT_SHIFT);
        press_position(position);
        LastTyped = position;
        return false;
    }
}
