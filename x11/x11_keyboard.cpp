#include "x11/x11_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cstring>

#include "app/hotkeys.h"
#include "app/settings.h"
#include "app/startup.h"
#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "x11/x11_display.h"

uint8_t XKeyState[32];
bool NumLockStrokes = false;

namespace {

// Key positions: column (port A line) in bits 3-5, row (port B bit) in bits 0-2,
// bit 6 for LEFT SHIFT pressed with the key.
constexpr uint8_t pos(int column, int row) { return uint8_t(column << 3 | row); }
constexpr uint8_t WITH_SHIFT = 0x40;
constexpr uint8_t shifted(uint8_t position) { return position | WITH_SHIFT; }

constexpr uint8_t LEFT_SHIFT = pos(1, 7);
constexpr int PC_SHIFT_L = 50;  // the PC key whose hold keeps LEFT SHIFT down
constexpr int PC_ESCAPE = 9;    // the fire key that autofire repeats
constexpr int PC_NUM_LOCK = 77;
constexpr int PC_CONTROL_L = 37, PC_CONTROL_R = 109;

// Joystick bits.
constexpr uint8_t JOY_UP = 1, JOY_DOWN = 2, JOY_LEFT = 4, JOY_RIGHT = 8, JOY_FIRE = 16;

enum KeyKind : uint8_t { KEY_NONE, KEY_MATRIX, KEY_JOYSTICK, KEY_FIRE, KEY_ACTION };
enum KeyAction : uint8_t {
    ACTION_FETCH, ACTION_FETCH_ADD, ACTION_SOUND, ACTION_MONITOR, ACTION_NUM_LOCK,
    ACTION_AUTOFIRE, ACTION_SCROLL_LOCK, ACTION_NMI, ACTION_RESET, ACTION_QUIT,
};

struct KeyEntry {
    KeyKind kind;
    uint8_t value;  // position, joystick rule, or action
};

// A keypad direction: the bits a press clears, and for each bit a release sets, the
// keypad keys whose hold keeps it cleared.
struct JoystickRule {
    uint8_t press;
    struct {
        uint8_t bit;
        uint8_t unless[2];  // PC key codes 79..89, 0 = none
    } release[2];
};

enum JoystickKey : uint8_t { KP7, KP8, KP9, KP4, KP6, KP1, KP2, KP3, JOYSTICK_KEY_COUNT };

constexpr JoystickRule JoystickRules[JOYSTICK_KEY_COUNT] = {
    /* KP_7 */ {JOY_UP | JOY_LEFT, {{JOY_UP, {80, 0}}, {JOY_LEFT, {83, 0}}}},
    /* KP_8 */ {JOY_UP, {{JOY_UP, {79, 81}}, {0, {0, 0}}}},
    /* KP_9 */ {JOY_UP | JOY_RIGHT, {{JOY_UP, {80, 0}}, {JOY_RIGHT, {85, 0}}}},
    /* KP_4 */ {JOY_LEFT, {{JOY_LEFT, {79, 87}}, {0, {0, 0}}}},
    /* KP_6 */ {JOY_RIGHT, {{JOY_RIGHT, {81, 89}}, {0, {0, 0}}}},
    /* KP_1 */ {JOY_DOWN | JOY_LEFT, {{JOY_LEFT, {83, 0}}, {JOY_DOWN, {88, 0}}}},
    /* KP_2 */ {JOY_DOWN, {{JOY_DOWN, {87, 89}}, {0, {0, 0}}}},
    /* KP_3 */ {JOY_DOWN | JOY_RIGHT, {{JOY_RIGHT, {85, 0}}, {JOY_DOWN, {88, 0}}}},
};

// What each PC key code does.
constexpr std::array<KeyEntry, 256> KeyTable = [] {
    std::array<KeyEntry, 256> t{};
    auto matrix = [&](int code, uint8_t position) { t[code] = {KEY_MATRIX, position}; };
    auto joystick = [&](int code, JoystickKey key) { t[code] = {KEY_JOYSTICK, key}; };
    auto action = [&](int code, KeyAction a) { t[code] = {KEY_ACTION, a}; };

    // Digits 1..9, 0.
    const uint8_t digits[10] = {pos(7, 0), pos(7, 3), pos(1, 0), pos(1, 3), pos(2, 0),
                                pos(2, 3), pos(3, 0), pos(3, 3), pos(4, 0), pos(4, 3)};
    for (int i = 0; i < 10; i++) matrix(10 + i, digits[i]);
    matrix(20, pos(5, 0)), matrix(86, pos(5, 0));                     // minus, KP_Add: +
    matrix(21, pos(5, 3)), matrix(82, pos(5, 3));                     // equal, KP_Subtract: -
    matrix(22, pos(0, 0)), matrix(107, pos(0, 0));                    // BackSpace, Delete: INST/DEL
    matrix(23, pos(7, 2)), matrix(37, pos(7, 2)), matrix(109, pos(7, 2));  // Tab, Controls: CTRL
    const uint8_t qwerty[10] = {pos(7, 6), pos(1, 1), pos(1, 6), pos(2, 1), pos(2, 6),
                                pos(3, 1), pos(3, 6), pos(4, 1), pos(4, 6), pos(5, 1)};
    for (int i = 0; i < 10; i++) matrix(24 + i, qwerty[i]);
    matrix(34, pos(5, 6));                                            // bracketleft: @
    matrix(35, pos(6, 1)), matrix(63, pos(6, 1));                     // bracketright, KP_Multiply: *
    matrix(36, pos(0, 1)), matrix(108, pos(0, 1));                    // Return, KP_Enter: RETURN
    const uint8_t asdf[9] = {pos(1, 2), pos(1, 5), pos(2, 2), pos(2, 5), pos(3, 2),
                             pos(3, 5), pos(4, 2), pos(4, 5), pos(5, 2)};
    for (int i = 0; i < 9; i++) matrix(38 + i, asdf[i]);
    matrix(47, pos(5, 5));                                            // semicolon: colon
    matrix(48, pos(6, 2));                                            // apostrophe: semicolon
    matrix(49, pos(7, 1));                                            // grave: LEFT ARROW
    matrix(50, LEFT_SHIFT);                                           // Shift_L
    matrix(51, pos(6, 5));                                            // backslash: =
    const uint8_t zxcv[7] = {pos(1, 4), pos(2, 7), pos(2, 4), pos(3, 7), pos(3, 4), pos(4, 7), pos(4, 4)};
    for (int i = 0; i < 7; i++) matrix(52 + i, zxcv[i]);
    matrix(59, pos(5, 7)), matrix(60, pos(5, 4));                     // comma, period
    matrix(61, pos(6, 7)), matrix(112, pos(6, 7));                    // slash, KP_Divide
    matrix(62, pos(6, 4));                                            // Shift_R: RIGHT SHIFT
    matrix(64, pos(7, 5)), matrix(113, pos(7, 5));                    // Alts: the logo key
    matrix(65, pos(7, 4));                                            // space
    matrix(66, pos(7, 7));                                            // Caps_Lock: RUN/STOP
    const uint8_t function_keys[4] = {pos(0, 4), pos(0, 5), pos(0, 6), pos(0, 3)};
    for (int i = 0; i < 4; i++) {
        matrix(67 + 2 * i, function_keys[i]);           // F1 F3 F5 F7
        matrix(68 + 2 * i, shifted(function_keys[i]));  // F2 F4 F6 F8
    }
    matrix(94, pos(6, 6)), matrix(105, pos(6, 6));                    // 102nd key, Next: UP ARROW
    matrix(97, pos(6, 3));                                            // Home: CLR/HOME
    matrix(99, pos(6, 0));                                            // Prior: POUND
    matrix(102, pos(0, 2)), matrix(104, pos(0, 7));                   // Right, Down
    matrix(100, shifted(pos(0, 2))), matrix(98, shifted(pos(0, 7)));  // Left, Up
    matrix(106, shifted(pos(0, 0)));                                  // Insert

    const JoystickKey keypad[8] = {KP7, KP8, KP9, KP4, KP6, KP1, KP2, KP3};
    const int keypad_codes[8] = {79, 80, 81, 83, 85, 87, 88, 89};
    const int keypad_alternates[8] = {147, 148, 149, 150, 152, 153, 154, 155};
    for (int i = 0; i < 8; i++) joystick(keypad_codes[i], keypad[i]), joystick(keypad_alternates[i], keypad[i]);
    t[9] = t[84] = t[151] = {KEY_FIRE, 0};                            // Escape, KP_5

    action(75, ACTION_FETCH);        // F9
    action(76, ACTION_FETCH_ADD);    // F10
    action(95, ACTION_SOUND);        // F11
    action(96, ACTION_MONITOR);      // F12
    action(77, ACTION_NUM_LOCK);     // Num_Lock
    action(111, ACTION_AUTOFIRE);    // Print
    action(78, ACTION_SCROLL_LOCK);  // Scroll_Lock
    action(103, ACTION_NMI);         // End: RESTORE
    action(114, ACTION_RESET);       // Break
    action(92, ACTION_QUIT);         // SysRq
    return t;
}();

// Which PC key each keysym is. Keypad keys are found by either of their keysyms.
struct KeysymKey {
    unsigned long keysym;
    uint8_t pc_code;
};

constexpr KeysymKey PcLayout[] = {
    {XK_Escape, 9}, {XK_1, 10}, {XK_2, 11}, {XK_3, 12}, {XK_4, 13}, {XK_5, 14}, {XK_6, 15}, {XK_7, 16},
    {XK_8, 17}, {XK_9, 18}, {XK_0, 19}, {XK_minus, 20}, {XK_equal, 21}, {XK_BackSpace, 22}, {XK_Tab, 23},
    {XK_q, 24}, {XK_w, 25}, {XK_e, 26}, {XK_r, 27}, {XK_t, 28}, {XK_y, 29}, {XK_u, 30}, {XK_i, 31},
    {XK_o, 32}, {XK_p, 33}, {XK_bracketleft, 34}, {XK_bracketright, 35}, {XK_Return, 36},
    {XK_Control_L, 37}, {XK_a, 38}, {XK_s, 39}, {XK_d, 40}, {XK_f, 41}, {XK_g, 42}, {XK_h, 43},
    {XK_j, 44}, {XK_k, 45}, {XK_l, 46}, {XK_semicolon, 47}, {XK_apostrophe, 48}, {XK_grave, 49},
    {XK_Shift_L, 50}, {XK_backslash, 51}, {XK_z, 52}, {XK_x, 53}, {XK_c, 54}, {XK_v, 55}, {XK_b, 56},
    {XK_n, 57}, {XK_m, 58}, {XK_comma, 59}, {XK_period, 60}, {XK_slash, 61}, {XK_Shift_R, 62},
    {XK_KP_Multiply, 63}, {XK_Alt_L, 64}, {XK_space, 65}, {XK_Caps_Lock, 66}, {XK_F1, 67}, {XK_F2, 68},
    {XK_F3, 69}, {XK_F4, 70}, {XK_F5, 71}, {XK_F6, 72}, {XK_F7, 73}, {XK_F8, 74}, {XK_F9, 75},
    {XK_F10, 76}, {XK_Num_Lock, 77}, {XK_Scroll_Lock, 78}, {XK_KP_7, 79}, {XK_KP_Home, 79},
    {XK_KP_8, 80}, {XK_KP_Up, 80}, {XK_KP_9, 81}, {XK_KP_Prior, 81}, {XK_KP_Subtract, 82},
    {XK_KP_4, 83}, {XK_KP_Left, 83}, {XK_KP_5, 84}, {XK_KP_Begin, 84}, {XK_KP_6, 85}, {XK_KP_Right, 85},
    {XK_KP_Add, 86}, {XK_KP_1, 87}, {XK_KP_End, 87}, {XK_KP_2, 88}, {XK_KP_Down, 88}, {XK_KP_3, 89},
    {XK_KP_Next, 89}, {XK_KP_0, 90}, {XK_KP_Insert, 90}, {XK_KP_Decimal, 91}, {XK_KP_Delete, 91},
    {XK_Sys_Req, 92}, {XK_less, 94}, {XK_F11, 95}, {XK_F12, 96}, {XK_Home, 97}, {XK_Up, 98},
    {XK_Prior, 99}, {XK_Left, 100}, {XK_Right, 102}, {XK_End, 103}, {XK_Down, 104}, {XK_Next, 105},
    {XK_Insert, 106}, {XK_Delete, 107}, {XK_KP_Enter, 108}, {XK_Control_R, 109}, {XK_Pause, 110},
    {XK_Print, 111}, {XK_KP_Divide, 112}, {XK_Alt_R, 113}, {XK_Break, 114}, {XK_Super_L, 115},
    {XK_Super_R, 116}, {XK_Menu, 117},
};

constexpr int PC_SYSRQ = 92, PC_BREAK = 114;

int pc_code_of(unsigned long keysym)
{
    for (const KeysymKey& key : PcLayout)
        if (key.keysym == keysym) return key.pc_code;
    return 0;
}

// Server key code -> PC key code, and the PC key the same physical key gives with a
// modifier held (the PC keyboard sends SysRq for Alt+Print and Break for Ctrl+Pause).
struct ServerKey {
    uint8_t plain;
    uint8_t with_modifier;
    unsigned modifier;
};
ServerKey ServerKeys[256];
// The PC key a held server key was pressed as, so that its release matches.
uint8_t PressedAs[256];

inline bool pc_key_held(int code) { return XKeyState[code >> 3] >> (code & 7) & 1; }

inline void press_position(uint8_t position) { matrix_key_down(position >> 3 & 7, uint8_t(1 << (position & 7))); }
inline void release_position(uint8_t position) { matrix_key_up(position >> 3 & 7, uint8_t(1 << (position & 7))); }

void matrix_event(bool pressed, uint8_t position)
{
    if (pressed) {
        if (position & WITH_SHIFT) press_position(LEFT_SHIFT);
        press_position(position);
    } else {
        release_position(position);
        if ((position & WITH_SHIFT) && !pc_key_held(PC_SHIFT_L)) release_position(LEFT_SHIFT);
    }
}

void joystick_event(bool pressed, const JoystickRule& rule)
{
    if (pressed) {
        *KeypadJoystick &= uint8_t(~rule.press);
        return;
    }
    for (const auto& release : rule.release) {
        bool kept = false;
        for (uint8_t code : release.unless) kept |= code && pc_key_held(code);
        if (!kept) *KeypadJoystick |= release.bit;
    }
}

void action_event(bool pressed, KeyAction action)
{
    if (action == ACTION_NUM_LOCK) {
        hotkey_joystick_select(pressed ? 2 : 1);
        return;
    }
    if (pressed) return;  // the other actions happen when the key is let go
    switch (action) {
    case ACTION_FETCH: hotkey_fetch_step(pc_key_held(PC_SHIFT_L)); break;
    case ACTION_FETCH_ADD: hotkey_fetch_add_step(pc_key_held(PC_SHIFT_L)); break;
    case ACTION_SOUND: hotkey_sound_toggle(); break;
    case ACTION_MONITOR:
        // With Ctrl it is the snapshot request.
        if (pc_key_held(PC_CONTROL_L) || pc_key_held(PC_CONTROL_R))
            hotkey_snapshot();
        else
            hotkey_monitor();
        break;
    case ACTION_AUTOFIRE: hotkey_autofire_toggle(pc_key_held(PC_ESCAPE)); break;
    case ACTION_SCROLL_LOCK:
        if (pc_key_held(PC_SHIFT_L))
            hotkey_emulate_ratio_step();
        else
            hotkey_update_ratio_step();
        break;
    case ACTION_NMI: hotkey_nmi(); break;
    case ACTION_RESET: hotkey_reset(); break;
    case ACTION_QUIT: hotkey_quit();
    case ACTION_NUM_LOCK: break;
    }
}

void release_all_keys()
{
    memset(XKeyState, 0, sizeof XKeyState);
    matrix_release_all();
}

}  // namespace

void x11_server_key_event(bool pressed, unsigned server_keycode, unsigned state)
{
    server_keycode &= 255;
    int code;
    if (pressed) {
        code = x11_translate_key(int(server_keycode), state);
        PressedAs[server_keycode] = uint8_t(code);
    } else {
        code = PressedAs[server_keycode] ? PressedAs[server_keycode] : x11_translate_key(int(server_keycode), state);
        PressedAs[server_keycode] = 0;
    }
    if (code == PC_NUM_LOCK && NumLockStrokes) {
        // The table takes Num Lock for a locking key that reports its press at one
        // stroke and its release at the next; here every stroke reports both.
        if (!pressed) return;
        x11_key_event(KeypadJoystick != &Joystick2, code);
        return;
    }
    if (code) x11_key_event(pressed, code);
}

namespace {

void keymap_event(const XKeymapEvent& event)
{
    release_all_keys();
    for (int server_code = 0; server_code < 256; server_code++) {
        if (!(event.key_vector[server_code >> 3] >> (server_code & 7) & 1)) continue;
        int code = x11_translate_key(server_code, 0);
        if (code) XKeyState[code >> 3] |= uint8_t(1 << (code & 7));
    }
    for (int code = 0; code < 256; code++)
        if (pc_key_held(code)) x11_key_event(true, code);
}

}  // namespace


void x11_build_key_translation(int min_code, int max_code, const unsigned long* keysyms, int per_code)
{
    memset(ServerKeys, 0, sizeof ServerKeys);
    for (int code = min_code; code <= max_code && code < 256; code++) {
        if (code < 0) continue;
        const unsigned long* syms = keysyms + size_t(code - min_code) * size_t(per_code);
        ServerKey& key = ServerKeys[code];
        // The unshifted keysym names the key; a key with none of its own (only a
        // shifted one, as the keypad digits have) is named by the next.
        for (int level = 0; level < per_code && level < 2 && !key.plain; level++) key.plain = uint8_t(pc_code_of(syms[level]));
        if (per_code > 1 && syms[1] == XK_Sys_Req && key.plain != PC_SYSRQ)
            key.with_modifier = PC_SYSRQ, key.modifier = Mod1Mask;
        if (per_code > 1 && syms[1] == XK_Break && key.plain != PC_BREAK)
            key.with_modifier = PC_BREAK, key.modifier = ControlMask;
    }
}

int x11_translate_key(int server_keycode, unsigned state)
{
    if (server_keycode < 0 || server_keycode > 255) return 0;
    const ServerKey& key = ServerKeys[server_keycode];
    if (key.with_modifier && (state & key.modifier)) return key.with_modifier;
    return key.plain;
}

void x11_keyboard_init()
{
    memset(XKeyState, 0, sizeof XKeyState);
    memset(PressedAs, 0, sizeof PressedAs);
    Display* display = X11.display;
    if (!display) return;

    int min_code = 0, max_code = 0, per_code = 0;
    XDisplayKeycodes(display, &min_code, &max_code);
    KeySym* keysyms = XGetKeyboardMapping(display, KeyCode(min_code), max_code - min_code + 1, &per_code);
    if (keysyms) {
        x11_build_key_translation(min_code, max_code, keysyms, per_code);
        XFree(keysyms);
    }
    // Under the keyboard extension Num Lock reports a press and a release per stroke.
    int opcode, event, error, major = XkbMajorVersion, minor = XkbMinorVersion;
    NumLockStrokes = XkbQueryExtension(display, &opcode, &event, &error, &major, &minor);

    if (!Options.keypad_chosen) {
        XKeyboardState keyboard;
        XGetKeyboardControl(display, &keyboard);
        bool led2 = keyboard.led_mask & 2;
        KeypadJoystick = led2 ? &Joystick2 : &Joystick1;
        OtherJoystick = led2 ? &Joystick1 : &Joystick2;
    }
    Joystick1 = Joystick2 = 0xFF;
    x11_set_leds(0x40 | 8 | 1);
}

void x11_keyboard_restore()
{
    if (!X11.display) return;
    XAutoRepeatOn(X11.display);
    x11_set_leds(0);
    XFlush(X11.display);
}

void x11_set_leds(int flags)
{
    Display* display = X11.display;
    if (!display) return;
    XKeyboardControl control = {};
    if (flags == 0) {
        control.led_mode = LedModeOff;
        XChangeKeyboardControl(display, KBLedMode, &control);
        return;
    }
    auto set_led = [&](int led, bool on) {
        control.led = led;
        control.led_mode = on ? LedModeOn : LedModeOff;
        XChangeKeyboardControl(display, KBLed | KBLedMode, &control);
    };
    if (flags & 0x40) set_led(2, KeypadJoystick == &Joystick2);
    if (flags & 8) set_led(1, Autofire);
    if (flags & 1) set_led(3, UpdateRatio == 1);
}

void x11_repeat_on()
{
    if (!X11.display) return;
    XAutoRepeatOn(X11.display);
    XFlush(X11.display);
}

void x11_frame_input() { x11_poll_events(); }

void x11_poll_events()
{
    Display* display = X11.display;
    // Only what has arrived now; later events wait for the next frame. So does a key
    // that has already changed in this poll, with every event after it: each press and
    // each release stays in the matrix for a frame at least, also when the emulation
    // could not poll for a while and finds a whole word typed meanwhile.
    uint8_t changed[32] = {};
    for (int n = display ? XEventsQueued(display, QueuedAfterReading) : 0; n > 0; n--) {
        XEvent event;
        XPeekEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            unsigned code = event.xkey.keycode & 255;
            uint8_t bit = uint8_t(1 << (code & 7));
            if (changed[code >> 3] & bit) break;
            changed[code >> 3] |= bit;
        }
        XNextEvent(display, &event);
        switch (event.type) {
        case KeyPress:
        case KeyRelease:
            x11_server_key_event(event.type == KeyPress, event.xkey.keycode, event.xkey.state);
            break;
        case FocusIn:
            XAutoRepeatOff(display);
            release_all_keys();
            break;
        case FocusOut:
            XAutoRepeatOn(display);
            release_all_keys();
            break;
        case KeymapNotify:
            keymap_event(event.xkeymap);
            break;
        case Expose:
            RedrawAll = 1;
            break;
        case ConfigureNotify:
            x11_set_view(event.xconfigure.width, event.xconfigure.height);
            break;
        case ClientMessage:
            if (event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == X11.wm_delete_window)
                quit_emulator(0);
            break;
        default:
            break;
        }
    }
    // Autofire: a held Escape fires on every other frame.
    if (Autofire && pc_key_held(PC_ESCAPE)) *KeypadJoystick ^= JOY_FIRE;
}

void x11_key_event(bool pressed, int keycode)
{
    if (keycode < 0 || keycode > 255) return;
    if (pressed)
        XKeyState[keycode >> 3] |= uint8_t(1 << (keycode & 7));
    else
        XKeyState[keycode >> 3] &= uint8_t(~(1 << (keycode & 7)));

    const KeyEntry& entry = KeyTable[keycode];
    switch (entry.kind) {
    case KEY_NONE: break;
    case KEY_MATRIX: matrix_event(pressed, entry.value); break;
    case KEY_JOYSTICK: joystick_event(pressed, JoystickRules[entry.value]); break;
    case KEY_FIRE:
        if (pressed)
            *KeypadJoystick &= uint8_t(~JOY_FIRE);
        else
            *KeypadJoystick |= JOY_FIRE;
        break;
    case KEY_ACTION: action_event(pressed, KeyAction(entry.value)); break;
    }
}

void x11_typing_done()
{
    for (int code = 0; code < 256; code++)
        if (pc_key_held(code)) x11_key_event(true, code);
}
