// Placeholder until the hotkey actions land.
#include "app/hotkeys.h"

#include "app/startup.h"
#include "core/scheduler.h"
#include "monitor/monitor.h"

void hotkey_fetch_step(bool) {}
void hotkey_fetch_add_step(bool) {}
void hotkey_sound_toggle() {}
void hotkey_monitor() { monitor_request(); }
void hotkey_joystick_swap() {}
void hotkey_autofire_toggle() {}
void hotkey_emulate_ratio_step() {}
void hotkey_update_ratio_step() {}
void hotkey_nmi() { nmi_request(); }
void hotkey_reset() { machine_reset(); }
void hotkey_quit() { quit_emulator(0); }
