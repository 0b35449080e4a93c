#include "app/snapshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "app/machine.h"
#include "chips/sid/sid_backend.h"
#include "core/frontend.h"

namespace {

constexpr char MAGIC[8] = {'Z', 'U', 'V', 'S', 'N', 'A', 'P', 0x1A};
constexpr const char* TYPING_PART = "typing";
constexpr int STATUS_FRAMES = 50;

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

// The text still to be typed: as the last decode found it, and as the running machine
// types it after a restore.
std::string DecodedTyping, RestoredTyping;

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
void close_channels(Machine& m)
{
    for (DriveChannel& c : m.drive_channels) {
        c.descriptor = CHANNEL_CLOSED;
        c.flags = 0;
        c.output = STORE_WRITE_IDLE;
    }
    m.listing.next = 0;
}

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
    // A part's header: its name must be `expected`; its size goes to `size`.
    std::string header(const char* expected, uint32_t& size)
    {
        uint8_t length;
        char name[256];
        if (!take(&length, 1) || !take(name, length) || !u32(size)) return "truncated";
        name[length] = 0;
        if (strcmp(name, expected) != 0)
            return std::string("part \"") + name + "\" where \"" + expected + "\" belongs";
        return "";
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
    static Machine m;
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
    close_channels(m);

    std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
    put32(out, SNAPSHOT_VERSION);
    put32(out, snapshot_rom_checksum());
    uint32_t count = 1;
    for (const PartInfo& part : AllParts) count += in_file(part);
    put32(out, count);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&m);
    for (const PartInfo& part : AllParts)
        if (in_file(part)) put_part(out, part.name, base + part.offset, part.size);
    const char* typing = AutotypeText ? AutotypeText : "";
    put_part(out, TYPING_PART, typing, strlen(typing));
    return out;
}

std::string snapshot_decode(const uint8_t* data, size_t size, Machine& into)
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
    DecodedTyping.assign(reinterpret_cast<const char*>(r.at), typing_size);
    r.at += typing_size;
    if (r.at != r.end) return "has bytes after its last part";

    // Numbers back to pointers, each checked.
    uintptr_t line_phase = reinterpret_cast<uintptr_t>(into.vic.line_phase);
    uintptr_t first_visible = reinterpret_cast<uintptr_t>(into.vic.first_visible_phase);
    if (line_phase >= VIC_PHASE_COUNT || first_visible >= VIC_PHASE_COUNT) return "damaged (part \"vic\")";
    into.vic.line_phase = VicPhases[line_phase];
    into.vic.first_visible_phase = VicPhases[first_visible];
    uintptr_t action = reinterpret_cast<uintptr_t>(into.monitor_action);
    if (action > 0xFF || !monitor_action_of(int(action), &into.monitor_action))
        return "damaged (part \"monitor_action\")";
    for (int slot = 0; slot < SLOT_COUNT; slot++) {
        into.scheduler.cycle[slot] = Scheduler.cycle[slot];
        into.scheduler.action[slot] = Scheduler.action[slot];
    }
    into.cpu_events = {};
    into.cpu_wait_loop = {};
    into.autotype_text = nullptr;
    close_channels(into);
    return "";
}

void snapshot_install(const Machine& machine)
{
    // Files the running machine has open on the drive are closed as at a reset.
    drive_reset();
    machine_install(machine);
    RestoredTyping = DecodedTyping;
    AutotypeText = RestoredTyping.empty() ? nullptr : RestoredTyping.c_str();
    memory_select_map();
    vic_recompute_pointers();
    scheduler_recompute();
    Sound->reset_clock();
    for (int voice = 0; voice < 3; voice++) {
        const uint8_t* v = SidRegisters + voice * 7;
        Sound->write_frequency_low(voice, v[0]);
        Sound->write_frequency_high(voice, v[1]);
        Sound->write_pulse_low(voice, v[2]);
        Sound->write_pulse_high(voice, v[3]);
        Sound->write_control(voice, v[4]);
        Sound->write_attack_decay(voice, v[5]);
        Sound->write_sustain_release(voice, v[6]);
    }
    Sound->write_mode_volume(SidRegisters[SID_MODE_VOLUME]);
}

std::string snapshot_save(const std::string& path)
{
    std::vector<uint8_t> bytes = snapshot_encode();
    std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return strerror(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string error = strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(temporary.c_str());
            return error;
        }
        done += size_t(n);
    }
    if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        std::string error = strerror(errno);
        unlink(temporary.c_str());
        return error;
    }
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
    static Machine loaded;
    std::string error = snapshot_decode(bytes.data(), bytes.size(), loaded);
    if (error.empty()) snapshot_install(loaded);
    return error;
}
