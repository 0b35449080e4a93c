// Typing a library text in process, against keyboard readers of several kinds: the
// reader scans the matrix through CIA1's ports at its own times, sees a key when its
// bit goes low (no debouncing) and takes SHIFT from a read of its own; the frame ends
// run the typing. Every reader must receive the text exactly.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/autotype.h"
#include "core/frontend.h"
#include "app/library.h"
#include "chips/cia/cia.h"
#include "chips/vic/frame_output.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "test_support.h"

namespace {

constexpr uint32_t FRAME = 19656;
constexpr uint32_t SIXTY_HERTZ = 985248 / 60;

using Position = std::pair<int, int>;  // port A line, port B bit
const Position LEFT_SHIFT = {1, 7};

// Port B as seen with port A driving `pattern`.
uint8_t read_matrix(uint8_t pattern)
{
    mem_write(0xDC00, pattern);
    return mem_read(0xDC01);
}

// The character each key gives, unshifted and shifted, from the typing table turned
// round; RETURN gives '~' and F7 character 127, as the text spells them.
struct Decoder {
    char of[2][64] = {};
    Decoder()
    {
        for (int c = 32; c < 128; c++) {
            uint8_t e = AsciiKeyTable[size_t(c - 32)];
            if (e) of[e >> 6 & 1][e & 63] = char(c);
        }
    }
};

enum class Style {
    Lines,        // one line driven at a time
    AnyKeyFirst,  // all lines driven first; the lines one by one only when a key shows
    Debounced,    // one line at a time; a change counts once two scans in a row agree
};

// A keyboard reader: each scan compares every line with the scan before and takes the
// keys that went down, with SHIFT as a separate read shows it. Without debouncing
// unless its style says so.
struct Reader {
    Style style = Style::Lines;
    uint8_t previous[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t last_raw[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bool last_shift = false;
    std::string text;
    Decoder decoder;

    void scan()
    {
        uint8_t now[8];
        if (style == Style::AnyKeyFirst && read_matrix(0x00) == 0xFF) {
            for (uint8_t& v : now) v = 0xFF;
        } else {
            for (int line = 0; line < 8; line++) now[line] = read_matrix(uint8_t(0xFF ^ (1 << line)));
        }
        bool shift = !(read_matrix(0xFD) & 0x80) || !(read_matrix(0xBF) & 0x10);
        now[1] |= 0x80;  // the SHIFT keys count apart
        now[6] |= 0x10;
        if (style == Style::Debounced) {
            bool same = shift == last_shift;
            for (int line = 0; line < 8; line++) same = same && now[line] == last_raw[line];
            for (int line = 0; line < 8; line++) last_raw[line] = now[line];
            last_shift = shift;
            if (!same) return;
        }
        for (int line = 0; line < 8; line++) {
            uint8_t down = uint8_t(previous[line] & ~now[line]);
            for (int bit = 0; bit < 8; bit++)
                if (down & (1 << bit)) text += decoder.of[shift][line * 8 + bit] ? decoder.of[shift][line * 8 + bit] : '?';
            previous[line] = now[line];
        }
    }
};

struct Schedule {
    const char* name;
    uint32_t first;   // cycle of the first scan
    uint32_t period;  // cycles between scans
    Style style;
};

class Typing : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_machine_init();
        MatrixScans = {};
        autotype_reset();
        matrix_release_all();
        mem_write(0xDC02, 0xFF);  // port A drives the lines, port B reads them
        mem_write(0xDC03, 0x00);
        Cpu.cycles = 0;
    }
    void TearDown() override
    {
        AutotypeText = nullptr;
        autotype_reset();
    }

    // Runs frames (scans at their times, the frame output's typing at each frame end)
    // until the text is typed or `limit` frames have passed; returns the frames run.
    int run(Reader& reader, const Schedule& s, int limit)
    {
        uint32_t next_scan = s.first;
        int frames = 0;
        while (AutotypeText && frames < limit) {
            uint32_t frame_end = uint32_t(frames + 1) * FRAME;
            for (; next_scan < frame_end; next_scan += s.period) {
                Cpu.cycles = next_scan;
                reader.scan();
            }
            Cpu.cycles = frame_end;
            end_of_frame();
            frames++;
        }
        return frames;
    }
};

TEST_F(Typing, EveryReaderReceivesTheTextExactly)
{
    const Schedule schedules[] = {
        {"60 Hz interrupt after a slow start-up", 150 * FRAME + 1234, SIXTY_HERTZ, Style::Lines},
        {"60 Hz, all lines first", 20 * FRAME, SIXTY_HERTZ, Style::AnyKeyFirst},
        {"busy loop", 500, 700, Style::Lines},
        {"every third frame", 3 * FRAME + 5000, 3 * FRAME, Style::Lines},
        {"twice a frame", 2000, FRAME / 2, Style::AnyKeyFirst},
        {"60 Hz, debounced", 7 * FRAME, SIXTY_HERTZ, Style::Debounced},
        {"every second frame, debounced", 300, 2 * FRAME, Style::Debounced},
    };
    const char* texts[] = {
        "load\"x2\"2,8~run~",
        "aa bb  1122\"\"22Aa aA",
        "Hello, World! 0123456789 !\"#$%&'() *+,-./:;=<>?@[]^~",
        "q\x7Fq",  // F7 between two letters
    };
    for (const Schedule& s : schedules) {
        for (const char* text : texts) {
            SetUp();
            Reader reader;
            reader.style = s.style;
            AutotypeText = text;
            int frames = run(reader, s, 20000);
            EXPECT_EQ(AutotypeText, nullptr) << s.name << ": not finished after " << frames << " frames";
            EXPECT_EQ(reader.text, text) << s.name;
        }
    }
}

TEST_F(Typing, NothingIsPressedBeforeTheMachineScansInARow)
{
    AutotypeText = "ab";
    Reader reader;
    // One scan during a long start-up (a check for a key held at power-on) does not
    // start the typing; 60 Hz scans from frame 150 on do, on their third frame.
    std::vector<int> frames_with_keys;
    for (int frame = 0; frame < 160; frame++) {
        uint32_t start = uint32_t(frame) * FRAME;
        if (frame == 40) {
            Cpu.cycles = start + 100;
            reader.scan();
        }
        if (frame >= 150) {
            Cpu.cycles = start + 100;
            reader.scan();
        }
        Cpu.cycles = start + FRAME;
        end_of_frame();
        if (KeyMatrix[0x00] != 0xFF) frames_with_keys.push_back(frame);
    }
    ASSERT_FALSE(frames_with_keys.empty());
    EXPECT_EQ(frames_with_keys.front(), 152);
}

TEST_F(Typing, KeysFollowTheScansOfTheirLines)
{
    // One scan per frame, just after the frame end: a key is held for two scans, then
    // everything is up for two scans, SHIFT included.
    AutotypeText = "A";
    std::vector<std::set<Position>> seen;
    for (int frame = 0; frame < 12 && AutotypeText; frame++) {
        Cpu.cycles = uint32_t(frame) * FRAME + 50;
        std::set<Position> held;
        for (int line = 0; line < 8; line++) {
            uint8_t rows = read_matrix(uint8_t(0xFF ^ (1 << line)));
            for (int row = 0; row < 8; row++)
                if (!(rows >> row & 1)) held.insert({line, row});
        }
        seen.push_back(held);
        Cpu.cycles = uint32_t(frame + 1) * FRAME;
        end_of_frame();
    }
    const std::set<Position> shifted_a = {{1, 2}, LEFT_SHIFT};
    const std::vector<std::set<Position>> want = {{}, {}, {}, shifted_a, shifted_a, {}, {}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(AutotypeText, nullptr);
}

TEST_F(Typing, KeysAreNotHeldForGoodWhenTheScansStop)
{
    // The RETURN starts a program that never reads the keyboard: the RETURN and the
    // keys after it are let go after the longest wait each.
    AutotypeText = "run~ab";
    Reader reader;
    int frames = 0;
    for (; AutotypeText && frames < 1000; frames++) {
        if (reader.text.find('~') == std::string::npos) {
            Cpu.cycles = uint32_t(frames) * FRAME + 50;
            reader.scan();
        }
        Cpu.cycles = uint32_t(frames + 1) * FRAME;
        end_of_frame();
    }
    EXPECT_EQ(reader.text, "run~");
    EXPECT_EQ(AutotypeText, nullptr);
    EXPECT_LE(frames, 30 + 6 * AUTOTYPE_MAX_FRAMES);  // RETURN, a and b: held and let go
    EXPECT_EQ(KeyMatrix[0x00], 0xFF) << "every key up at the end";
}

// The matrix positions each character presses, read once the first key is down.
TEST_F(Typing, CharactersPressTheirKeys)
{
    struct Case {
        const char* text;
        std::set<Position> keys;
    };
    const Case cases[] = {
        {"A", {{1, 2}, LEFT_SHIFT}},
        {"~", {{0, 1}}},     // RETURN
        {"\x7F", {{0, 3}}},  // F7
        {"!", {{7, 0}, LEFT_SHIFT}},
        {")", {{4, 0}, LEFT_SHIFT}},
        {"0", {{4, 3}}},
        {"*", {{6, 1}}},
        {"=", {{6, 5}}},
        {":", {{5, 5}}},
        {"[", {{5, 5}, LEFT_SHIFT}},
        {"]", {{6, 2}, LEFT_SHIFT}},
        {"?", {{6, 7}, LEFT_SHIFT}},
        {"@", {{5, 6}, LEFT_SHIFT}},
        {"^", {{6, 6}}},
        {" ", {{7, 4}}},
        {"_\\{|}`\tq", {{7, 6}}},  // characters that are not typed are passed over
    };
    for (const Case& c : cases) {
        SetUp();
        AutotypeText = c.text;
        std::set<Position> held;
        for (int frame = 0; frame < 10 && held.empty(); frame++) {
            Cpu.cycles = uint32_t(frame) * FRAME + 50;
            for (int line = 0; line < 8; line++) {
                uint8_t rows = read_matrix(uint8_t(0xFF ^ (1 << line)));
                for (int row = 0; row < 8; row++)
                    if (!(rows >> row & 1)) held.insert({line, row});
            }
            Cpu.cycles = uint32_t(frame + 1) * FRAME;
            end_of_frame();
        }
        EXPECT_EQ(held, c.keys) << c.text;
    }
}

TEST_F(Typing, ScansStayCountedAcrossTheCycleRebase)
{
    // A scan just before the rebase and one just after it, a frame apart: two scans,
    // not one merged into the other and not one more.
    uint32_t before = MatrixScans.scans[0];
    Cpu.cycles = 0x0FFFFFF0;
    read_matrix(0xFE);
    matrix_scans_rebase(0xFFFFF);
    Cpu.cycles = 0x0FFFFFF0 - 0xFFFFF + 100;
    read_matrix(0xFE);
    EXPECT_EQ(MatrixScans.scans[0] - before, 1u) << "100 cycles later: the same scan";
    Cpu.cycles += FRAME;
    read_matrix(0xFE);
    EXPECT_EQ(MatrixScans.scans[0] - before, 2u);
    // Joystick reads (no line driven) are no keyboard scans.
    Cpu.cycles += FRAME;
    read_matrix(0xFF);
    EXPECT_EQ(MatrixScans.scans[0] - before, 2u);
}

}  // namespace
