// A game controller read through the Linux event interface (/dev/input/event*), given
// to the machine as a joystick byte in the CIA's layout: bit 0 up, 1 down, 2 left,
// 3 right, 4 fire; 0 = active.
#pragma once

#include <cstdint>

// The axes that steer: the left stick and the D-pad reported as a hat.
enum GamepadAxis : int { GAMEPAD_STICK_X, GAMEPAD_STICK_Y, GAMEPAD_HAT_X, GAMEPAD_HAT_Y, GAMEPAD_AXES };

// What one controller reports, kept between its events.
struct GamepadState {
    int axis_min[GAMEPAD_AXES];
    int axis_max[GAMEPAD_AXES];
    int axis_flat[GAMEPAD_AXES];    // the device's own dead zone around the centre
    int8_t axis_side[GAMEPAD_AXES];  // -1, 0 or +1: past the dead zone on which side
    uint8_t dpad;                    // D-pad buttons held, as active-high joystick bits
    uint32_t fire;                   // fire buttons held, one bit per button code
};

// The capability bitmaps the event interface reports (bit n of byte n / 8): event
// types, key codes, absolute axes. A controller has a fire button and something that
// steers: a stick, a hat or D-pad buttons. Keyboards, mice and touchpads are not.
bool gamepad_is_controller(const uint8_t* event_bits, const uint8_t* key_bits, const uint8_t* abs_bits);

// A state with no button held, every axis centred, axes of `min`..`max` with no flat zone.
GamepadState gamepad_idle_state();
// Sets an axis's range and moves it to `value`.
void gamepad_set_axis(GamepadState& state, int axis, int min, int max, int flat, int value);
// One event (type, code, value as the event interface delivers them).
void gamepad_event(GamepadState& state, uint16_t type, uint16_t code, int32_t value);
// The joystick byte of a state: $FF when idle.
uint8_t gamepad_joystick(const GamepadState& state);

// Looks for the first controller in `directory` (normally "/dev/input") and keeps
// looking for one, plugged in later, while none is open. Prints one line saying which
// controller it took, or that there is none.
void gamepad_start(const char* directory);
// Reads what the controller sent since the last call and stores the joystick byte in
// `joystick`; takes up a controller plugged in meanwhile and lets go of one pulled
// out. Nothing happens before gamepad_start.
void gamepad_frame(uint8_t* joystick);
// Closes the controller and stops looking for one.
void gamepad_stop();
// True while a controller is open.
bool gamepad_connected();
