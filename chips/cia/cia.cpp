// Placeholder until the CIA module lands: unconnected registers.
#include "chips/cia/cia.h"

#include <cstring>

#include "core/scheduler.h"

CiaState Cia1, Cia2;
uint8_t KeyMatrix[256];
uint8_t Joystick1 = 0xFF, Joystick2 = 0xFF;
uint8_t* KeypadJoystick = &Joystick2;
uint8_t* OtherJoystick = &Joystick1;
bool Autofire = false;

namespace {
uint8_t read_unconnected(uint32_t) { return 0xFF; }
void write_ignored(uint32_t, uint8_t) {}
constexpr RegisterHandlers Unconnected = {read_unconnected, write_ignored};
}  // namespace

const RegisterHandlers Cia1Registers[CIA_REGISTER_COUNT] = {
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
};
const RegisterHandlers Cia2Registers[CIA_REGISTER_COUNT] = {
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
};

void cia1_timer_a_action() { Cia1.action_a = CYCLE_IDLE; scheduler_recompute(); }
void cia1_timer_b_action() { Cia1.action_b = CYCLE_IDLE; scheduler_recompute(); }
void cia2_timer_a_action() { Cia2.action_a = CYCLE_IDLE; scheduler_recompute(); }
void cia2_timer_b_action() { Cia2.action_b = CYCLE_IDLE; scheduler_recompute(); }
void cia_tod_tick(CiaState&) {}
void cia_reset()
{
    Cia1.action_a = Cia1.action_b = Cia2.action_a = Cia2.action_b = CYCLE_IDLE;
}
void cia_report(const CiaState&, int) {}
void matrix_key_down(int, uint8_t) {}
void matrix_key_up(int, uint8_t) {}
void matrix_release_all() { memset(KeyMatrix, 0xFF, sizeof KeyMatrix); }
