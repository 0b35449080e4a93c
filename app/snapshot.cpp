#include "app/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "app/machine.h"
#include "chips/sid/sid_backend.h"
#include "core/frontend.h"
#include "core/hooks.h"
#include "host/replace_file.h"

namespace {

constexpr char MAGIC[8] = {'Z', 'U', 'V', 'S', 'N', 'A', 'P', 0x1A};
constexpr const char* TYPING_PART = "typing";

struct PartInfo {
    const char* name;
    size_t offset;
    size_t size;
};

#define PART_INFO(member, record) {#member, offsetof(Machine, member), sizeof(Machine::member)},
constexpr PartInfo AllParts[] = {MACHINE_PARTS(PART_INFO)};
#undef PART_INFO

// The ROMs come from the ROM image the program is started with, checked by its CRC.
bool in_file(const PartInfo& part)
{
    return strcmp(part.name, "rom_space") != 0 && strcmp(part.name, "external_rom") != 0;
}

// The line phases by number.
constexpr VicPhase VicPhases[] = {phase_vblank, phase_border, phase_open_top, phase_top,  phase_top24,
                                  phase_display, phase_border24, phase_bottom, phase_open_bottom,
                                  phase_frame_end};
constexpr uintptr_t VIC_PHASE_COUNT = sizeof VicPhases / sizeof VicPhases[0];

uintptr_t phase_number(VicPhase phase)
{
    for (uintptr_t n = 0; n < VIC_PHASE_COUNT; n++)
        if (VicPhases[n] == phase) return n;
    return VIC_PHASE_COUNT;
}

// The machine a snapshot is encoded from or decoded into, and the text a restored
// machine types (AutotypeText points into it).
Machine Scratch;
std::string RestoredTyping;

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(value >> (8 * i)));
}

void put_part(std::vector<uint8_t>& out, const char* name, const void* bytes, size_t size)
{
    out.push_back(uint8_t(strlen(name)));
    out.insert(out.end(), name, name + strlen(name));
    put32(out, uint32_t(size));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + size);
}

// Every channel closed, no listing running: the host files of the drive are not part
// of a machine.
void close_files(Machine& m)
{
    for (DriveChannel& c : m.drive_channels) drive_channel_reset(c);
    m.listing.next = 0;
}

// --- What a machine of this program can hold ---

// A flag as the program stores one: 0 or 1.
bool is_flag(const bool& flag)
{
    uint8_t byte;
    memcpy(&byte, &flag, 1);
    return byte <= 1;
}

bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// A scheduled cycle from `before` cycles behind the cycle counter to `after` ahead. An
// action is due at most an instruction and a line's stolen cycles ago; one far behind
// would run over and over to catch up.
bool cycle_near(uint32_t cycle, const Machine& m, int32_t before, int32_t after)
{
    return within(int32_t(cycle - m.cpu.cycles), -before, after);
}

bool idle_or_near(uint32_t cycle, const Machine& m, int32_t before, int32_t after)
{
    return cycle == CYCLE_IDLE || cycle_near(cycle, m, before, after);
}

constexpr int32_t FRAME = int32_t(VIC_CYCLES_PER_FRAME);

bool text_ends(const char* text, size_t size) { return memchr(text, 0, size) != nullptr; }

bool valid_vic(const Machine& m)
{
    const VicState& v = m.vic;
    // Bit 7 of $D011 and the high bits of $D01A and the colours are never stored.
    bool regs = !(v.regs[0x11] & 0x80) && !(v.regs[0x1A] & 0xF8);
    for (int r = 0x20; r <= 0x2E; r++) regs = regs && !(v.regs[r] & 0xF0);
    // The screen codes are kept times 8: glyph offsets of 256 characters.
    bool codes = true;
    for (uint32_t code : v.char_codes) codes = codes && code < 256 * 8 && code % 8 == 0;
    return regs && codes && within(v.raster_line, 0, VIC_LINES_PER_FRAME - 1) &&
           cycle_near(v.line_action_cycle, m, FRAME, FRAME) && idle_or_near(v.irq_action_cycle, m, FRAME, 2 * FRAME) &&
           within(v.written_yscroll, 0, 7) && within(v.xscroll, 0, 7) && within(v.line_renderer, 0, 7) &&
           within(v.vc_base, -1024, 4096) && within(v.row_counter, 0, 4096);
}

bool valid_sprites(const Machine& m)
{
    for (const SpriteState& s : m.sprites)
        if (!within(s.start_line, 1, 256) || !within(s.active_from, 0, 511) || !within(s.height, 0, 41) ||
            !within(s.x, 0, 511) || !within(s.variant, 0, 7))
            return false;
    return true;
}

// The exact VIC's line within its frame, its counters within their bits, its colours as
// colour RAM holds them, its sprites' counters and rows within theirs. Its frame may lie
// anywhere in time (the standard mode leaves it behind): the VIC moves it to the
// processor's when it next runs.
bool valid_vic_exact(const Machine& m)
{
    const VicExactState& v = m.vic_exact;
    bool flags = is_flag(v.display) && is_flag(v.bad_line) && is_flag(v.den_seen) && is_flag(v.main_border) &&
                 is_flag(v.vertical_border) && is_flag(v.drawing) && is_flag(v.lp_high) && is_flag(v.lp_done);
    for (uint8_t c : v.colours) flags = flags && !(c & 0x0F);
    for (const VicExactSprite& s : v.sprites)
        flags = flags && is_flag(s.dma) && is_flag(s.expand) && is_flag(s.loaded) && is_flag(s.run_wide) &&
                s.mc < 64 && s.mcbase < 64 && s.data < 0x1000000 && s.run_data < 0x1000000 &&
                within(s.run_offset, 0, 7) && within(s.run_pixels, 0, 48) &&
                (!s.run_pixels || within(int32_t(s.run_cycle - v.line_start), -2 * VIC_CYCLES_PER_LINE,
                                         VIC_CYCLES_PER_LINE));
    return flags && within(v.line, 0, VIC_LINES_PER_FRAME - 1) && within(v.cycle, 1, VIC_CYCLES_PER_LINE + 1) &&
           v.line_start == v.frame_start + uint32_t(v.line * VIC_CYCLES_PER_LINE) &&
           within(v.vc, 0, 1023) && within(v.vc_base, 0, 1023) && within(v.rc, 0, 7) && within(v.vmli, 0, 40) &&
           within(v.ba_from, 0, 54) && within(v.cacc_last, 0, 54) && within(v.gfx_scroll, 0, 7) &&
           within(v.row_border, -1, 255);
}

bool valid_cia(const CiaState& c, const Machine& m)
{
    // A timer's underflow is at most a full count and the reload ahead.
    return is_flag(c.tod_latched) && is_flag(c.tod_halted) && is_flag(c.sdr_pending) &&
           idle_or_near(c.action_a, m, FRAME, 65538) && idle_or_near(c.action_b, m, FRAME, 65538) &&
           within(c.tod_divider, 0, 4) && within(c.sdr_count, 0, 16);
}

// The exact CIA's flags and counts within their ranges, its events within a timer's
// full count and the output's delay ahead (a cycle behind the counter is only compared).
bool valid_cia_exact(const CiaExactState& x, const Machine& m)
{
    bool timers = true;
    for (const CiaTimerExact& t : x.timer)
        timers = timers && is_flag(t.counting) && is_flag(t.toggle) && idle_or_near(t.underflow, m, 0, 65538);
    return timers && is_flag(x.sdr_full) && is_flag(x.cnt_out) && is_flag(x.sp_out) && is_flag(x.cnt_in) &&
           is_flag(x.sp_in) && idle_or_near(x.line_check, m, 0, CIA_LINE_DELAY + 1) && x.shift_edges <= 16 &&
           x.tod_pulses <= 5 && x.tod_phase < 25;
}

// The exact processor's flags, the port's floating bits, a wait on BA ending within a
// frame and a port bit's charge leaking within its time (a cycle behind the counter is
// inert).
bool valid_cpu_exact(const Machine& m)
{
    const CpuExactState& e = m.cpu_exact;
    bool flags = is_flag(e.stalled) && is_flag(e.nmi_edge) && is_flag(e.interrupt_due) && is_flag(e.halted) &&
                 is_flag(e.between) && is_flag(e.reset_due) && is_flag(e.monitor_due) && is_flag(e.stop_due);
    return flags && !(e.port_charge & 0x3F) && e.read_stall_until <= m.cpu.cycles + FRAME &&
           e.port_fade_at[0] <= m.cpu.cycles + PORT_FADE_CYCLES && e.port_fade_at[1] <= m.cpu.cycles + PORT_FADE_CYCLES;
}

bool valid_bus_state(BusState state)
{
    for (BusState s : {BUS_IDLE, BUS_DRIVE_LISTEN, BUS_DRIVE_OPEN, BUS_DRIVE_TALK, BUS_DRIVE_CLOSE,
                       BUS_PRINTER_LISTEN, BUS_PRINTER_DATA, BUS_PRINTER_CLOSE})
        if (state == s) return true;
    return false;
}

struct PartCheck {
    const char* part;
    bool (*valid)(const Machine& m);
};

// The parts not named here hold nothing that could lead anywhere: any bytes are a
// machine (RAM, registers kept as written, counts compared only).
constexpr PartCheck PartChecks[] = {
    {"cpu", [](const Machine& m) { return m.cpu.cycles <= REBASE_LIMIT + 2 * VIC_CYCLES_PER_FRAME; }},
    {"cpu_exact", valid_cpu_exact},
    {"cpu_in_access", [](const Machine& m) { return is_flag(m.cpu_in_access) && !m.cpu_in_access; }},
    {"cpu_in_wait_loop_round", [](const Machine& m) { return is_flag(m.cpu_in_wait_loop_round); }},
    {"scheduler",
     [](const Machine& m) {
         return is_flag(m.scheduler.irq_line) && !(m.scheduler.deferred_interrupts & ~(DEFER_IRQ | DEFER_NMI));
     }},
    {"vic", valid_vic},
    {"vic_exact", valid_vic_exact},
    {"sprites", valid_sprites},
    // Between raster lines no sprite is being drawn (10); the fetch cost table reaches 11.
    {"last_sprite_drawn", [](const Machine& m) { return within(m.last_sprite_drawn, 7, 11); }},
    // Colour RAM keeps its nibble in bits 4-7.
    {"colour_ram",
     [](const Machine& m) {
         for (uint8_t c : m.colour_ram)
             if (c & 0x0F) return false;
         return true;
     }},
    {"cia1", [](const Machine& m) { return valid_cia(m.cia1, m); }},
    {"cia2", [](const Machine& m) { return valid_cia(m.cia2, m); }},
    {"cia1_exact", [](const Machine& m) { return valid_cia_exact(m.cia1_exact, m); }},
    {"cia2_exact", [](const Machine& m) { return valid_cia_exact(m.cia2_exact, m); }},
    {"autofire", [](const Machine& m) { return is_flag(m.autofire); }},
    {"status_message", [](const Machine& m) { return text_ends(m.status_message, sizeof m.status_message); }},
    {"status_frames", [](const Machine& m) { return m.status_frames >= 0; }},
    {"drive_led",
     [](const Machine& m) {
         return is_flag(m.drive_led.led_lit) && is_flag(m.drive_led.redraw) && m.drive_led.led_countdown >= 0 &&
                m.drive_led.led_period >= 0;
     }},
    {"emulate_countdown", [](const Machine& m) { return m.emulate_countdown >= 0; }},
    {"update_countdown", [](const Machine& m) { return m.update_countdown >= 0; }},
    {"drive_channels",
     [](const Machine& m) {
         for (const DriveChannel& c : m.drive_channels)
             if (!within(c.name_length, 0, DRIVE_NAME_BYTES)) return false;
         return true;
     }},
    {"drive_status", [](const Machine& m) { return text_ends(m.drive_status.text, sizeof m.drive_status.text); }},
    {"bus",
     [](const Machine& m) { return valid_bus_state(m.bus.state) && within(m.bus.channel, 0, DRIVE_CHANNELS - 1); }},
    {"autotype_progress",
     [](const Machine& m) {
         const AutotypeState& a = m.autotype_progress;
         return within(int32_t(a.phase), int32_t(AutotypePhase::WaitForScans), int32_t(AutotypePhase::Releasing)) &&
                within(a.frames, 0, AUTOTYPE_MAX_FRAMES);
     }},
};

// The part a machine holds something in that this program's machine never could; null
// when there is none.
const char* damaged_part(const Machine& m)
{
    for (const PartCheck& check : PartChecks)
        if (!check.valid(m)) return check.part;
    return nullptr;
}

std::string damaged(const char* part) { return std::string("damaged (part \"") + part + "\")"; }

// Reads a snapshot front to back; every read is checked against the end.
struct Reader {
    const uint8_t* at;
    const uint8_t* end;
    bool take(void* into, size_t size)
    {
        if (size_t(end - at) < size) return false;
        memcpy(into, at, size);
        at += size;
        return true;
    }
    bool u32(uint32_t& value)
    {
        uint8_t b[4];
        if (!take(b, 4)) return false;
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    // A part's header: its name must be `expected`; its size goes to `size`. A name
    // of other bytes is shown with '?' for each that is no printable character.
    std::string header(const char* expected, uint32_t& size)
    {
        uint8_t length;
        char bytes[255];
        if (!take(&length, 1) || !take(bytes, length) || !u32(size)) return "truncated";
        std::string name(bytes, length);
        if (name == expected) return "";
        for (char& c : name)
            if (c < 0x20 || c > 0x7E) c = '?';
        return "part \"" + name + "\" where \"" + expected + "\" belongs";
    }
};

void snapshot_task()
{
    std::string error = snapshot_save(SNAPSHOT_FILE);
    show_status_message(error.empty() ? "Snapshot saved" : ("Snapshot: " + error).c_str(), STATUS_FRAMES);
}

}  // namespace

uint32_t snapshot_rom_checksum()
{
    uint32_t crc = crc32(BasicRom, BASIC_ROM_SIZE);
    crc = crc32(KernelRom, KERNEL_ROM_SIZE, crc);
    return crc32(CharacterRom, CHARACTER_ROM_SIZE, crc);
}

void snapshot_request() { cpu_at_next_boundary(snapshot_task); }

std::vector<uint8_t> snapshot_encode()
{
    Machine& m = Scratch;
    machine_capture(m);
    // Pointers become numbers or nothing.
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        m.scheduler.cycle[slot] = nullptr;
        m.scheduler.action[slot] = nullptr;
    }
    m.scheduler.next_action = nullptr;
    m.scheduler.other_action = nullptr;
    m.current_map = nullptr;
    m.cpu_events = {};
    m.cpu_wait_loop = {};
    m.vic.charset_base = nullptr;
    m.vic.line_phase = reinterpret_cast<VicPhase>(phase_number(m.vic.line_phase));
    m.vic.first_visible_phase = reinterpret_cast<VicPhase>(phase_number(m.vic.first_visible_phase));
    m.monitor_action = reinterpret_cast<void (*)()>(uintptr_t(monitor_action_number(m.monitor_action)));
    m.autotype_text = nullptr;
    close_files(m);

    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    put32(out, SNAPSHOT_VERSION);
    put32(out, snapshot_rom_checksum());
    uint32_t count = 1;
    for (const PartInfo& part : AllParts) count += in_file(part);
    put32(out, count);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&m);
    for (const PartInfo& part : AllParts)
        if (in_file(part)) put_part(out, part.name, base + part.offset, part.size);
    put_part(out, TYPING_PART, AutotypeText, AutotypeText ? strlen(AutotypeText) + 1 : 0);
    return out;
}

std::string snapshot_decode(const uint8_t* data, size_t size, Machine& into, std::string& typing)
{
    Reader r = {data, data + size};
    char magic[sizeof MAGIC];
    if (!r.take(magic, sizeof magic) || memcmp(magic, MAGIC, sizeof MAGIC) != 0) return "not a snapshot";
    uint32_t version, checksum, count;
    if (!r.u32(version)) return "truncated";
    if (version != SNAPSHOT_VERSION)
        return "format version " + std::to_string(version) + ", this program reads version " +
               std::to_string(SNAPSHOT_VERSION);
    if (!r.u32(checksum) || !r.u32(count)) return "truncated";
    if (checksum != snapshot_rom_checksum()) return "made with another ROM image";

    machine_capture(into);
    uint8_t* base = reinterpret_cast<uint8_t*>(&into);
    uint32_t expected = 1;
    for (const PartInfo& part : AllParts) expected += in_file(part);
    if (count != expected) return "holds " + std::to_string(count) + " parts, not " + std::to_string(expected);
    for (const PartInfo& part : AllParts) {
        if (!in_file(part)) continue;
        uint32_t part_size;
        std::string error = r.header(part.name, part_size);
        if (!error.empty()) return error;
        if (part_size != part.size)
            return std::string("part \"") + part.name + "\" has " + std::to_string(part_size) + " bytes, not " +
                   std::to_string(part.size);
        if (!r.take(base + part.offset, part.size)) return "truncated";
    }
    uint32_t typing_size;
    std::string error = r.header(TYPING_PART, typing_size);
    if (!error.empty()) return error;
    if (size_t(r.end - r.at) < typing_size) return "truncated";
    typing.assign(reinterpret_cast<const char*>(r.at), typing_size);
    r.at += typing_size;
    if (r.at != r.end) return "has bytes after its last part";
    if (!typing.empty() && typing.find('\0') != typing.size() - 1) return damaged(TYPING_PART);

    // The pointers of the file are nothing until the install derives them; the
    // numbers become pointers, each checked.
    into.scheduler.next_action = nullptr;
    into.scheduler.other_action = nullptr;
    into.current_map = nullptr;
    into.vic.charset_base = nullptr;
    into.autotype_text = nullptr;
    uintptr_t line_phase = reinterpret_cast<uintptr_t>(into.vic.line_phase);
    uintptr_t first_visible = reinterpret_cast<uintptr_t>(into.vic.first_visible_phase);
    if (line_phase >= VIC_PHASE_COUNT || first_visible >= VIC_PHASE_COUNT) return damaged("vic");
    into.vic.line_phase = VicPhases[line_phase];
    into.vic.first_visible_phase = VicPhases[first_visible];
    uintptr_t action = reinterpret_cast<uintptr_t>(into.monitor_action);
    if (action > 0xFF || !monitor_action_of(int(action), &into.monitor_action)) return damaged("monitor_action");
    if (const char* part = damaged_part(into)) return damaged(part);
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        into.scheduler.cycle[slot] = Scheduler.cycle[slot];
        into.scheduler.action[slot] = Scheduler.action[slot];
    }
    into.cpu_events = {};
    into.cpu_wait_loop = {};
    close_files(into);
    return "";
}

void snapshot_install(const Machine& machine, const std::string& typing)
{
    // Files the running machine has open on the drive are finished as at a reset.
    drive_reset();
    uint32_t cycles_before = Cpu.cycles;
    machine_install(machine);
    RestoredTyping = typing;
    AutotypeText = typing.empty() ? nullptr : RestoredTyping.c_str();
    memory_select_map();
    vic_recompute_pointers();
    scheduler_recompute();
    Sound->restored(cycles_before);
    // The snapshot was taken at an instruction boundary before the actions then due.
    while (Cpu.cycles >= Scheduler.next_action_cycle && !CpuEvents.pending && !quit_signal_pending())
        Scheduler.next_action();
}

std::string snapshot_save(const std::string& path)
{
    std::vector<uint8_t> bytes = snapshot_encode();
    mode_t mask = umask(0);
    umask(mask);
    if (!replace_file_with(path.c_str(), bytes.data(), bytes.size(), 0666 & ~mask)) return strerror(errno);
    return "";
}

std::string snapshot_load(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return strerror(errno);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string error = strerror(errno);
            close(fd);
            return error;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    std::string typing;
    std::string error = snapshot_decode(bytes.data(), bytes.size(), Scratch, typing);
    if (error.empty()) snapshot_install(Scratch, typing);
    return error;
}
