// The hardware-exact VIC's register file: every access first brings the chip up to its
// cycle; the raster counter read as the beam has it, the raster interrupt at cycle 1 of
// its line (2 of line 0) and at once when the compare line is made the current one, the
// interrupt register's four sources with the light pen, acknowledges as the chip takes
// them (a read-modify-write's first write acknowledges with the old value), and the
// light pen latched on the falling edge of joystick port 1's fire line once a frame.
#include "chips/cia/cia.h"
#include "chips/cia/cia_ports.h"
#include "chips/vic/vic_exact.h"
#include "chips/vic/vic_exact_cycles.h"
#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/scheduler.h"

namespace {

// The CIA port writes that reach the VIC, as installed before it: CIA2's PRA and DDRA
// (bank), CIA1's four port registers (light pen line).
struct CiaPortWrites {
    WriteHandler cia2[2];
    WriteHandler cia1[4];
};
CiaPortWrites PortWrites;

inline uint32_t reg_of(uint32_t address) { return address & 0x3F; }

// The VIC through its part of the cycle of this access.
inline void sync() { vic_exact_catch_up(Cpu.cycles); }

constexpr uint32_t colour_word(uint8_t colour) { return uint32_t(colour & 15) * 0x01010101u; }
constexpr uint32_t marked_colour_word(uint8_t colour) { return colour_word(colour) | 0x10101010u; }

// The interrupt register's bit 7: the OR of the enabled latched sources.
void update_irq()
{
    uint8_t& latch = Vic.regs[0x19];
    if (latch & Vic.regs[0x1A] & 0x0F)
        latch |= 0x80;
    else
        latch &= 0x7F;
    vic_update_irq_line();
}

void raise(uint8_t source)
{
    Vic.regs[0x19] |= source;
    update_irq();
}

void set_raster_compare(int32_t line)
{
    int32_t old = Vic.raster_compare;
    if (line == old) return;
    Vic.raster_compare = line;
    // The compare meets the line being counted: the interrupt comes at once.
    int now = vic_exact_raster_at(Cpu.cycles);
    if (line == now && old != now) raise(0x01);
    vic_exact_schedule_raster_irq();
}

// --- read handlers ---------------------------------------------------------------

uint8_t vic_exact_read_stored(uint32_t a) { return Vic.regs[reg_of(a)]; }
uint8_t vic_exact_read_control1(uint32_t)
{
    return uint8_t(Vic.regs[0x11] | ((vic_exact_raster_at(Cpu.cycles) >> 1) & 0x80));
}
uint8_t vic_exact_read_raster(uint32_t) { return uint8_t(vic_exact_raster_at(Cpu.cycles)); }
uint8_t vic_exact_read_lightpen_x(uint32_t) { return VicExact.lp_x; }
uint8_t vic_exact_read_lightpen_y(uint32_t) { return VicExact.lp_y; }
uint8_t vic_exact_read_control2(uint32_t) { return Vic.regs[0x16] | 0xC0; }
uint8_t vic_exact_read_memory_pointers(uint32_t) { return Vic.regs[0x18] | 0x01; }
uint8_t vic_exact_read_irq_status(uint32_t)
{
    sync();
    return Vic.regs[0x19] | 0x70;
}
uint8_t vic_exact_read_irq_enable(uint32_t) { return Vic.regs[0x1A] | 0xF0; }

// A collision register is cleared by its read; a collision from then on latches its
// interrupt source again.
uint8_t read_collisions(int reg)
{
    sync();
    uint8_t v = Vic.regs[reg];
    Vic.regs[reg] = 0;
    vic_exact_plan();
    return v;
}
uint8_t vic_exact_read_sprite_sprite_collision(uint32_t) { return read_collisions(0x1E); }
uint8_t vic_exact_read_sprite_data_collision(uint32_t) { return read_collisions(0x1F); }
uint8_t vic_exact_read_colour(uint32_t a) { return Vic.regs[reg_of(a)] | 0xF0; }

// --- write handlers --------------------------------------------------------------

void vic_exact_write_ignored(uint32_t, uint8_t) {}

void vic_exact_write_sprite_x(uint32_t a, uint8_t v)
{
    sync();
    uint32_t r = reg_of(a);
    Vic.regs[r] = v;
    sprite_set_x(int(r >> 1));
}

void vic_exact_write_sprite_y(uint32_t a, uint8_t v)
{
    sync();
    uint32_t r = reg_of(a);
    Vic.regs[r] = v;
    sprite_set_start_line(int(r >> 1), v + 1);
    vic_exact_plan();
}

void vic_exact_write_sprite_x_high(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x10] = v;
    for (int n = 0; n < 8; n++) sprite_set_x(n);
}

void vic_exact_write_control1(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x11] = v & 0x7F;
    Vic.written_yscroll = v & 7;
    vic_select_renderer();
    vic_exact_control1_written();
    set_raster_compare(((v & 0x80) << 1) + (Vic.raster_compare & 0xFF));
    vic_exact_watch_pages();
    vic_exact_plan();
}

void vic_exact_write_raster(uint32_t, uint8_t v)
{
    Vic.regs[0x12] = v;
    set_raster_compare((Vic.raster_compare & 0x100) + v);
}

void vic_exact_write_sprite_enable(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x15] = v;
    vic_exact_watch_pages();
    vic_exact_plan();
}

void vic_exact_write_control2(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x16] = v;
    Vic.xscroll = v & 7;
    vic_select_renderer();
}

// Clearing a sprite's Y expansion sets its flip-flop. Cleared in cycle 15, while the
// flip-flop was reset, MCBASE takes bits of MC and of itself mixed (the sprite crunch):
// the bits of $2A from both ANDed, those of $15 ORed.
void vic_exact_write_sprite_y_expansion(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x17] = v;
    int cycle = VicExact.cycle - 1;
    for (int n = 0; n < 8; n++) {
        VicExactSprite& s = VicExact.sprites[n];
        if ((v >> n) & 1 || s.expand) continue;
        s.expand = true;
        if (cycle == 15) s.mcbase = uint8_t((0x2A & (s.mcbase & s.mc)) | (0x15 & (s.mcbase | s.mc)));
    }
    vic_exact_plan();
}

void vic_exact_write_memory_pointers(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x18] = v;
    vic_recompute_pointers();
    vic_exact_watch_pages();
}

// Sources written as 1 are acknowledged.
void vic_exact_write_irq_status(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x19] &= uint8_t(~(v & 0x0F));
    update_irq();
}

// Enabling a latched source raises the request.
void vic_exact_write_irq_enable(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x1A] = v & 0x0F;
    update_irq();
    vic_exact_plan();
}

// $D01B, $D01C, $D01D: priority, multicolour, X expansion.
void vic_exact_write_sprite_mode(uint32_t a, uint8_t v)
{
    sync();
    Vic.regs[reg_of(a)] = v;
    sprites_set_variants();
    vic_exact_sprites_replan();
}

void vic_exact_write_colour(uint32_t a, uint8_t v)
{
    sync();
    Vic.regs[reg_of(a)] = v & 0x0F;
}

void vic_exact_write_border(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x20] = v & 0x0F;
    Vic.border_word = marked_colour_word(v);
}

void vic_exact_write_background0(uint32_t, uint8_t v)
{
    sync();
    Vic.regs[0x21] = v & 0x0F;
    Vic.background_word = marked_colour_word(v);
}

void vic_exact_write_sprite_colour(uint32_t a, uint8_t v)
{
    sync();
    uint32_t r = reg_of(a);
    Vic.regs[r] = v & 0x0F;
    uint32_t n = r - 0x27;
    Sprites[n].colour_word = colour_word(v) | (n * 32) * 0x01010101u;
}

uint8_t colour_ram_read(uint32_t a) { return uint8_t((ColourRam[a & 0x3FF] >> 4) | 0xF0); }

void colour_ram_write(uint32_t a, uint8_t v)
{
    sync();
    ColourRam[a & 0x3FF] = uint8_t((v & 0x0F) << 4);
}

// A write of the processor to a page the VIC fetches from. A new sprite pointer moves
// the pages of its sprite's data.
void ram_written(uint16_t address, uint8_t value)
{
    sync();
    Ram[address] = value;
    if (uint32_t(address - Vic.matrix_base - 0x3F8) < 8) vic_exact_watch_pages();
}

// CIA2's bank bits: the VIC's memory changes in the cycle of the write.
void cia2_bank_write(uint32_t address, uint8_t value, int port)
{
    sync();
    PortWrites.cia2[port](address, value);
    vic_exact_watch_pages();
}
void cia2_write_pra_exact(uint32_t a, uint8_t v) { cia2_bank_write(a, v, 0); }
void cia2_write_ddra_exact(uint32_t a, uint8_t v) { cia2_bank_write(a, v, 1); }

// CIA1's ports drive the keyboard lines, one of which is the fire line of port 1.
void cia1_port_write(uint32_t address, uint8_t value, int reg)
{
    PortWrites.cia1[reg](address, value);
    vic_exact_light_pen_input();
}
void cia1_write_pra_exact(uint32_t a, uint8_t v) { cia1_port_write(a, v, CIA_PRA); }
void cia1_write_prb_exact(uint32_t a, uint8_t v) { cia1_port_write(a, v, CIA_PRB); }
void cia1_write_ddra_exact(uint32_t a, uint8_t v) { cia1_port_write(a, v, CIA_DDRA); }
void cia1_write_ddrb_exact(uint32_t a, uint8_t v) { cia1_port_write(a, v, CIA_DDRB); }

}  // namespace

const RegisterHandlers VicExactRegisters[VIC_REGISTER_COUNT] = {
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D000 sprite 0 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D001 sprite 0 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D002 sprite 1 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D003 sprite 1 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D004 sprite 2 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D005 sprite 2 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D006 sprite 3 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D007 sprite 3 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D008 sprite 4 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D009 sprite 4 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D00A sprite 5 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D00B sprite 5 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D00C sprite 6 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D00D sprite 6 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x},    // $D00E sprite 7 X
    {vic_exact_read_stored, vic_exact_write_sprite_y},    // $D00F sprite 7 Y
    {vic_exact_read_stored, vic_exact_write_sprite_x_high},  // $D010 sprite X bit 8
    {vic_exact_read_control1, vic_exact_write_control1},  // $D011 control 1: raster bit 8, ECM, BMM, DEN, RSEL, YSCROLL
    {vic_exact_read_raster, vic_exact_write_raster},      // $D012 raster line / compare line
    {vic_exact_read_lightpen_x, vic_exact_write_ignored}, // $D013 light pen X (X / 2)
    {vic_exact_read_lightpen_y, vic_exact_write_ignored}, // $D014 light pen Y
    {vic_exact_read_stored, vic_exact_write_sprite_enable},  // $D015 sprite enable
    {vic_exact_read_control2, vic_exact_write_control2},  // $D016 control 2: MCM, CSEL, XSCROLL
    {vic_exact_read_stored, vic_exact_write_sprite_y_expansion},  // $D017 sprite Y expansion
    {vic_exact_read_memory_pointers, vic_exact_write_memory_pointers},  // $D018 screen and character set
    {vic_exact_read_irq_status, vic_exact_write_irq_status},            // $D019 interrupt latch
    {vic_exact_read_irq_enable, vic_exact_write_irq_enable},            // $D01A interrupt enable
    {vic_exact_read_stored, vic_exact_write_sprite_mode}, // $D01B sprite-data priority
    {vic_exact_read_stored, vic_exact_write_sprite_mode}, // $D01C sprite multicolour
    {vic_exact_read_stored, vic_exact_write_sprite_mode}, // $D01D sprite X expansion
    {vic_exact_read_sprite_sprite_collision, vic_exact_write_ignored},  // $D01E sprite-sprite collision
    {vic_exact_read_sprite_data_collision, vic_exact_write_ignored},    // $D01F sprite-data collision
    {vic_exact_read_colour, vic_exact_write_border},      // $D020 border colour
    {vic_exact_read_colour, vic_exact_write_background0}, // $D021 background colour 0
    {vic_exact_read_colour, vic_exact_write_colour},      // $D022 background colour 1
    {vic_exact_read_colour, vic_exact_write_colour},      // $D023 background colour 2
    {vic_exact_read_colour, vic_exact_write_colour},      // $D024 background colour 3
    {vic_exact_read_colour, vic_exact_write_colour},      // $D025 sprite multicolour 0
    {vic_exact_read_colour, vic_exact_write_colour},      // $D026 sprite multicolour 1
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D027 sprite 0 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D028 sprite 1 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D029 sprite 2 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D02A sprite 3 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D02B sprite 4 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D02C sprite 5 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D02D sprite 6 colour
    {vic_exact_read_colour, vic_exact_write_sprite_colour},  // $D02E sprite 7 colour
};
static_assert(sizeof VicExactRegisters / sizeof VicExactRegisters[0] == 47);

const RegisterHandlers VicExactColourRam = {colour_ram_read, colour_ram_write};

void vic_exact_schedule_raster_irq()
{
    int32_t line = Vic.raster_compare;
    if (line >= VIC_LINES_PER_FRAME) {
        Vic.irq_action_cycle = CYCLE_IDLE;
    } else {
        // Cycle 1 of the line, cycle 2 of line 0; a moment already past comes next frame.
        uint32_t at = VicExact.frame_start + uint32_t(line * VIC_CYCLES_PER_LINE) + (line == 0 ? 1 : 0);
        if (int32_t(at - Cpu.cycles) <= 0) at += VIC_CYCLES_PER_FRAME;
        Vic.irq_action_cycle = at;
    }
    scheduler_recompute();
}

void vic_exact_raster_irq_action()
{
    Vic.irq_action_cycle += VIC_CYCLES_PER_FRAME;
    scheduler_recompute();
    raise(0x01);
}

void vic_exact_light_pen_input()
{
    // The line is low where the keys, the joystick or CIA1's port B output pull it.
    uint8_t port_a = uint8_t(Cia1.regs[CIA_PRA] | ~Cia1.regs[CIA_DDRA]);
    uint8_t port_b = uint8_t(Cia1.regs[CIA_PRB] | ~Cia1.regs[CIA_DDRB]);
    bool high = (KeyMatrix[port_a] & Joystick1 & port_b) & 0x10;
    VicExactState& v = VicExact;
    bool fell = v.lp_high && !high;
    v.lp_high = high;
    if (!fell || v.lp_done) return;
    // The VIC sees the edge in the next cycle and latches the beam there: X / 2 and the line.
    uint32_t seen = Cpu.cycles + 1;
    v.lp_done = true;
    v.lp_x = uint8_t(VicCycles[vic_exact_cycle_at(seen)].x >> 1);
    v.lp_y = uint8_t(vic_exact_raster_at(seen));
    raise(0x08);
}

void vic_select_exact()
{
    memory_install(KIND_VIC_FIRST, VicExactRegisters, VIC_REGISTER_COUNT);
    memory_install(KIND_COLOUR_RAM, &VicExactColourRam, 1);
    const struct {
        int kind;
        WriteHandler* original;
        WriteHandler wrapper;
    } wraps[] = {
        {int(KIND_CIA2_FIRST) + CIA_PRA, &PortWrites.cia2[0], cia2_write_pra_exact},
        {int(KIND_CIA2_FIRST) + CIA_DDRA, &PortWrites.cia2[1], cia2_write_ddra_exact},
        {int(KIND_CIA1_FIRST) + CIA_PRA, &PortWrites.cia1[CIA_PRA], cia1_write_pra_exact},
        {int(KIND_CIA1_FIRST) + CIA_PRB, &PortWrites.cia1[CIA_PRB], cia1_write_prb_exact},
        {int(KIND_CIA1_FIRST) + CIA_DDRA, &PortWrites.cia1[CIA_DDRA], cia1_write_ddra_exact},
        {int(KIND_CIA1_FIRST) + CIA_DDRB, &PortWrites.cia1[CIA_DDRB], cia1_write_ddrb_exact},
    };
    for (const auto& w : wraps) {
        if (WriteHandlers[w.kind] == w.wrapper) continue;  // chosen before
        *w.original = WriteHandlers[w.kind];
        RegisterHandlers row = {ReadHandlers[w.kind], w.wrapper};
        memory_install(w.kind, &row, 1);
    }
    CpuExactWatchHook = ram_written;
    vic_exact_watch_pages();
}
