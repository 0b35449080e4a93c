/*
 * Run-time controls the front ends call from their key handling. Each control changes one piece of
 * emulator state and reports it as a status message, and some also light a keyboard LED through
 * the front end. The joystick controls keep KeypadJoystick and OtherJoystick pointing at the two
 * different ports, so a swap can tell the current port by comparing one pointer.
 */
#include "app/hotkeys.h"

#include <cstdio>

#include "app/snapshot.h"
#include "app/startup.h"
#include "chips/cia/cia.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/frontend.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"

namespace {

// Fire is held while this bit is clear, so setting it releases fire.
constexpr uint8_t JOYSTICK_FIRE = 0x10;
// Keyboard LED flags of FrontEnd::set_leds.
constexpr int LED_JOYSTICK = 0x40, LED_AUTOFIRE = 8, LED_RATIO = 1;

void status(const char* format, int value)
{
    // Room for 40 characters and the terminator; snprintf cuts longer text.
    char text[41];
    snprintf(text, sizeof text, format, value);
    show_status_message(text, STATUS_FRAMES);
}

}  // namespace

void hotkey_fetch_step(bool up)
{
    VicFetch += up ? 1 : -1;
    status("%d fetch", VicFetch);
}

void hotkey_fetch_add_step(bool up)
{
    VicFetchAdd += up ? 1 : -1;
    status("%d add", VicFetchAdd);
}

void hotkey_sound_toggle()
{
    Sound->toggle();
    show_status_message(SidOff ? "sound off" : "sound on", STATUS_FRAMES);
}

void hotkey_snapshot() { snapshot_request(); }

void hotkey_monitor() { monitor_request(); }

void hotkey_joystick_select(int number)
{
    KeypadJoystick = number == 2 ? &Joystick2 : &Joystick1;
    OtherJoystick = number == 2 ? &Joystick1 : &Joystick2;
    // Both ports go to 0xFF, every bit up, so no direction or fire stays held on the port the
    // keypad leaves.
    Joystick1 = Joystick2 = 0xFF;
    // Any number other than 2 selects joystick 1.
    status("Joystick %d", number == 2 ? 2 : 1);
    Front->set_leds(LED_JOYSTICK);
}

void hotkey_joystick_swap() { hotkey_joystick_select(KeypadJoystick == &Joystick2 ? 1 : 2); }

void hotkey_autofire_toggle(bool fire_key_held)
{
    Autofire = !Autofire;
    // Only the keypad's port is touched, and only when autofire has just been turned off.
    if (!Autofire && fire_key_held) *KeypadJoystick |= JOYSTICK_FIRE;
    show_status_message(Autofire ? "Autofire on" : "Autofire off", STATUS_FRAMES);
    Front->set_leds(LED_AUTOFIRE);
}

void hotkey_emulate_ratio_step()
{
    // Cycles 1, 2, 3, 4, 1: (4 & 3) + 1 = 1, and (2 & 3) + 1 = 3.
    EmulateRatio = (EmulateRatio & 3) + 1;
    status("1/%d emulate", EmulateRatio);
    Front->set_leds(LED_RATIO);
}

void hotkey_update_ratio_step()
{
    // The same 1 to 4 cycle as the emulate ratio, kept in its own variable.
    UpdateRatio = (UpdateRatio & 3) + 1;
    status("1/%d updates", UpdateRatio);
    Front->set_leds(LED_RATIO);
}

void hotkey_nmi() { nmi_request(); }
void hotkey_reset() { machine_reset(); }
void hotkey_quit() { quit_emulator(0); }
