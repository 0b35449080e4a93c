#include "app/machine_wiring.h"

#include "app/autotype.h"
#include "app/library.h"
#include "app/settings.h"
#include "app/startup.h"
#include "chips/cia/cia.h"
#include "chips/cia/cia_exact.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/vic.h"
#include "chips/vic/vic_exact.h"
#include "core/cpu_exact.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "drive/bus.h"
#include "drive/drive.h"
#include "drive/printer.h"
#include "monitor/disasm.h"
#include "monitor/monitor.h"

namespace {

// The reset's order: VIC, SID, the keys, both CIAs, the drive; no monitor action.
void reset_devices()
{
    vic_reset();
    vic_exact_reset();
    sid_reset();
    matrix_release_all();
    cia_reset();
    drive_reset();
    monitor_reset();
}

void rebase_devices(uint32_t amount)
{
    vic_exact_rebase(amount);
    sid_rebase(amount);
    Sound->rebase(amount);
    matrix_scans_rebase(amount);
    cia_exact_rebase(amount);
}

// After the frame's keyboard poll: the next step of the library text's typing, and the
// print commands that have ended.
void frame_tasks()
{
    if (AutotypeText && autotype_step() && Front->typing_done) Front->typing_done();
    printer_reap();
}

void disassemble_line(uint16_t address) { disassemble(address); }

FILE* open_rom(RomFile which)
{
    bool image = which == ROM_FILE_IMAGE;
    const char* file_name = image ? DEFAULT_IMAGE : DEFAULT_EXROM;
    if (FILE* f = fopen(file_name, "rb")) return f;
    const char* path = image ? lookup_setting("ZUVIMAGE", Options.image, file_name)
                             : lookup_setting("ZUVEXROM", Options.exrom, file_name);
    return path ? fopen(path, "rb") : nullptr;
}

template <size_t N>
void install(int first, const RegisterHandlers (&table)[N])
{
    memory_install(first, table, N);
}

}  // namespace

void machine_wire()
{
    memory_build();
    install(KIND_VIC_FIRST, VicRegisters);
    install(KIND_SID_FIRST, SidRegisterTable);
    memory_install(KIND_COLOUR_RAM, &ColourRamHandlers, 1);

    scheduler_bind(SLOT_VIC_LINE, &Vic.line_action_cycle, vic_line_action);
    scheduler_bind(SLOT_RASTER_IRQ, &Vic.irq_action_cycle, vic_raster_irq_action);
    scheduler_bind(SLOT_MONITOR, &MonitorActionCycle, monitor_slot_action);
    // The CIAs' register tables and their four slots.
    cia_select_standard();
    static_assert(SLOT_COUNT == 7, "every slot is bound above");
    scheduler_recompute();

    Hooks = {
        .reset_devices = reset_devices,
        .rebase_devices = rebase_devices,
        .frame_tasks = frame_tasks,
        .bus_trap = bus_trap,
        .monitor_request = monitor_fatal_request,
        .disassemble = disassemble_line,
        .quit = quit_emulator,
        .restore_host = restore_host,
        .open_rom = open_rom,
        .load_autoload = autoload_load,
    };
}

void machine_select_exact()
{
    cpu_select_exact();
    cia_select_exact();
    // After the CIAs: the VIC wraps their port writes that move its bank or the light pen.
    vic_select_exact();
    scheduler_bind(SLOT_VIC_LINE, &Vic.line_action_cycle, vic_exact_event);
    scheduler_bind(SLOT_RASTER_IRQ, &Vic.irq_action_cycle, vic_exact_raster_irq_action);
    scheduler_recompute();
}
