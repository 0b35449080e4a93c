#include "console/console_keyboard.h"

#include <linux/kd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/hotkeys.h"
#include "app/startup.h"
#include "chips/cia/cia.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "console/console_display.h"
#include "host/console/console_terminal.h"

bool KeyboardRaw = false;

namespace {

// ---- The terminal's state before we took it --------------------------------------

int SavedKeyboardMode = K_XLATE;
struct termios SavedSettings;
struct termios RawSettings;
bool SettingsSaved = false;  // false when the terminal has no settings to save
// KDSETLED with a value above 7 lets the LEDs show the lock keys' state again, as
// they did before we set them.
constexpr unsigned long LEDS_FOLLOW_LOCKS = 0xFF;

// ---- Scan codes not handled yet, and the decoding ----------------------------------

constexpr int INPUT_BUFFER = 32;
uint8_t Input[INPUT_BUFFER];
int InputCount = 0;
// Counts the emptyings of the buffer, so that a poll whose key handler gave the
// terminal away and took it back (the pause) stops with the bytes it had.
unsigned InputGeneration = 0;

enum Prefix : uint8_t { PREFIX_NONE, PREFIX_E0, PREFIX_E1, PREFIX_E1_1D };
Prefix PrefixState = PREFIX_NONE;

constexpr uint8_t SCAN_RELEASE = 0x80;
constexpr uint8_t SCAN_E0 = 0xE0, SCAN_E1 = 0xE1;

// The key numbers of the keys sent after $E0 (by the low seven bits of the second byte).
constexpr std::array<uint8_t, 128> ExtendedKeys = [] {
    std::array<uint8_t, 128> t{};
    t[28] = PCKEY_KP_ENTER, t[29] = PCKEY_RIGHT_CTRL, t[53] = PCKEY_KP_DIVIDE, t[55] = PCKEY_PRINT_SCREEN;
    t[56] = PCKEY_RIGHT_ALT, t[70] = PCKEY_BREAK;
    t[71] = PCKEY_HOME, t[72] = PCKEY_UP, t[73] = PCKEY_PAGE_UP, t[75] = PCKEY_LEFT, t[77] = PCKEY_RIGHT;
    t[79] = PCKEY_END, t[80] = PCKEY_DOWN, t[81] = PCKEY_PAGE_DOWN, t[82] = PCKEY_INSERT, t[83] = PCKEY_DELETE;
    return t;
}();

// Held keys, by key number.
uint8_t KeyDown[16];

inline bool held(int key) { return KeyDown[key >> 3] >> (key & 7) & 1; }

// ---- What each key does -------------------------------------------------------------

// Matrix positions: port A line in bits 3-5, port B bit in bits 0-2, bit 6 for LEFT
// SHIFT pressed with the key.
constexpr uint8_t pos(int line, int bit) { return uint8_t(line << 3 | bit); }
constexpr uint8_t WITH_SHIFT = 0x40;
constexpr uint8_t shifted(uint8_t position) { return position | WITH_SHIFT; }
constexpr uint8_t MATRIX_LEFT_SHIFT = pos(1, 7);

constexpr uint8_t JOY_UP = 1, JOY_DOWN = 2, JOY_LEFT = 4, JOY_RIGHT = 8, JOY_FIRE = 16;

enum KeyKind : uint8_t { KIND_NONE, KIND_MATRIX, KIND_JOYSTICK, KIND_FIRE, KIND_ACTION };
enum KeyAction : uint8_t {
    ACTION_FETCH, ACTION_FETCH_ADD, ACTION_SOUND, ACTION_MONITOR, ACTION_NUM_LOCK, ACTION_SCROLL_LOCK,
    ACTION_PRINT_SCREEN, ACTION_SYSRQ, ACTION_KEYPAD_POINT, ACTION_NMI, ACTION_RESET, ACTION_PAUSE,
};

struct KeyEntry {
    KeyKind kind;
    uint8_t value;  // matrix position, joystick rule or action
};

// A keypad direction: the bits its press clears, and for each bit its release sets,
// the keypad keys whose hold keeps that bit cleared.
struct JoystickRule {
    uint8_t press;
    struct {
        uint8_t bit;
        uint8_t unless[2];  // key numbers, 0 = none
    } release[2];
};

enum JoystickKey : uint8_t { KP7, KP8, KP9, KP4, KP6, KP1, KP2, KP3, JOYSTICK_KEYS };

constexpr JoystickRule JoystickRules[JOYSTICK_KEYS] = {
    /* 7 */ {JOY_UP | JOY_LEFT, {{JOY_UP, {72, 0}}, {JOY_LEFT, {75, 0}}}},
    /* 8 */ {JOY_UP, {{JOY_UP, {71, 73}}, {0, {0, 0}}}},
    /* 9 */ {JOY_UP | JOY_RIGHT, {{JOY_UP, {72, 0}}, {JOY_RIGHT, {77, 0}}}},
    /* 4 */ {JOY_LEFT, {{JOY_LEFT, {71, 79}}, {0, {0, 0}}}},
    /* 6 */ {JOY_RIGHT, {{JOY_RIGHT, {73, 81}}, {0, {0, 0}}}},
    /* 1 */ {JOY_DOWN | JOY_LEFT, {{JOY_LEFT, {75, 0}}, {JOY_DOWN, {80, 0}}}},
    /* 2 */ {JOY_DOWN, {{JOY_DOWN, {79, 81}}, {0, {0, 0}}}},
    /* 3 */ {JOY_DOWN | JOY_RIGHT, {{JOY_RIGHT, {77, 0}}, {JOY_DOWN, {80, 0}}}},
};

constexpr std::array<KeyEntry, 128> KeyTable = [] {
    std::array<KeyEntry, 128> t{};
    auto matrix = [&](int key, uint8_t position) { t[size_t(key)] = {KIND_MATRIX, position}; };
    auto action = [&](int key, KeyAction a) { t[size_t(key)] = {KIND_ACTION, a}; };

    const uint8_t digits[10] = {pos(7, 0), pos(7, 3), pos(1, 0), pos(1, 3), pos(2, 0),
                                pos(2, 3), pos(3, 0), pos(3, 3), pos(4, 0), pos(4, 3)};
    for (int i = 0; i < 10; i++) matrix(2 + i, digits[i]);          // 1 .. 0
    matrix(12, pos(5, 0)), matrix(78, pos(5, 0));                    // "-", keypad "+": +
    matrix(13, pos(5, 3)), matrix(74, pos(5, 3));                    // "=", keypad "-": -
    matrix(14, pos(0, 0));                                           // Backspace: INST/DEL
    matrix(15, pos(7, 2)), matrix(29, pos(7, 2)), matrix(101, pos(7, 2));  // Tab, Ctrls: CTRL
    const uint8_t qwerty[10] = {pos(7, 6), pos(1, 1), pos(1, 6), pos(2, 1), pos(2, 6),
                                pos(3, 1), pos(3, 6), pos(4, 1), pos(4, 6), pos(5, 1)};
    for (int i = 0; i < 10; i++) matrix(16 + i, qwerty[i]);         // Q .. P
    matrix(26, pos(5, 6));                                           // "[": @
    matrix(27, pos(6, 1)), matrix(55, pos(6, 1));                    // "]", keypad "*": *
    matrix(28, pos(0, 1)), matrix(100, pos(0, 1));                   // Enters: RETURN
    const uint8_t asdf[9] = {pos(1, 2), pos(1, 5), pos(2, 2), pos(2, 5), pos(3, 2),
                             pos(3, 5), pos(4, 2), pos(4, 5), pos(5, 2)};
    for (int i = 0; i < 9; i++) matrix(30 + i, asdf[i]);            // A .. L
    matrix(39, pos(5, 5));                                           // ";": colon
    matrix(40, pos(6, 2));                                           // "'": semicolon
    matrix(41, pos(7, 1));                                           // "`": LEFT ARROW
    matrix(42, MATRIX_LEFT_SHIFT);                                   // left Shift
    matrix(43, pos(6, 5));                                           // backslash: =
    const uint8_t zxcv[7] = {pos(1, 4), pos(2, 7), pos(2, 4), pos(3, 7), pos(3, 4), pos(4, 7), pos(4, 4)};
    for (int i = 0; i < 7; i++) matrix(44 + i, zxcv[i]);            // Z .. M
    matrix(51, pos(5, 7)), matrix(52, pos(5, 4));                    // "," "."
    matrix(53, pos(6, 7)), matrix(104, pos(6, 7));                   // "/", keypad "/"
    matrix(54, pos(6, 4));                                           // right Shift: RIGHT SHIFT
    matrix(56, pos(7, 5)), matrix(105, pos(7, 5));                   // Alts: the logo key
    matrix(57, pos(7, 4));                                           // Space
    matrix(58, pos(7, 7));                                           // Caps Lock: RUN/STOP
    const uint8_t function_keys[4] = {pos(0, 4), pos(0, 5), pos(0, 6), pos(0, 3)};
    for (int i = 0; i < 4; i++) {
        matrix(59 + 2 * i, function_keys[i]);           // F1 F3 F5 F7
        matrix(60 + 2 * i, shifted(function_keys[i]));  // F2 F4 F6 F8
    }
    matrix(86, pos(6, 6)), matrix(97, pos(6, 6));                    // 102nd key, Page Down: UP ARROW
    matrix(89, pos(6, 3));                                           // Home: CLR/HOME
    matrix(91, pos(6, 0));                                           // Page Up: POUND
    matrix(94, pos(0, 2)), matrix(92, shifted(pos(0, 2)));           // Right, Left
    matrix(96, pos(0, 7)), matrix(90, shifted(pos(0, 7)));           // Down, Up
    matrix(99, pos(0, 0)), matrix(98, shifted(pos(0, 0)));           // Delete, Insert

    const int keypad[JOYSTICK_KEYS] = {71, 72, 73, 75, 77, 79, 80, 81};
    for (int i = 0; i < JOYSTICK_KEYS; i++) t[size_t(keypad[i])] = {KIND_JOYSTICK, uint8_t(i)};
    t[PCKEY_ESCAPE] = t[PCKEY_KP_5] = {KIND_FIRE, 0};

    action(67, ACTION_FETCH);               // F9
    action(68, ACTION_FETCH_ADD);           // F10
    action(87, ACTION_SOUND);               // F11
    action(88, ACTION_MONITOR);             // F12
    action(69, ACTION_NUM_LOCK);
    action(70, ACTION_SCROLL_LOCK);
    action(103, ACTION_PRINT_SCREEN);
    action(84, ACTION_SYSRQ);
    action(83, ACTION_KEYPAD_POINT);
    action(95, ACTION_NMI);                 // End: RESTORE
    action(106, ACTION_RESET);              // Break
    action(102, ACTION_PAUSE);
    return t;
}();

inline void press_position(uint8_t position) { matrix_key_down(position >> 3 & 7, uint8_t(1 << (position & 7))); }
inline void release_position(uint8_t position) { matrix_key_up(position >> 3 & 7, uint8_t(1 << (position & 7))); }

inline bool ctrl_alt_held() { return held(PCKEY_LEFT_CTRL) && held(PCKEY_LEFT_ALT); }

// The console number of F1..F12, 0 for other keys.
int function_key_number(int key)
{
    if (key >= PCKEY_F1 && key <= PCKEY_F10) return key - PCKEY_F1 + 1;
    if (key == PCKEY_F11) return 11;
    if (key == PCKEY_F12) return 12;
    return 0;
}

void matrix_event(bool pressed, uint8_t position)
{
    if (pressed) {
        if (position & WITH_SHIFT) press_position(MATRIX_LEFT_SHIFT);
        press_position(position);
        return;
    }
    release_position(position);
    // The real left Shift keeps SHIFT down.
    if ((position & WITH_SHIFT) && !held(PCKEY_LEFT_SHIFT)) release_position(MATRIX_LEFT_SHIFT);
}

void joystick_event(bool pressed, const JoystickRule& rule)
{
    if (pressed) {
        *KeypadJoystick &= uint8_t(~rule.press);
        return;
    }
    for (const auto& release : rule.release) {
        bool kept = false;
        for (uint8_t key : release.unless) kept |= key && held(key);
        if (!kept) *KeypadJoystick |= release.bit;
    }
}

void action_event(bool pressed, KeyAction action)
{
    if (action == ACTION_NUM_LOCK) {
        // Each stroke of the locking key swaps the joysticks when it is let go.
        if (pressed) {
            Joystick1 = Joystick2 = 0xFF;
            console_keyboard_set_leds();
        } else {
            hotkey_joystick_swap();
        }
        return;
    }
    if (pressed) return;  // the other actions happen when the key is let go
    switch (action) {
    case ACTION_FETCH: hotkey_fetch_step(held(PCKEY_LEFT_SHIFT)); break;
    case ACTION_FETCH_ADD: hotkey_fetch_add_step(held(PCKEY_LEFT_SHIFT)); break;
    case ACTION_SOUND: hotkey_sound_toggle(); break;
    case ACTION_MONITOR:
        // With Ctrl it is the snapshot request.
        if (held(PCKEY_LEFT_CTRL) || held(PCKEY_RIGHT_CTRL))
            hotkey_snapshot();
        else
            hotkey_monitor();
        break;
    case ACTION_SCROLL_LOCK:
        if (held(PCKEY_LEFT_SHIFT))
            hotkey_emulate_ratio_step();
        else
            hotkey_update_ratio_step();
        break;
    case ACTION_PRINT_SCREEN:
        if (held(PCKEY_LEFT_ALT) || held(PCKEY_RIGHT_ALT)) hotkey_quit();
        hotkey_autofire_toggle(held(PCKEY_ESCAPE));
        break;
    case ACTION_SYSRQ: hotkey_quit();
    case ACTION_KEYPAD_POINT:
        if (ctrl_alt_held()) hotkey_quit();
        break;
    case ACTION_NMI: hotkey_nmi(); break;
    case ACTION_RESET: hotkey_reset(); break;
    case ACTION_PAUSE: hotkey_pause(); break;
    case ACTION_NUM_LOCK: break;
    }
}

// ---- Scan codes to key events -------------------------------------------------------

// One byte through the prefix decoding: the key number of a completed key (with the
// release bit of the last byte in `released`), or 0.
int decode(uint8_t byte, bool& released)
{
    released = byte & SCAN_RELEASE;
    int low = byte & 0x7F;
    Prefix state = PrefixState;
    PrefixState = PREFIX_NONE;
    switch (state) {
    case PREFIX_NONE:
        if (byte == SCAN_E0) PrefixState = PREFIX_E0;
        else if (byte == SCAN_E1) PrefixState = PREFIX_E1;
        else return low;
        return 0;
    case PREFIX_E0:
        return ExtendedKeys[size_t(low)];
    case PREFIX_E1:
        if (low == 0x1D) PrefixState = PREFIX_E1_1D;
        return 0;
    case PREFIX_E1_1D:
        return low == 69 ? int(PCKEY_PAUSE) : 0;
    }
    return 0;
}

// Holds every key the user holds pressed again, after the typing let them go.
void press_held_keys()
{
    for (int key = 1; key < 128; key++)
        if (held(key) && KeyTable[size_t(key)].kind == KIND_MATRIX) matrix_event(true, KeyTable[size_t(key)].value);
}

void forget_input()
{
    InputCount = 0;
    PrefixState = PREFIX_NONE;
    memset(KeyDown, 0, sizeof KeyDown);
    InputGeneration++;
}

void apply_settings(const struct termios& settings) { terminal_set_settings(&settings); }

}  // namespace

// ---- The terminal -----------------------------------------------------------------------

void console_keyboard_init()
{
    if (KeyboardRaw) return;
    if (terminal_ioctl(KDGKBMODE, reinterpret_cast<unsigned long>(&SavedKeyboardMode)) != 0) {
        perror("Can't get the keyboard mode (KDGKBMODE)");
        abort();
    }
    if (terminal_ioctl(KDSKBMODE, K_RAW) != 0) {
        perror("Can't set the keyboard to raw mode (KDSKBMODE)");
        abort();
    }
    KeyboardRaw = true;
    console_keyboard_set_leds();
    SettingsSaved = terminal_get_settings(&SavedSettings) == 0;
    if (SettingsSaved) {
        RawSettings = SavedSettings;
        RawSettings.c_iflag &= ~tcflag_t(INPCK | ISTRIP | INLCR | ICRNL | IXON | IXANY);
        RawSettings.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO);
        RawSettings.c_cc[VMIN] = 1;
        RawSettings.c_cc[VTIME] = 0;
        apply_settings(RawSettings);
    }
    forget_input();
}

void console_keyboard_restore() { console_keyboard_line_mode(); }

void console_keyboard_line_mode()
{
    if (!KeyboardRaw) return;
    terminal_ioctl(KDSETLED, LEDS_FOLLOW_LOCKS);
    terminal_ioctl(KDSKBMODE, unsigned(SavedKeyboardMode));
    if (SettingsSaved) apply_settings(SavedSettings);
    KeyboardRaw = false;
}

void console_keyboard_raw_mode()
{
    if (KeyboardRaw) return;
    forget_input();
    matrix_release_all();
    // A keypad direction held when the terminal was given away is not held now.
    *KeypadJoystick = 0xFF;
    KeyboardRaw = true;
    console_keyboard_set_leds();
    if (SettingsSaved) apply_settings(RawSettings);
    terminal_ioctl(KDSKBMODE, K_RAW);
}

int console_led_value()
{
    return (KeypadJoystick == &Joystick2 ? LED_NUM : 0) | (Autofire ? LED_SCR : 0) | (EmulateRatio == 1 ? LED_CAP : 0);
}

void console_keyboard_set_leds()
{
    if (KeyboardRaw) terminal_ioctl(KDSETLED, unsigned(console_led_value()));
}

void console_keyboard_emergency_restore()
{
    if (!KeyboardRaw) return;
    terminal_ioctl(KDSETLED, LEDS_FOLLOW_LOCKS);
    terminal_ioctl(KDSKBMODE, unsigned(SavedKeyboardMode));
    if (SettingsSaved) terminal_set_settings(&SavedSettings);
    KeyboardRaw = false;
}

// ---- The poll ---------------------------------------------------------------------------

bool console_key_held(int key) { return key >= 0 && key < 128 && held(key); }

void console_key_event(int key, bool pressed)
{
    if (key <= 0 || key >= 128) return;
    if (int number = function_key_number(key); number && ctrl_alt_held()) {
        // Ctrl+Alt+F1..F12 shows another console, and does nothing else.
        console_switch_to(number);
        return;
    }
    const KeyEntry& entry = KeyTable[size_t(key)];
    switch (entry.kind) {
    case KIND_NONE: break;
    case KIND_MATRIX:
        matrix_event(pressed, entry.value);
        if (key == PCKEY_DELETE && !pressed && ctrl_alt_held()) hotkey_quit();
        break;
    case KIND_JOYSTICK: joystick_event(pressed, JoystickRules[entry.value]); break;
    case KIND_FIRE:
        if (pressed)
            *KeypadJoystick &= uint8_t(~JOY_FIRE);
        else
            *KeypadJoystick |= JOY_FIRE;
        break;
    case KIND_ACTION: action_event(pressed, KeyAction(entry.value)); break;
    }
}

void console_keyboard_poll()
{
    console_switch_service();
    if (KeyboardRaw) {
        InputCount += int(terminal_read_keys(Input + InputCount, size_t(INPUT_BUFFER - InputCount)));
        unsigned generation = InputGeneration;
        bool pressed_one = false;
        int i = 0;
        for (; i < InputCount; i++) {
            uint8_t byte = Input[i];
            // A press and the release after it never reach the machine in one frame:
            // after the first press, a release or a prefix waits for the next poll.
            if (pressed_one && (byte & SCAN_RELEASE)) break;
            bool released;
            int key = decode(byte, released);
            if (!key) continue;
            bool repeat = !released && held(key);
            if (released)
                KeyDown[key >> 3] &= uint8_t(~(1 << (key & 7)));
            else
                KeyDown[key >> 3] |= uint8_t(1 << (key & 7));
            if (repeat) continue;  // the console's own auto-repeat
            console_key_event(key, !released);
            if (generation != InputGeneration) break;  // the terminal was given away meanwhile
            if (!released) pressed_one = true;
        }
        if (generation == InputGeneration) {
            memmove(Input, Input + i, size_t(InputCount - i));
            InputCount -= i;
        }
    }
    if (Autofire && held(PCKEY_ESCAPE)) *KeypadJoystick ^= JOY_FIRE;
}

void console_typing_done() { press_held_keys(); }

// ---- The pause ----------------------------------------------------------------------------

void hotkey_pause()
{
    Sound->pause();
    console_keyboard_line_mode();
    console_text_mode();
    fputs("Come back...\n", stdout);
    fflush(stdout);
    for (;;) {
        int c = terminal_read_line_char();
        if (c == '\n') break;
        if (c >= 0) continue;
        if (errno == EINTR && !quit_signal_pending()) continue;
        if (quit_signal_pending()) return;  // leaving: the exit path finds the terminal given back
        break;  // the end of the input: go on
    }
    console_graphics_mode();
    console_keyboard_raw_mode();
    Sound->resume();
}
