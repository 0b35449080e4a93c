// Raster line sequencing: the line phases, bad lines, borders and the end of a frame.
#include <bit>
#include <cstring>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/frontend.h"
#include "core/scheduler.h"

namespace {

inline uint8_t border_byte() { return uint8_t(Vic.border_word); }

inline void fill_words(uint8_t* to, uint32_t word, int bytes)
{
    for (int i = 0; i < bytes; i += 4) memcpy(to + i, &word, 4);
}

// A line whose low three bits equal the vertical scroll fetches a character row and
// stops the processor for 43 cycles.
inline bool is_bad_line() { return (Vic.raster_line & 7) == Vic.written_yscroll; }

void fetch_row()
{
    if (Vic.row_counter > 7) Vic.vc_base += 40;
    Vic.colour_row = Vic.vc_base;
    Vic.row_counter = 0;
    // The video counter is 10 bits wide: a moved row wraps within the screen.
    const uint8_t* screen = Ram + Vic.matrix_base;
    int32_t base = Vic.vc_base;
    if (base >= 0 && base <= 1024 - 40) {
        for (int i = 0; i < 40; i++) Vic.char_codes[i] = uint32_t(screen[base + i]) << 3;
    } else {
        for (int i = 0; i < 40; i++) Vic.char_codes[i] = uint32_t(screen[(base + i) & 1023]) << 3;
    }
    Cpu.cycles += VIC_BAD_LINE_CYCLES;
}

// Without a fetched row the VIC shows the last byte of its bank: black unless it is 0.
void fill_idle()
{
    uint32_t word = Ram[Vic.bank_base + 0x3FFF] ? 0 : Vic.background_word;
    fill_words(LineBuffer + LINE_PICTURE_START, word, 320);
}

// Every sprite that is active, or enabled and starting on this line, from 7 down to 0.
void draw_sprites()
{
    uint8_t enabled = Vic.regs[0x15];
    if (!enabled) return;
    uint32_t due = SpriteActiveMask | (enabled & SpriteStartMask[Vic.raster_line & 255]);
    while (due) {
        int n = 31 - std::countl_zero(due);
        due ^= 1u << n;
        draw_sprite_line(n);
    }
    if (LastSpriteDrawn != 10) after_sprites();
}

// Sprites, side borders and output of a line whose picture pixels are filled.
void finish_picture_line(RowZone zone)
{
    // The 8 pixels before the picture are what xscroll shifts in: background colour.
    // Filled before the sprites so that a sprite there lies on top.
    fill_words(LineBuffer + LINE_PICTURE_START - 8, Vic.background_word, 8);
    draw_sprites();
    uint8_t* shown = LineBuffer + LINE_PICTURE_START - Vic.xscroll;
    uint8_t border = border_byte();
    if (!(Vic.regs[0x16] & 0x08)) {
        // 38 columns: the border covers 7 pixels on the left and 9 on the right.
        memset(shown, border, 7);
        memset(shown + 311, border, 9);
    }
    Front->emit_picture_line(Vic.raster_line, shown, border, zone);
}

void display_line()
{
    if (Vic.vc_base <= 959 && is_bad_line()) fetch_row();
    if (Vic.row_counter < 8)
        LineRenderers[Vic.line_renderer]();
    else
        fill_idle();
    finish_picture_line(RowZone::Band);
    Vic.row_counter++;
}

void open_border_line()
{
    fill_idle();
    finish_picture_line(RowZone::Open);
}

inline void border_line(RowZone zone) { Front->emit_border_line(Vic.raster_line, border_byte(), zone); }

void enter_display()
{
    sprites_resync();
    Vic.line_phase = phase_display;
}

}  // namespace

void vic_line_action()
{
    Vic.line_phase();
    Vic.raster_line++;
    Vic.line_action_cycle += VIC_CYCLES_PER_LINE;
    scheduler_line_moved();
}

void phase_vblank()
{
    if (Vic.raster_line == 18) {
        sprites_resync();
        Vic.line_phase = Vic.first_visible_phase;
    }
}

void phase_border()
{
    border_line(RowZone::Outer);
    if (Vic.raster_line == 47) Vic.line_phase = phase_top;
}

void phase_open_top()
{
    open_border_line();
    if (Vic.raster_line == 47) enter_display();
}

void phase_top()
{
    if (Vic.raster_line == 51) {
        // The vertical border is decided here; the chosen phase runs this line.
        uint8_t d011 = Vic.regs[0x11];
        if (!(d011 & 0x08))
            Vic.line_phase = phase_top24;
        else if (d011 & 0x10)
            enter_display();
        else
            Vic.line_phase = phase_border24;
        Vic.line_phase();
        return;
    }
    if (is_bad_line()) fetch_row();
    border_line(RowZone::Outer);
    Vic.row_counter++;
}

void phase_top24()
{
    if (is_bad_line()) fetch_row();
    border_line(RowZone::Band);
    Vic.row_counter++;
    if (Vic.raster_line == 54) {
        if (Vic.regs[0x11] & 0x10)
            enter_display();
        else
            Vic.line_phase = phase_border24;
    }
}

void phase_display()
{
    display_line();
    if (Vic.raster_line == 246 && !(Vic.regs[0x11] & 0x08)) {
        Vic.line_phase = phase_border24;
    } else if (Vic.raster_line == 250) {
        // 25 rows close the border; with the 24-row bit cleared by now it stays open.
        Vic.line_phase = (Vic.regs[0x11] & 0x08) ? phase_bottom : phase_open_bottom;
    }
}

void phase_border24()
{
    border_line(RowZone::Band);
    if (Vic.raster_line == 251) Vic.line_phase = phase_bottom;
}

void phase_bottom()
{
    border_line(RowZone::Outer);
    if (Vic.raster_line == 283) {
        Vic.line_phase = phase_frame_end;
        Vic.first_visible_phase = phase_border;
    }
}

void phase_open_bottom()
{
    open_border_line();
    if (Vic.raster_line == 282) {
        Vic.line_phase = phase_frame_end;
        Vic.first_visible_phase = phase_open_top;
    }
}

void phase_frame_end()
{
    if (Vic.raster_line != VIC_LINES_PER_FRAME - 1) return;
    Front->rewind_output();
    Vic.vc_base = -40;
    Vic.raster_line = -1;
    Vic.row_counter = 8;
    // A skipped frame keeps this phase: its lines only count.
    if (end_of_frame()) Vic.line_phase = phase_vblank;
}

void vic_d011_midline(uint8_t value)
{
    int32_t d = int32_t(Vic.line_action_cycle - Cpu.cycles);
    int32_t ys = value & 7;
    int32_t line = Vic.raster_line;
    if (line == 51 && ys == 2) {
        if (d > 27) {
            Vic.row_counter = 7;
            Vic.vc_base += d + 12;
        }
    } else if (line == 50 && ys == 2) {
        if (d >= 1 && d <= 4)
            Vic.vc_base += d + 35;
        else if (d == 5)
            Vic.vc_base += 40;
    }
    // The coming line was a bad line under the old scroll and its fetch has begun.
    if (line > 47 && ys != Vic.written_yscroll && (line & 7) == Vic.written_yscroll && d > 5 && d < VicFetch) {
        Vic.row_counter = 7;
        Vic.vc_base += 40;
    }
}
