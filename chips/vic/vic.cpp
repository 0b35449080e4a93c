// Placeholder until the VIC module lands: a line action that only keeps time.
#include "chips/vic/vic.h"

#include "chips/vic/frame_output.h"
#include "core/scheduler.h"

VicState Vic;
int VicFetch = 13;
int VicFetchAdd = 2;
uint8_t ColourRam[1024];
uint8_t LineBuffer[LINE_BUFFER_SIZE];

namespace {
// Every read through these handlers gives 0xFF and every write is dropped.
uint8_t read_unconnected(uint32_t) { return 0xFF; }
void write_ignored(uint32_t, uint8_t) {}
constexpr RegisterHandlers Unconnected = {read_unconnected, write_ignored};
}  // namespace

const RegisterHandlers VicRegisters[VIC_REGISTER_COUNT] = {
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
    Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected, Unconnected,
};
const RegisterHandlers ColourRamHandlers = Unconnected;

void vic_line_action()
{
    if (++Vic.raster_line == VIC_LINES_PER_FRAME) {
        Vic.raster_line = 0;
        end_of_frame();
    }
    // The next line action falls 63 cycles later; scheduler_recompute must follow so the scheduler
    // sees the moved slot 1.
    Vic.line_action_cycle += VIC_CYCLES_PER_LINE;
    scheduler_recompute();
}

// Slot 2 is parked at CYCLE_IDLE, so this action does not run again until something reschedules
// it.
void vic_raster_irq_action() { Vic.irq_action_cycle = CYCLE_IDLE; scheduler_recompute(); }
void vic_init() {}
void vic_reset()
{
    Vic.raster_line = 0;
    Vic.line_action_cycle = 0;
    Vic.irq_action_cycle = CYCLE_IDLE;
}
void vic_recompute_pointers() {}
void vic_report() {}
