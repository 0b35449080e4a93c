// The VIC's register file, colour RAM, raster interrupt and memory pointers.
#include <cstdio>
#include <cstring>

#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/scheduler.h"

VicState Vic;
SpriteState Sprites[8];
int32_t LastSpriteDrawn = 10;
int VicFetch = 13;
int VicFetchAdd = 2;
uint8_t ColourRam[1024];
uint8_t LineBuffer[LINE_BUFFER_SIZE];

namespace {

constexpr uint32_t BACKGROUND_MARK_WORD = 0x10101010u;
constexpr uint32_t colour_word(uint8_t colour) { return uint32_t(colour & 15) * 0x01010101u; }
// Four border or background pixel bytes: the colour with the background mark.
constexpr uint32_t marked_colour_word(uint8_t colour) { return colour_word(colour) | BACKGROUND_MARK_WORD; }
// Four pixel bytes of sprite n: its colour with its number in the owner bits.
constexpr uint32_t sprite_colour_word(uint32_t n, uint8_t colour)
{
    return colour_word(colour) | (n * 32) * 0x01010101u;
}

// The register number of an address in any of the VIC's mirrors.
inline uint32_t reg_of(uint32_t address) { return address & 0x3F; }

// The raster interrupt of line L falls VicFetch cycles before line L's action; a line
// already past comes in the next frame.
void schedule_raster_irq()
{
    uint32_t fetch_point = Vic.line_action_cycle - uint32_t(VicFetch);
    uint32_t irq = fetch_point + uint32_t((Vic.raster_compare - Vic.raster_line) * VIC_CYCLES_PER_LINE);
    if (int32_t(irq - (fetch_point - VIC_CYCLES_PER_LINE)) < 0) irq += VIC_CYCLES_PER_FRAME;
    Vic.irq_action_cycle = irq;
    scheduler_recompute();
}

void set_raster_compare(int32_t line)
{
    if (line == Vic.raster_compare) return;
    Vic.raster_compare = line;
    schedule_raster_irq();
}

// Read-modify-write opcodes that can reach $D019: their dummy write of the old value
// acknowledges every latched source.
constexpr bool is_rmw_opcode(uint8_t op)
{
    switch (op) {
    case 0x0E: case 0x1E: case 0x2E: case 0x3E: case 0x4E: case 0x5E: case 0x6E: case 0x7E:
    case 0xCE: case 0xDE: case 0xEE: case 0xFE:
    case 0x03: case 0x0F: case 0x13: case 0x1B: case 0x1F: case 0x23: case 0x2F: case 0x33:
    case 0x3B: case 0x3F: case 0x43: case 0x4F: case 0x53: case 0x5B: case 0x5F: case 0x63:
    case 0x6F: case 0x73: case 0x7B: case 0x7F: case 0xC3: case 0xCF: case 0xD3: case 0xDB:
    case 0xDF: case 0xE3: case 0xEF: case 0xF3: case 0xFB: case 0xFF:
        return true;
    default:
        return false;
    }
}

// --- read handlers ---------------------------------------------------------------

uint8_t vic_read_stored(uint32_t a) { return Vic.regs[reg_of(a)]; }
// Bit 7 is bit 8 of the visible raster line.
uint8_t vic_read_control1(uint32_t) { return uint8_t(Vic.regs[0x11] | ((vic_visible_line() >> 1) & 0x80)); }
uint8_t vic_read_raster(uint32_t) { return uint8_t(vic_visible_line()); }
uint8_t vic_read_lightpen_x(uint32_t) { return 0xE0; }
uint8_t vic_read_lightpen_y(uint32_t) { return 0x01; }
uint8_t vic_read_control2(uint32_t) { return Vic.regs[0x16] | 0xC0; }
uint8_t vic_read_memory_pointers(uint32_t) { return Vic.regs[0x18] | 0x01; }
uint8_t vic_read_irq_status(uint32_t) { return Vic.regs[0x19] | 0x70; }
uint8_t vic_read_irq_enable(uint32_t) { return Vic.regs[0x1A] | 0xF0; }
uint8_t vic_read_sprite_sprite_collision(uint32_t)
{
    uint8_t v = Vic.regs[0x1E];
    Vic.regs[0x1E] = 0;
    return v;
}
uint8_t vic_read_sprite_data_collision(uint32_t)
{
    uint8_t v = Vic.regs[0x1F];
    Vic.regs[0x1F] = 0;
    return v;
}
// Colour registers hold four bits; the rest reads as 1.
uint8_t vic_read_colour(uint32_t a) { return Vic.regs[reg_of(a)] | 0xF0; }

// --- write handlers --------------------------------------------------------------

void vic_write_stored(uint32_t a, uint8_t v) { Vic.regs[reg_of(a)] = v; }
void vic_write_ignored(uint32_t, uint8_t) {}

void vic_write_sprite_y(uint32_t a, uint8_t v)
{
    uint32_t r = reg_of(a);
    Vic.regs[r] = v;
    sprite_set_start_line(int(r >> 1), v + 1);
}

void vic_write_sprite_x(uint32_t a, uint8_t v)
{
    uint32_t r = reg_of(a);
    Vic.regs[r] = v;
    sprite_set_x(int(r >> 1));
}

void vic_write_sprite_x_high(uint32_t, uint8_t v)
{
    Vic.regs[0x10] = v;
    for (int n = 0; n < 8; n++) sprite_set_x(n);
}

// $D01B, $D01C, $D01D: priority, multicolour, X expansion.
void vic_write_sprite_mode(uint32_t a, uint8_t v)
{
    Vic.regs[reg_of(a)] = v;
    sprites_set_variants();
}

void vic_write_control1(uint32_t, uint8_t v)
{
    vic_d011_midline(v);
    Vic.regs[0x11] = v & 0x7F;
    Vic.written_yscroll = v & 7;
    set_raster_compare(((v & 0x80) << 1) + (Vic.raster_compare & 0xFF));
    vic_select_renderer();
}

void vic_write_raster(uint32_t, uint8_t v)
{
    Vic.regs[0x12] = v;
    set_raster_compare((Vic.raster_compare & 0x100) + v);
}

void vic_write_control2(uint32_t, uint8_t v)
{
    Vic.regs[0x16] = v;
    Vic.xscroll = v & 7;
    vic_select_renderer();
}

void vic_write_memory_pointers(uint32_t, uint8_t v)
{
    Vic.regs[0x18] = v;
    vic_recompute_pointers();
}

void vic_write_irq_status(uint32_t, uint8_t v)
{
    uint8_t& latch = Vic.regs[0x19];
    latch &= uint8_t(~(v | 0x80));
    if (latch & Vic.regs[0x1A]) {
        // An enabled source is still latched. The opcode under PC is the instruction
        // doing this write.
        if (is_rmw_opcode(mem_read(Cpu.pc)))
            latch = 0;
        else
            latch |= 0x80;
    }
    vic_update_irq_line();
}

void vic_write_irq_enable(uint32_t, uint8_t v)
{
    Vic.regs[0x1A] = v & 7;
    // Masking every latched source drops the request; enabling a latched one raises nothing.
    if ((Vic.regs[0x19] & 0x80) && (Vic.regs[0x19] & v & 7) == 0) {
        Vic.regs[0x19] &= 0x7F;
        vic_update_irq_line();
    }
}

void vic_write_colour(uint32_t a, uint8_t v) { Vic.regs[reg_of(a)] = v & 0x0F; }

void vic_write_border(uint32_t, uint8_t v)
{
    Vic.regs[0x20] = v & 0x0F;
    Vic.border_word = marked_colour_word(v);
}

void vic_write_background0(uint32_t, uint8_t v)
{
    Vic.regs[0x21] = v & 0x0F;
    Vic.background_word = marked_colour_word(v);
}

void vic_write_sprite_colour(uint32_t a, uint8_t v)
{
    uint32_t r = reg_of(a);
    Vic.regs[r] = v & 0x0F;
    uint32_t n = r - 0x27;
    Sprites[n].colour_word = sprite_colour_word(n, v);
}

uint8_t colour_ram_read(uint32_t a) { return uint8_t((ColourRam[a & 0x3FF] >> 4) | 0xF0); }
void colour_ram_write(uint32_t a, uint8_t v) { ColourRam[a & 0x3FF] = uint8_t((v & 0x0F) << 4); }

}  // namespace

const RegisterHandlers VicRegisters[VIC_REGISTER_COUNT] = {
    {vic_read_stored, vic_write_sprite_x},    // $D000 sprite 0 X
    {vic_read_stored, vic_write_sprite_y},    // $D001 sprite 0 Y
    {vic_read_stored, vic_write_sprite_x},    // $D002 sprite 1 X
    {vic_read_stored, vic_write_sprite_y},    // $D003 sprite 1 Y
    {vic_read_stored, vic_write_sprite_x},    // $D004 sprite 2 X
    {vic_read_stored, vic_write_sprite_y},    // $D005 sprite 2 Y
    {vic_read_stored, vic_write_sprite_x},    // $D006 sprite 3 X
    {vic_read_stored, vic_write_sprite_y},    // $D007 sprite 3 Y
    {vic_read_stored, vic_write_sprite_x},    // $D008 sprite 4 X
    {vic_read_stored, vic_write_sprite_y},    // $D009 sprite 4 Y
    {vic_read_stored, vic_write_sprite_x},    // $D00A sprite 5 X
    {vic_read_stored, vic_write_sprite_y},    // $D00B sprite 5 Y
    {vic_read_stored, vic_write_sprite_x},    // $D00C sprite 6 X
    {vic_read_stored, vic_write_sprite_y},    // $D00D sprite 6 Y
    {vic_read_stored, vic_write_sprite_x},    // $D00E sprite 7 X
    {vic_read_stored, vic_write_sprite_y},    // $D00F sprite 7 Y
    {vic_read_stored, vic_write_sprite_x_high},  // $D010 sprite X bit 8
    {vic_read_control1, vic_write_control1},  // $D011 control 1: raster bit 8, ECM, BMM, DEN, RSEL, YSCROLL
    {vic_read_raster, vic_write_raster},      // $D012 raster line / compare line
    {vic_read_lightpen_x, vic_write_ignored}, // $D013 light pen X
    {vic_read_lightpen_y, vic_write_ignored}, // $D014 light pen Y
    {vic_read_stored, vic_write_stored},      // $D015 sprite enable
    {vic_read_control2, vic_write_control2},  // $D016 control 2: MCM, CSEL, XSCROLL
    {vic_read_stored, vic_write_stored},      // $D017 sprite Y expansion
    {vic_read_memory_pointers, vic_write_memory_pointers},  // $D018 screen and character set
    {vic_read_irq_status, vic_write_irq_status},            // $D019 interrupt latch
    {vic_read_irq_enable, vic_write_irq_enable},            // $D01A interrupt enable
    {vic_read_stored, vic_write_sprite_mode}, // $D01B sprite-data priority
    {vic_read_stored, vic_write_sprite_mode}, // $D01C sprite multicolour
    {vic_read_stored, vic_write_sprite_mode}, // $D01D sprite X expansion
    {vic_read_sprite_sprite_collision, vic_write_ignored},  // $D01E sprite-sprite collision
    {vic_read_sprite_data_collision, vic_write_ignored},    // $D01F sprite-data collision
    {vic_read_colour, vic_write_border},      // $D020 border colour
    {vic_read_colour, vic_write_background0}, // $D021 background colour 0
    {vic_read_colour, vic_write_colour},      // $D022 background colour 1
    {vic_read_colour, vic_write_colour},      // $D023 background colour 2
    {vic_read_colour, vic_write_colour},      // $D024 background colour 3
    {vic_read_colour, vic_write_colour},      // $D025 sprite multicolour 0
    {vic_read_colour, vic_write_colour},      // $D026 sprite multicolour 1
    {vic_read_colour, vic_write_sprite_colour},  // $D027 sprite 0 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D028 sprite 1 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D029 sprite 2 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D02A sprite 3 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D02B sprite 4 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D02C sprite 5 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D02D sprite 6 colour
    {vic_read_colour, vic_write_sprite_colour},  // $D02E sprite 7 colour
};
static_assert(sizeof VicRegisters / sizeof VicRegisters[0] == 47);

const RegisterHandlers ColourRamHandlers = {colour_ram_read, colour_ram_write};

void vic_update_irq_line() { Scheduler.irq_line = ((Vic.regs[0x19] | Cia1.regs[13]) & 0x80) != 0; }

int vic_visible_line()
{
    // A line becomes readable VicFetch + VicFetchAdd cycles before its action.
    uint32_t visible_from = Vic.line_action_cycle - uint32_t(VicFetch + VicFetchAdd);
    if (int32_t(Cpu.cycles - visible_from) >= 0) return Vic.raster_line;
    return Vic.raster_line == 0 ? VIC_LINES_PER_FRAME - 1 : Vic.raster_line - 1;
}

void vic_raster_irq_action()
{
    Vic.irq_action_cycle += VIC_CYCLES_PER_FRAME;
    scheduler_recompute();
    Vic.regs[0x19] |= 0x01;
    if (Vic.regs[0x1A] & 0x01) {
        Vic.regs[0x19] |= 0x80;
        irq_request();
    }
}

void vic_recompute_pointers()
{
    // CIA2 port A bits 0-1 select the bank inverted; an input bit counts as 1.
    uint32_t bank = ~uint32_t(Cia2.regs[0]) & Cia2.regs[2] & 3;
    uint8_t d018 = Vic.regs[0x18];
    Vic.bank_base = bank * 0x4000;
    Vic.matrix_base = Vic.bank_base + (d018 >> 4) * 0x400u;
    Vic.bitmap_base = Vic.bank_base + (d018 & 8) * 0x400u;
    uint32_t charset = Vic.bank_base + (d018 & 0x0E) * 0x400u;
    // Banks 0 and 2 see the Character ROM at $1000-$1FFF of the bank.
    if ((charset & 0x7000) == 0x1000)
        Vic.charset_base = CharacterRom + (charset & 0x0FFF);
    else
        Vic.charset_base = Ram + charset;
}

void vic_init()
{
    Vic.charset_base = CharacterRom;
    Vic.matrix_base = 0x0400;
    Vic.bank_base = 0;
    Vic.bitmap_base = 0;
    Vic.border_word = marked_colour_word(Vic.regs[0x20]);
    Vic.background_word = marked_colour_word(Vic.regs[0x21]);
    Vic.xscroll = Vic.regs[0x16] & 7;
    Vic.written_yscroll = Vic.regs[0x11] & 7;
    memset(SpriteStartMask, 0, sizeof SpriteStartMask);
    for (uint32_t n = 0; n < 8; n++) {
        Sprites[n].start_line = Vic.regs[2 * n + 1] + 1;
        SpriteStartMask[Sprites[n].start_line] |= uint8_t(1 << n);
        sprite_set_x(int(n));
        Sprites[n].colour_word = sprite_colour_word(n, Vic.regs[0x27 + n]);
    }
    sprites_set_variants();
    build_eight_pixel_table();
    vic_forget_text_lines();
}

void vic_reset()
{
    Vic.line_phase = phase_frame_end;
    Vic.first_visible_phase = phase_border;
    Vic.line_renderer = 0;
    Vic.raster_line = 0;
    Vic.raster_compare = 0;
    Vic.line_action_cycle = 0;
    Vic.irq_action_cycle = CYCLE_IDLE;
    Vic.vc_base = -40;
    Vic.row_counter = 8;
    Vic.colour_row = 0;
    for (SpriteState& s : Sprites) s.active_from = 0;
    SpriteActiveMask = 0;
    LastSpriteDrawn = 10;
    for (uint8_t& p : LineBuffer) p = 0x10;
    vic_forget_text_lines();
    frame_output_reset();
}

void vic_report()
{
    static const char* const ModeNames[8] = {
        "Text\n", "Multi-color-text\n", "Bitmap\n", "Multi-color-bitmap\n",
        "Extended-color-text\n", "Illegal\n", "Illegal\n", "Illegal\n",
    };
    // A character set in the Character ROM shows as $C000 plus its offset there.
    uint32_t charset;
    if (Vic.charset_base >= CharacterRom && Vic.charset_base < CharacterRom + CHARACTER_ROM_SIZE)
        charset = 0xC000 + uint32_t(Vic.charset_base - CharacterRom);
    else
        charset = uint32_t(Vic.charset_base - Ram);
    printf("VicFetch %d VicFetchAdd %d\n", VicFetch, VicFetchAdd);
    printf("Bank $%04X V-Ram $%04X B-Ram $%04X C-Ram $%04X\n", Vic.bank_base, Vic.matrix_base,
           Vic.bitmap_base, charset);
    printf("Displaymode: %s", ModeNames[Vic.line_renderer & 7]);
}
