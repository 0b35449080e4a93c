// The hardware-exact VIC's line: the cycle sequence of the PAL chip, the bad-line
// condition with BA and the c-accesses, the display and idle states with their
// counters, the graphics drawn 8 pixels per cycle, the border flip-flops, the rows
// handed to the front end, and the slot that brings the chip up at its own cycles.
#include "chips/vic/vic_exact.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "chips/vic/frame_output.h"
#include "chips/vic/vic_exact_cycles.h"
#include "chips/vic/vic_pixels.h"
#include "core/cpu.h"
#include "core/cpu_exact.h"
#include "core/frontend.h"
#include "core/scheduler.h"

VicExactState VicExact;

namespace {

// The raster lines handed to the front end, as the standard VIC hands them.
constexpr int FIRST_SHOWN_LINE = 19, LAST_SHOWN_LINE = 283;
// The rows the X11 front end copies always (the display window's lines).
constexpr int BAND_FIRST_LINE = 51, BAND_LAST_LINE = 250;
// The bad-line range of raster lines and the line whose DEN decides the frame's.
constexpr int BAD_LINES_FIRST = 0x30, BAD_LINES_LAST = 0xF7;
// No border colour of its own in the row (a pixel byte has 4 colour bits).
constexpr int32_t ROW_MIXED = -1;

inline uint8_t* pixels_of(int cycle) { return VicExact.pixels + VicCycles[cycle].x; }

inline uint32_t start_of_line(int line) { return VicExact.line_start + uint32_t((line - VicExact.line) * VIC_CYCLES_PER_LINE); }

// RAM page flags for a range of VIC addresses in the bank.
void watch(uint32_t first, uint32_t bytes)
{
    for (uint32_t page = first >> 8; page <= (first + bytes - 1) >> 8; page++) CpuExactWatch.pages[page & 0xFF] = 1;
}

bool is_bad_line(int line)
{
    return line >= BAD_LINES_FIRST && line <= BAD_LINES_LAST && (line & 7) == (Vic.regs[0x11] & 7) &&
           VicExact.den_seen;
}

// --- Graphics ----------------------------------------------------------------------

// The pixels of one column in the current mode: pattern byte, screen code x 8, colour
// RAM byte (colour x 16).
struct ModeColumn {
    int mode;
    const uint64_t* const* rows[4];
    uint64_t c0, c1, c2;

    ModeColumn() : mode(Vic.line_renderer)
    {
        for (int k = 0; k < 4; k++) rows[k] = TextRows[Vic.regs[0x21 + k]];
        c0 = multicolour_c0();
        c1 = multicolour_c1();
        c2 = multicolour_c2();
    }

    uint64_t pixels(uint32_t code, uint8_t colour, uint8_t pattern) const
    {
        switch (mode) {
        case 0: return text_pixels(rows[0], colour, pattern);
        case 1: return multicolour_text_pixels(c0, c1, c2, colour, pattern);
        case 2: return bitmap_pixels(code, pattern);
        case 3: return multicolour_bitmap_pixels(c0, code, colour, pattern);
        case 4: return text_pixels(rows[code >> 9], colour, pattern);
        default: return INVALID_MODE_PIXELS;
        }
    }

    // The g-access of display state: the character's row, or the bitmap's byte.
    uint8_t pattern(uint32_t code) const
    {
        const VicExactState& v = VicExact;
        if (mode & 2) return Ram[Vic.bitmap_base + (uint32_t(v.vc & 1023) << 3) + uint32_t(v.rc)];
        if (mode & 4) code &= 0x1F8;
        return Vic.charset_base[code + uint32_t(v.rc)];
    }
};

// The g-access of idle state: the bank's last byte, $39FF of it in extended colour mode.
inline uint8_t idle_pattern() { return Ram[Vic.bank_base + ((Vic.regs[0x11] & 0x40) ? 0x39FF : 0x3FFF)]; }

// The low `count` pixels of a word (count 0..8).
inline uint64_t low_pixels(int count) { return count >= 8 ? ~0ull : (1ull << (8 * count)) - 1; }

// The eight pixels of a cycle: the graphics load `word` at the pixel of the horizontal
// scroll; before it the pixels of the word loaded last that are still to come, or the
// zero pattern where a larger scroll leaves a gap.
inline uint64_t sequence(uint64_t word, int scroll, uint64_t zero)
{
    VicExactState& v = VicExact;
    uint64_t head = word << (8 * scroll);
    int left = v.gfx_scroll;
    uint64_t tail = left ? v.gfx_word >> (64 - 8 * left) : 0;
    uint64_t out = head | (tail & low_pixels(std::min(left, scroll)));
    if (scroll > left) out |= zero & low_pixels(scroll) & ~low_pixels(left);
    v.gfx_word = word;
    v.gfx_scroll = scroll;
    return out;
}

// A c-access: the screen code and colour of the next column into the line of c-data;
// in the first three cycles of BA the processor still holds the bus and the VIC reads
// $FF, with the colour nibble light grey.
inline void c_access(int cycle)
{
    VicExactState& v = VicExact;
    if (v.vmli >= 40) return;
    uint32_t at = uint32_t(v.vc) & 1023;
    bool bus = cycle >= v.ba_from + 3;
    Vic.char_codes[v.vmli] = uint32_t(bus ? Ram[Vic.matrix_base + at] : 0xFF) << 3;
    v.colours[v.vmli] = bus ? ColourRam[at] : 0xF0;
}

inline bool c_access_at(int cycle)
{
    const VicExactState& v = VicExact;
    return v.ba_from && cycle >= v.ba_from && cycle <= v.cacc_last;
}

// The counters of cycles first..last when no pixel is drawn.
void graphics_counters(int first, int last)
{
    VicExactState& v = VicExact;
    for (int k = first; k <= last; k++) {
        if (k >= G_FIRST_CYCLE && k <= G_LAST_CYCLE && v.display) {
            v.vc = (v.vc + 1) & 1023;
            v.vmli++;
        }
        if (k <= C_LAST_CYCLE && c_access_at(k)) c_access(k);
    }
    v.gfx_word = 0;
    v.gfx_scroll = Vic.xscroll;
}

// Cycles 16 to 55 at once, when nothing changes among them: the c-accesses, the line
// renderer over the 40 columns, and the pixels placed at the horizontal scroll.
void graphics_whole_line(const ModeColumn& m, uint64_t zero)
{
    VicExactState& v = VicExact;
    int scroll = Vic.xscroll;
    uint8_t* out = pixels_of(G_FIRST_CYCLE);
    if (v.display) {
        int32_t first = v.vc;
        if (c_access_at(G_FIRST_CYCLE)) {
            // The c-access of cycle 15 + i reads column i, after the g-access of i - 1.
            for (int i = 1; i < 40; i++) {
                v.vmli = i;
                v.vc = (first + i) & 1023;
                c_access(C_FIRST_CYCLE + i);
            }
        }
        Vic.vc_base = first;
        Vic.row_counter = v.rc;
        Vic.raster_line = v.line;
        ColourLineRenderers[m.mode](v.colours);
        v.vc = (first + 40) & 1023;
        v.vmli = 40;
        memcpy(out + scroll, LineBuffer + LINE_PICTURE_START, 320);
        v.gfx_word = load_pixels(LineBuffer + LINE_PICTURE_START + 312);
    } else {
        uint64_t word = m.pixels(0, 0, idle_pattern());
        for (int c = 0; c < 40; c++) store_pixels(out + scroll + 8 * c, word);
        v.gfx_word = word;
    }
    // Before the first column the word of cycle 15 (the zero pattern) ends.
    memset(out, uint8_t(zero), size_t(scroll));
    v.gfx_scroll = scroll;
}

// Whether cycles 16..55 can be drawn at once: no c-access there, or all of them reading
// the screen (BA low from cycle 12 on).
inline bool whole_line_possible()
{
    const VicExactState& v = VicExact;
    return !c_access_at(G_FIRST_CYCLE) || (v.ba_from <= BA_BAD_LINE_CYCLE && v.cacc_last == C_LAST_CYCLE);
}

// Cycles first..last of cycles 15..56: the g-accesses, the c-accesses and the pixels.
void graphics(int first, int last)
{
    VicExactState& v = VicExact;
    ModeColumn m;
    uint64_t zero = m.pixels(0, 0, 0);
    int scroll = Vic.xscroll;
    for (int k = first; k <= last; k++) {
        if (k == G_FIRST_CYCLE && last >= G_LAST_CYCLE && whole_line_possible()) {
            graphics_whole_line(m, zero);
            k = G_LAST_CYCLE;
            continue;
        }
        uint64_t word = zero;
        if (k >= G_FIRST_CYCLE && k <= G_LAST_CYCLE) {
            if (v.display) {
                int i = std::min(v.vmli, 39);
                uint32_t code = Vic.char_codes[i];
                word = m.pixels(code, v.colours[i], m.pattern(code));
                v.vc = (v.vc + 1) & 1023;
                v.vmli++;
            } else {
                word = m.pixels(0, 0, idle_pattern());
            }
        }
        store_pixels(pixels_of(k), sequence(word, scroll, zero));
        if (k <= C_LAST_CYCLE && c_access_at(k)) c_access(k);
    }
}

// --- Border ------------------------------------------------------------------------

// Pixels from..to-1 of a cycle in the border colour.
inline void border_pixels(int cycle, int from, int to, uint64_t colour)
{
    uint8_t* at = pixels_of(cycle);
    uint64_t mask = low_pixels(to) & ~low_pixels(from);
    store_pixels(at, (load_pixels(at) & ~mask) | (colour & mask));
}

// The main border flip-flop in a cycle of its compares: the pixel at which it changes
// (8: none) and what it becomes. The left compare (X 24, or 31 with 38 columns) first
// sets the vertical flip-flop at the bottom line and clears it at the top line with
// DEN, then clears the main one unless the vertical one is set; the right compare (X
// 344, or 335) sets the main one.
inline int main_border_change(int cycle, bool& becomes)
{
    VicExactState& v = VicExact;
    bool columns40 = Vic.regs[0x16] & 0x08;
    becomes = v.main_border;
    if (cycle == LEFT_COMPARE_CYCLE) {
        uint8_t d011 = Vic.regs[0x11];
        bool rows25 = d011 & 0x08;
        if (v.line == (rows25 ? 251 : 247)) v.vertical_border = true;
        if (v.line == (rows25 ? 51 : 55) && (d011 & 0x10)) v.vertical_border = false;
        if (!v.vertical_border) becomes = false;
        return columns40 ? 0 : 7;
    }
    if ((cycle == RIGHT_COMPARE_CYCLE_38 && !columns40) || (cycle == RIGHT_COMPARE_CYCLE_40 && columns40)) {
        becomes = true;
        return columns40 ? 0 : 7;
    }
    return 8;
}

// Whether the row so far is all border colour, after a run of cycles from `cycle` on
// that are (`whole`) or are not all border.
inline void note_row_border(int cycle, bool whole, int32_t colour_byte)
{
    VicExactState& v = VicExact;
    if (cycle == OUT_FIRST_CYCLE)
        v.row_border = whole ? colour_byte : ROW_MIXED;
    else if (!whole || v.row_border != colour_byte)
        v.row_border = ROW_MIXED;
}

// The border over cycles first..last: the flip-flops, and where the line is shown its
// pixels, noting whether the row is all one border colour. Between its compare cycles
// the main flip-flop holds: a run of cycles is all border or none.
void border(int first, int last, bool shown)
{
    VicExactState& v = VicExact;
    int a = std::max(first, OUT_FIRST_CYCLE), b = std::min(last, OUT_LAST_CYCLE);
    if (!shown) {
        for (int k : {LEFT_COMPARE_CYCLE, RIGHT_COMPARE_CYCLE_38, RIGHT_COMPARE_CYCLE_40})
            if (k >= a && k <= b) main_border_change(k, v.main_border);
    }
    int32_t colour_byte = uint8_t(Vic.border_word);
    uint64_t colour = repeated(uint32_t(colour_byte));
    int k = a;
    for (int compare : {LEFT_COMPARE_CYCLE, RIGHT_COMPARE_CYCLE_38, RIGHT_COMPARE_CYCLE_40, OUT_LAST_CYCLE + 1}) {
        if (!shown || k > b) break;
        if (compare < k) continue;
        if (int end = std::min(compare - 1, b); k <= end) {
            if (v.main_border)
                for (int c = k; c <= end; c++) store_pixels(pixels_of(c), colour);
            note_row_border(k, v.main_border, colour_byte);
            k = end + 1;
        }
        if (compare > b) break;
        bool becomes;
        int change = main_border_change(compare, becomes);
        bool before = v.main_border && change > 0, after = becomes && change < 8;
        if (before) border_pixels(compare, 0, change, colour);
        if (after) border_pixels(compare, change, 8, colour);
        note_row_border(compare, (before || change == 0) && (after || change == 8), colour_byte);
        v.main_border = becomes;
        k = compare + 1;
    }
    if (first <= VBORDER_CYCLE && last >= VBORDER_CYCLE) {
        uint8_t d011 = Vic.regs[0x11];
        bool rows25 = d011 & 0x08;
        if (v.line == (rows25 ? 251 : 247)) v.vertical_border = true;
        if (v.line == (rows25 ? 51 : 55) && (d011 & 0x10)) v.vertical_border = false;
    }
}

// The row of the line, X 16 to 351, to the front end.
void emit_row()
{
    const VicExactState& v = VicExact;
    bool band = v.line >= BAND_FIRST_LINE && v.line <= BAND_LAST_LINE;
    if (v.row_border != ROW_MIXED)
        Front->emit_border_line(v.line, uint8_t(v.row_border), band ? RowZone::Band : RowZone::Outer);
    else
        Front->emit_whole_line(v.line, v.pixels + VicCycles[OUT_FIRST_CYCLE].x, band ? RowZone::Band : RowZone::Open);
}

// --- The line's cycles -------------------------------------------------------------

void line_begins()
{
    VicExactState& v = VicExact;
    if (v.line == 0) {
        v.vc_base = 0;
        v.den_seen = false;
    }
    if (v.line == BAD_LINES_FIRST && (Vic.regs[0x11] & 0x10)) v.den_seen = true;
    v.bad_line = is_bad_line(v.line);
    v.ba_from = v.bad_line ? BA_BAD_LINE_CYCLE : 0;
    v.cacc_last = C_LAST_CYCLE;
    if (v.bad_line) v.display = true;
    v.row_border = ROW_MIXED;
}

// VCBASE into VC, VMLI cleared; RC cleared on a bad line.
void load_video_counter()
{
    VicExactState& v = VicExact;
    v.vc = v.vc_base;
    v.vmli = 0;
    if (v.bad_line) v.rc = 0;
}

// With RC 7 the row ends: VC into VCBASE, and without a bad line the idle state. In
// display state RC counts.
void row_counter_step()
{
    VicExactState& v = VicExact;
    if (v.rc == 7) {
        v.vc_base = v.vc;
        if (!v.bad_line) v.display = false;
    }
    if (v.display) v.rc = (v.rc + 1) & 7;
}

void cycle_work(int cycle)
{
    uint16_t work = VicCycles[cycle].work;
    // First-phase work, then the p- and s-accesses.
    if (work & CYCLE_RASTER) line_begins();
    if (work & CYCLE_VC_LOAD) load_video_counter();
    if (work & CYCLE_MCBASE_2) vic_exact_sprites_advance(2);
    if (work & CYCLE_MCBASE_1) vic_exact_sprites_advance(1);
    if (work & CYCLE_SPRITE_CHECK) vic_exact_sprites_check((work & CYCLE_EXPAND_TOGGLE) != 0);
    if (work & CYCLE_RC) {
        vic_exact_sprites_load_counters();
        row_counter_step();
    }
    if (work & CYCLE_SPRITE_FETCH) vic_exact_sprite_fetch(VicCycles[cycle].sprite);
}

bool sprites_involved()
{
    if (Vic.regs[0x15]) return true;
    for (const VicExactSprite& s : VicExact.sprites)
        if (s.dma || s.loaded || s.run_pixels) return true;
    return false;
}

inline bool line_shown()
{
    const VicExactState& v = VicExact;
    return v.drawing && v.line >= FIRST_SHOWN_LINE && v.line <= LAST_SHOWN_LINE;
}

// Cycles first..last of the line, no work among them: graphics, sprites (where a row
// may show), border, row.
void draw(int first, int last, bool sprites)
{
    bool shown = line_shown();
    int a = std::max(first, OUT_FIRST_CYCLE), b = std::min(last, OUT_LAST_CYCLE);
    if (a <= b) {
        if (shown || sprites)
            graphics(a, b);
        else
            graphics_counters(a, b);
    }
    if (sprites) vic_exact_sprites_draw(first, last);
    border(first, last, shown);
    if (shown && first <= OUT_LAST_CYCLE && last >= OUT_LAST_CYCLE) emit_row();
}

// Cycles first..last of the current line, each cycle's work before its pixels.
void run_cycles(int first, int last)
{
    bool involved = sprites_involved();
    uint64_t events = (LINE_EVENT_CYCLES | (involved ? SPRITE_EVENT_CYCLES : 0)) & (~0ull << first) &
                      (~0ull >> (63 - last));
    // A row begins to show only after its fetch.
    bool sprites = involved && vic_exact_sprites_showing();
    int k = first;
    while (events) {
        int e = std::countr_zero(events);
        events &= events - 1;
        if (e > k) draw(k, e - 1, sprites);
        cycle_work(e);
        if (VicCycles[e].work & CYCLE_SPRITE_FETCH) sprites = vic_exact_sprites_showing();
        k = e;
    }
    draw(k, last, sprites);
    VicExact.cycle = last + 1;
}

void next_line()
{
    VicExactState& v = VicExact;
    v.line_start += VIC_CYCLES_PER_LINE;
    v.line++;
    v.cycle = 1;
    Vic.raster_line = v.line;
}

// The end of line 311: the frame's end work, then line 0.
void end_frame()
{
    VicExactState& v = VicExact;
    v.frame_start += VIC_CYCLES_PER_FRAME;
    v.line_start = v.frame_start;
    v.line = 0;
    v.cycle = 1;
    Vic.raster_line = 0;
    v.lp_done = false;
    Front->rewind_output();
    v.drawing = end_of_frame();
    // The frame's host input may have moved the light pen line.
    vic_exact_light_pen_input();
    vic_exact_watch_pages();
}

// --- BA ----------------------------------------------------------------------------

struct Window {
    uint32_t from, to;  // BA low from `from`; reads wait until `to`
};

// BA windows: the bad line's of the current line and the sprites' of the current
// fetch round; `round` is the round's sprites.
int ba_windows(Window (&out)[9], uint8_t round, uint32_t round_start, int earliest)
{
    const VicExactState& v = VicExact;
    int count = 0;
    if (v.ba_from) out[count++] = {v.line_start + uint32_t(v.ba_from - 1), v.line_start + uint32_t(v.cacc_last)};
    for (int n = 0; n < 8; n++)
        if (round & (1 << n)) {
            int from = std::max(SPRITE_BA_CYCLE + 2 * n, earliest);
            out[count++] = {round_start + uint32_t(from - 1), round_start + uint32_t(SPRITE_BA_CYCLE + 4 + 2 * n)};
        }
    return count;
}

// Where BA is low at cycle `at`, the cycle until which reads wait (0: BA high).
uint32_t stall_end(uint32_t at)
{
    const VicExactState& v = VicExact;
    Window w[9];
    int count = ba_windows(w, v.round_dma, v.round_start, SPRITE_BA_CYCLE);
    uint32_t end = 0;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < count; i++) {
            bool inside = end ? w[i].from <= end : (w[i].from <= at && at < w[i].to);
            if (inside && w[i].to > end) {
                end = w[i].to;
                grew = true;
            }
        }
    }
    return end;
}

}  // namespace

void vic_exact_set_stall(uint32_t at)
{
    uint32_t end = stall_end(at);
    if (end > CpuExact.read_stall_until) CpuExact.read_stall_until = end;
}

void vic_exact_control1_written()
{
    VicExactState& v = VicExact;
    if (v.line == BAD_LINES_FIRST && (Vic.regs[0x11] & 0x10)) v.den_seen = true;
    bool was = v.bad_line;
    v.bad_line = is_bad_line(v.line);
    if (v.bad_line == was) return;
    int next = v.cycle;  // the first cycle that sees the write
    if (v.bad_line) {
        // Display state at once; BA low from the next cycle (12 at the earliest), the
        // c-accesses from there to 54.
        v.display = true;
        if (next > C_LAST_CYCLE) return;
        v.ba_from = std::max(next, BA_BAD_LINE_CYCLE);
        v.cacc_last = C_LAST_CYCLE;
        if (next >= BA_BAD_LINE_CYCLE) vic_exact_set_stall(v.line_start + uint32_t(next - 1));
    } else if (next <= C_LAST_CYCLE) {
        // BA high again from the next cycle: the c-accesses end, reads go on.
        if (next <= v.ba_from || !v.ba_from) {
            v.ba_from = 0;
            return;
        }
        uint32_t end = v.line_start + uint32_t(v.cacc_last);
        v.cacc_last = next - 1;
        if (CpuExact.read_stall_until == end) CpuExact.read_stall_until = v.line_start + uint32_t(next - 1);
    }
}

namespace {

// A frame that is not the processor's (a machine restored from the standard mode, whose
// VIC ran line by line): the beam keeps its place in the frame, the frame moves to now.
[[gnu::noinline]] void move_frame_to(uint32_t now)
{
    VicExactState& v = VicExact;
    uint32_t shift = now - (v.line_start + uint32_t(v.cycle - 1));
    for (uint32_t* cycle : {&v.frame_start, &v.line_start, &v.round_start}) *cycle += shift;
    for (VicExactSprite& s : v.sprites) s.run_cycle += shift;
}

inline void keep_frame_near(uint32_t now)
{
    if (now - VicExact.frame_start >= 2 * VIC_CYCLES_PER_FRAME) [[unlikely]]
        move_frame_to(now);
}

}  // namespace

void vic_exact_catch_up(uint32_t through)
{
    VicExactState& v = VicExact;
    keep_frame_near(through);
    for (;;) {
        int32_t last = int32_t(through - v.line_start) + 1;
        if (last < v.cycle) return;
        run_cycles(v.cycle, std::min(last, VIC_CYCLES_PER_LINE));
        // The end of line 311 is the slot's: the frame's end begins line 0.
        if (v.cycle <= VIC_CYCLES_PER_LINE || v.line == VIC_LINES_PER_FRAME - 1) return;
        next_line();
    }
}

void vic_exact_event()
{
    VicExactState& v = VicExact;
    keep_frame_near(Cpu.cycles);
    uint32_t frame_end = v.frame_start + VIC_CYCLES_PER_FRAME;
    if (int32_t(Cpu.cycles - frame_end) >= 0) {
        vic_exact_catch_up(frame_end - 1);
        end_frame();
    }
    if (Vic.irq_action_cycle == CYCLE_IDLE) vic_exact_schedule_raster_irq();
    vic_exact_catch_up(Cpu.cycles);
    vic_exact_set_stall(Cpu.cycles);
    vic_exact_plan();
}

void vic_exact_plan()
{
    const VicExactState& v = VicExact;
    uint32_t after = v.line_start + uint32_t(v.cycle - 1);  // the first cycle not worked through
    uint32_t best = v.frame_start + VIC_CYCLES_PER_FRAME;
    auto consider = [&](uint32_t at) {
        if (int32_t(at - after) >= 0 && int32_t(at - best) < 0) best = at;
    };
    auto line_after = [&](int line) { return line < VIC_LINES_PER_FRAME ? start_of_line(line) : best; };

    // The next bad line's BA.
    int ys = Vic.regs[0x11] & 7;
    int line = std::max(v.line + (v.cycle <= BA_BAD_LINE_CYCLE ? 0 : 1), BAD_LINES_FIRST);
    line += (ys - line) & 7;
    bool den = v.line < BAD_LINES_FIRST ? (Vic.regs[0x11] & 0x10) != 0 : v.den_seen;
    if (line <= BAD_LINES_LAST && den) consider(line_after(line) + uint32_t(BA_BAD_LINE_CYCLE - 1));

    // The sprites: the check of the next line with a sprite to fetch, and the BA
    // windows of the round the checks have decided (with a sprite the check of cycle 56
    // still turns on).
    uint8_t dma = 0;
    for (int n = 0; n < 8; n++)
        if (v.sprites[n].dma) dma |= uint8_t(1 << n);
    int check_line = v.line + (v.cycle <= SPRITE_CHECK_CYCLE ? 0 : 1);
    if (dma) {
        consider(line_after(check_line) + uint32_t(SPRITE_CHECK_CYCLE - 1));
    } else {
        for (int n = 0; n < 8; n++) {
            if (!(Vic.regs[0x15] & (1 << n))) continue;
            int y = Vic.regs[1 + 2 * n];
            int at = check_line + ((y - check_line) & 0xFF);
            if (at < VIC_LINES_PER_FRAME) consider(start_of_line(at) + uint32_t(SPRITE_CHECK_CYCLE - 1));
        }
    }
    Window w[9];
    uint8_t round = v.round_dma;
    int earliest = SPRITE_BA_CYCLE;
    if (v.cycle == SPRITE_CHECK_CYCLE + 1) {
        // Between the two checks: what the second one will add.
        for (int n = 0; n < 8; n++)
            if ((Vic.regs[0x15] & (1 << n)) && Vic.regs[1 + 2 * n] == (v.line & 0xFF)) round |= uint8_t(1 << n);
        earliest = SPRITE_CHECK_CYCLE + 1;
    }
    int count = ba_windows(w, round, v.round_start, earliest);
    for (int i = 0; i < count; i++) consider(w[i].from);

    // A collision that raises an interrupt comes at its cycle: each cycle a sprite may
    // show in is worked through as it comes.
    uint8_t enable = Vic.regs[0x1A];
    if (((enable & 2) && !Vic.regs[0x1F]) || ((enable & 4) && !Vic.regs[0x1E]))
        consider(vic_exact_sprites_next_pixel(after));

    Vic.line_action_cycle = best;
    scheduler_line_moved();
}

void vic_exact_watch_pages()
{
    memset(CpuExactWatch.pages, 0, sizeof CpuExactWatch.pages);
    uint32_t bank = Vic.bank_base;
    watch(Vic.matrix_base, 0x400);
    if (Vic.charset_base >= Ram && Vic.charset_base < Ram + 0x10000) watch(uint32_t(Vic.charset_base - Ram), 0x800);
    if (Vic.regs[0x11] & 0x20) watch(Vic.bitmap_base, 0x2000);
    watch(bank + 0x3900, 0x100);
    watch(bank + 0x3F00, 0x100);
    for (int n = 0; n < 8; n++)
        if ((Vic.regs[0x15] & (1 << n)) || VicExact.sprites[n].dma)
            watch(bank + Ram[Vic.matrix_base + 0x3F8 + uint32_t(n)] * 64u, 64);
}

int vic_exact_raster_at(uint32_t at)
{
    uint32_t d = at - VicExact.frame_start;
    if (d >= VIC_CYCLES_PER_FRAME) d -= VIC_CYCLES_PER_FRAME;
    // Line 0's count is cleared in its second cycle: its first still reads 311.
    if (d == 0) return VIC_LINES_PER_FRAME - 1;
    return int(d / VIC_CYCLES_PER_LINE);
}

int vic_exact_cycle_at(uint32_t at)
{
    uint32_t d = at - VicExact.frame_start;
    if (d >= VIC_CYCLES_PER_FRAME) d -= VIC_CYCLES_PER_FRAME;
    return int(d % VIC_CYCLES_PER_LINE) + 1;
}

uint64_t vic_exact_zero_pixels() { return ModeColumn().pixels(0, 0, 0); }

void vic_exact_reset()
{
    VicExactState& v = VicExact;
    v = {};
    v.line = 0;
    v.cycle = 1;
    v.main_border = v.vertical_border = true;
    v.gfx_scroll = Vic.xscroll;
    v.lp_high = true;
    v.row_border = ROW_MIXED;
    vic_exact_watch_pages();
}

void vic_exact_rebase(uint32_t amount)
{
    VicExactState& v = VicExact;
    for (uint32_t* cycle : {&v.frame_start, &v.line_start, &v.round_start}) *cycle -= amount;
    for (VicExactSprite& s : v.sprites) s.run_cycle -= amount;
}
