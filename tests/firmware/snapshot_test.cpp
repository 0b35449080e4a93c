// Snapshots end to end in the headless program: a machine saved at frame k and
// restored in a fresh process runs on exactly as the uninterrupted machine, picture,
// machine and the SID's register writes alike; a file open on the drive at the save is
// closed in the restored machine; a damaged snapshot ends the start with one line and
// status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "chips/vic/vic.h"
#include "chips/vic/vic_exact.h"
#include "core/scheduler.h"
#include "drive/bus.h"
#include "drive/drive.h"
#include "firmware_machine.h"

namespace {

struct Program {
    const char* name;
    std::string rom;
    std::vector<std::string> args;  // after the ROM
    bool plays;                     // its tune writes the SID after the save
    std::vector<std::string> env = {};
};

std::vector<Program> programs()
{
    return {
        {"idle firmware", build_path("romimage.zuv"), {}, false},
        {"raster interrupt with sprites", test_rom("raster_sprites"), {}, false},
        {"demo", build_path("romimage.zuv"), {"-l", "lib.zuv", "demo"}, true},
        {"demo, hardware-exact", build_path("romimage.zuv"), {"-l", "lib.zuv", "demo"}, true, {"ZUVEXACT=1"}},
    };
}

// A disk with the demo and its library entry.
void write_disk(const TempDir& dir)
{
    dir.write("demo", file_bytes(std::string(DEMO_DISK) + "/demo"));
    dir.write("lib.zuv", read_file(std::string(DEMO_DISK) + "/lib.zuv"));
}

ProcessResult headless(const TempDir& dir, const std::string& rom, std::vector<std::string> args,
                       const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv = {build_path("zuv-headless"), "-q", "-i", rom};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.cwd = dir.path();
    options.env = env;
    return run_process(argv, options);
}

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& program)
{
    options.insert(options.end(), program.begin(), program.end());
    return options;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The SID writes of a log ("cycle register value" lines) made at or after `cycle`: an
// instruction makes its writes at the cycle it began, so those of the instructions
// after a snapshot's boundary.
std::vector<std::string> writes_from(const std::vector<std::string>& log, unsigned long cycle)
{
    std::vector<std::string> after;
    for (const std::string& line : log)
        if (std::stoul(line) >= cycle) after.push_back(line);
    return after;
}

TEST(Snapshot, RestoredInAFreshProcessRunsOnAsTheUninterruptedMachine)
{
    constexpr int K = 150, N = 260;
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        TempDir plain, saved, restored;
        for (const TempDir* d : {&plain, &saved, &restored}) write_disk(*d);
        // Uninterrupted to frame N, saving its machine there for the comparison.
        ASSERT_EQ(headless(plain, p.rom,
                           with({"--frames", std::to_string(N + 1), "--snapshot-at", std::to_string(N),
                                 "--png", "frame.png", "--sid-log", "sid.log"}, p.args), p.env).status, 0);
        // Saved at frame K.
        ASSERT_EQ(headless(saved, p.rom,
                           with({"--frames", std::to_string(K + 1), "--snapshot-at", std::to_string(K)}, p.args),
                           p.env)
                      .status, 0);
        ASSERT_FALSE(saved.read("snapshot.zuv").empty());
        // Restored and run to frame N, then saved the same way.
        ProcessResult r = headless(restored, p.rom,
                                   {"--frames", std::to_string(N - K + 1), "--snapshot-at",
                                    std::to_string(N - K), "--png", "frame.png", "--sid-log", "sid.log"},
                                   with({"ZUVSNAPSHOT=" + saved.file("snapshot.zuv")}, p.env));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(plain.read("frame.png") == restored.read("frame.png")) << "the picture";
        // Processor, RAM, chips' registers and timers, SID registers and voices, the
        // drive, the typing: the whole machine alike.
        EXPECT_TRUE(plain.read("snapshot.zuv") == restored.read("snapshot.zuv")) << "the machine";
        // The sound output hears from the restored cycle on what it heard uninterrupted.
        std::vector<std::string> restored_log = lines_of(restored.read("sid.log"));
        ASSERT_FALSE(restored_log.empty());
        ASSERT_EQ(restored_log[0].rfind("restored ", 0), 0u) << restored_log[0];
        unsigned long cycle = std::stoul(restored_log[0].substr(9));
        std::vector<std::string> after(restored_log.begin() + 1, restored_log.end());
        EXPECT_EQ(after, writes_from(lines_of(plain.read("sid.log")), cycle));
        EXPECT_EQ(after.empty(), !p.plays);
    }
}

TEST(Snapshot, AFileOpenAtTheSaveIsClosedInTheRestoredMachine)
{
    // reader.prg reads DATA two bytes a frame, then writes the status byte and the
    // drive's status line to RESULT. Saved at frame K, DATA is half read.
    constexpr int K = 150;
    auto disk = [](const TempDir& dir) {
        dir.write("reader", test_program("reader"));
        dir.write("data", std::string(300, 'x'));
        dir.write("lib.zuv", "reader .\tload\"reader\",8~run~\n");
    };
    const std::vector<std::string> program = {"-l", "lib.zuv", "reader"};
    const std::string rom = build_path("romimage.zuv");
    TempDir plain, saved, restored;
    for (const TempDir* d : {&plain, &saved, &restored}) disk(*d);
    ASSERT_EQ(headless(plain, rom, with({"--frames", "400"}, program)).status, 0);
    // Read to its end: ST says end of file, the drive says OK.
    EXPECT_EQ(plain.read("result"), "\x40" "00,OK,00,00\r");

    ASSERT_EQ(headless(saved, rom, with({"--frames", std::to_string(K + 1), "--snapshot-at", std::to_string(K)},
                                        program)).status, 0);
    EXPECT_TRUE(saved.read("result").empty()) << "still reading at the save";
    ProcessResult r = headless(restored, rom, {"--frames", "150"}, {"ZUVSNAPSHOT=" + saved.file("snapshot.zuv")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The next byte finds the channel closed: ST says nothing to read, the drive 61.
    EXPECT_EQ(restored.read("result"), "\x02" "61,FILE NOT OPEN,00,00\r");
}

void put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s[at + i] = char(v >> (8 * i));
}

// A part of a snapshot: its name, where its header and its bytes begin, its size.
struct PartAt {
    std::string name;
    size_t header, data, size;
};

std::vector<PartAt> parts_of(const std::string& s)
{
    std::vector<PartAt> parts;
    for (size_t at = 20; at < s.size();) {
        size_t length = uint8_t(s[at]);
        size_t size = uint8_t(s[at + 1 + length]) | uint8_t(s[at + 2 + length]) << 8 |
                      uint8_t(s[at + 3 + length]) << 16 | size_t(uint8_t(s[at + 4 + length])) << 24;
        parts.push_back({s.substr(at + 1, length), at, at + 5 + length, size});
        at += 5 + length + size;
    }
    return parts;
}

const PartAt& part_named(const std::vector<PartAt>& parts, const std::string& name)
{
    return *std::find_if(parts.begin(), parts.end(), [&](const PartAt& p) { return p.name == name; });
}

TEST(Snapshot, DamagedSnapshotsEndTheStartWithTheirReason)
{
    TempDir dir;
    write_disk(dir);
    ASSERT_EQ(headless(dir, build_path("romimage.zuv"), {"--frames", "31", "--snapshot-at", "30"}).status, 0);
    const std::string good = dir.read("snapshot.zuv");
    ASSERT_GT(good.size(), 20u);
    std::vector<PartAt> parts = parts_of(good);
    ASSERT_GT(parts.size(), 40u);
    ASSERT_EQ(parts.back().name, "typing");

    struct Case {
        std::string name, bytes, rom, message;
    };
    std::vector<Case> cases;
    std::string magic = good;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic, "", "not a snapshot"});
    std::string version = good;
    put32(version, 8, SNAPSHOT_VERSION + 1);
    cases.push_back({"wrong version", version, "",
                     "format version " + std::to_string(SNAPSHOT_VERSION + 1) + ", this program reads version " +
                         std::to_string(SNAPSHOT_VERSION)});
    cases.push_back({"another ROM", good, test_rom("smoke"), "made with another ROM image"});
    std::string size = good;
    // The first part ("cpu") claims one byte more.
    put32(size, parts[0].data - 4, uint32_t(parts[0].size + 1));
    cases.push_back({"part of a wrong size", size, "", "part \"cpu\" has"});
    cases.push_back({"bytes after the end", good + "x", "", "has bytes after its last part"});
    // The first part under a name with a line break and a 0 in it.
    std::string renamed = good.substr(0, parts[0].header) + std::string("\x05" "c\npu\0", 6) + good.substr(parts[0].data - 4);
    cases.push_back({"part of another name", renamed, "", "part \"c?pu?\" where \"cpu\" belongs"});
    for (const PartAt& p : parts)
        cases.push_back({"truncated at " + p.name, good.substr(0, p.header), "", "truncated"});
    cases.push_back({"truncated in the header", good.substr(0, 14), "", "truncated"});
    // Numbers no machine of the program holds: a table index, a line, a phase or an
    // action past the last, a flag that is neither 0 nor 1, a text without its end.
    struct Crafted {
        const char* part;
        size_t offset;
        std::string bytes;
    };
    auto le = [](uint64_t value, size_t bytes) {
        std::string s;
        for (size_t i = 0; i < bytes; i++) s += char(value >> (8 * i));
        return s;
    };
    const Crafted crafted[] = {
        {"vic", offsetof(VicState, line_renderer), le(8, 4)},
        {"vic", offsetof(VicState, raster_line), le(312, 4)},
        {"vic", offsetof(VicState, line_phase), le(10, 8)},
        {"vic", offsetof(VicState, char_codes) + 4, le(256 * 8, 4)},
        {"sprites", 7 * sizeof(SpriteState) + offsetof(SpriteState, variant), le(8, 4)},
        {"vic_exact", offsetof(VicExactState, line), le(312, 4)},
        {"vic_exact", 3 * sizeof(VicExactSprite) + offsetof(VicExactState, sprites) + offsetof(VicExactSprite, run_pixels), le(49, 4)},
        {"colour_ram", 1023, le(0x01, 1)},
        {"cpu_in_access", 0, le(2, 1)},
        {"scheduler", offsetof(ActionScheduler, irq_line), le(2, 1)},
        {"bus", offsetof(BusRecord, channel), le(DRIVE_CHANNELS, 4)},
        {"drive_channels", offsetof(DriveChannel, name_length), le(DRIVE_NAME_BYTES + 1, 4)},
        {"drive_status", offsetof(DriveStatus, text), std::string(sizeof DriveStatus::text, ' ')},
        {"monitor_action", 0, le(6, 8)},
    };
    for (const Crafted& c : crafted) {
        std::string bytes = good;
        bytes.replace(part_named(parts, c.part).data + c.offset, c.bytes.size(), c.bytes);
        cases.push_back({std::string("crafted ") + c.part, bytes, "", "damaged (part \"" + std::string(c.part) + "\")"});
    }
    std::string typing = good.substr(0, parts.back().header) + "\x06typing" + std::string("\x03\0\0\0", 4) + "abc";
    cases.push_back({"typing without its end", typing, "", "damaged (part \"typing\")"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("bad.zuv", c.bytes);
        ProcessResult r = headless(dir, c.rom.empty() ? build_path("romimage.zuv") : c.rom, {"--frames", "5"},
                                   {"ZUVSNAPSHOT=bad.zuv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("zuv-headless: snapshot bad.zuv: " + c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
