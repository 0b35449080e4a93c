// The VIC's renderers and sprites held against the plain model of vic_model.cpp: the
// golden pictures of the test programs, computed anew by the model from what each
// program set up, and thousands of random lines in every mode and sprite variant.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "png_frame.h"
#include "test_support.h"
#include "vic_fixture.h"
#include "vic_model.h"

namespace {

constexpr int FRAME_W = 328, FRAME_H = 264, FIRST_LINE = 19;

// A line as the VIC emitted it, with what the model needs to draw it again.
struct CapturedLine {
    bool picture = false;
    uint8_t border = 0;
    ModelLineInput input;
    uint8_t pixels[320];
};

struct Capture {
    std::vector<CapturedLine> current, last_frame;
    int frame_ends = 0, stop_after = 0;
};
Capture Cap;

ModelLineInput input_now(int raster_line, RowZone zone)
{
    ModelLineInput in;
    in.line = raster_line;
    in.zone = zone;
    memcpy(in.regs, Vic.regs, sizeof in.regs);
    in.row_counter = Vic.row_counter;
    in.vc_base = Vic.vc_base;
    in.colour_row = Vic.colour_row;
    in.bank_base = Vic.bank_base;
    for (int c = 0; c < 40; c++) in.screen[c] = uint8_t(Vic.char_codes[c] >> 3);
    // Programs change the pointers between lines to reuse sprites; RAM at the end of
    // the run holds only the last ones.
    memcpy(in.sprite_pointers, Ram + Vic.matrix_base + 0x3F8, 8);
    return in;
}

void capture_border(int line, uint8_t border, RowZone zone)
{
    CapturedLine l;
    l.border = border;
    l.input = input_now(line, zone);
    Cap.current.push_back(l);
}

void capture_picture(int line, const uint8_t* pixels, uint8_t border, RowZone zone)
{
    CapturedLine l;
    l.picture = true;
    l.border = border;
    l.input = input_now(line, zone);
    memcpy(l.pixels, pixels, 320);
    Cap.current.push_back(l);
}

void capture_rewind()
{
    Cap.last_frame = std::move(Cap.current);
    Cap.current.clear();
}

void capture_frame_end()
{
    if (++Cap.frame_ends == Cap.stop_after) cpu_stop();
}

const FrontEnd CaptureFront = [] {
    FrontEnd front = NullFrontEnd;
    front.emit_border_line = capture_border;
    front.emit_picture_line = capture_picture;
    front.rewind_output = capture_rewind;
    front.frame_input = capture_frame_end;
    return front;
}();

// Runs a test ROM image in this process for `frames` frame ends, as the headless front
// end does; Cap.last_frame then holds the lines of the last frame.
void run_rom_frames(const std::string& stem, int frames)
{
    std::string image = read_file(test_rom(stem));
    ASSERT_EQ(image.size(), 20480u) << stem;
    // A fresh chip, as in a new process.
    vic_machine_init();
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    kernel_patch_traps();
    Cap = Capture();
    Cap.stop_after = frames;
    Front = &CaptureFront;
    machine_reset();
    cpu_run();
    Front = &NullFrontEnd;
}

// The captured frame as the headless front end lays it out.
std::vector<uint8_t> emitted_frame(const std::vector<CapturedLine>& lines)
{
    std::vector<uint8_t> frame(FRAME_W * FRAME_H, 0);
    for (const CapturedLine& l : lines) {
        int row = l.input.line - FIRST_LINE;
        if (row < 0 || row >= FRAME_H) continue;
        uint8_t* out = &frame[size_t(row) * FRAME_W];
        memset(out, l.border, FRAME_W);
        if (l.picture) memcpy(out + 4, l.pixels, 320);
    }
    return frame;
}

// The model's picture of the captured frame, laid out as the headless front end's
// frame: row k is raster line 19 + k, 4 border pixels either side of a picture row.
// Sprites take up their vertical state again where the VIC does: at the first drawn
// line of the frame, and on entering the display window (on line 51 itself, or on the
// line before the first display line when the window opens at 48 from an open upper
// border or at 55 in 24-row mode).
std::vector<uint8_t> model_frame(const std::vector<CapturedLine>& lines, std::vector<ModelLineOutput>* outputs)
{
    std::vector<uint8_t> frame(FRAME_W * FRAME_H, 0);
    ModelSprites sprites;
    bool first_picture = true, in_display = false;
    for (const CapturedLine& l : lines) {
        int row = l.input.line - FIRST_LINE;
        uint8_t* out = row >= 0 && row < FRAME_H ? &frame[size_t(row) * FRAME_W] : nullptr;
        bool display = l.picture && l.input.zone == RowZone::Band;
        if (l.picture && first_picture) {
            ModelLineInput at = l.input;
            at.line = 18;
            model_sprites_resync(sprites, at);
        }
        if (display && !in_display) {
            ModelLineInput at = l.input;
            if (at.line != 51) at.line--;
            model_sprites_resync(sprites, at);
        }
        in_display = display;
        if (!l.picture) {
            if (out) memset(out, l.border, FRAME_W);
            continue;
        }
        first_picture = false;
        ModelLineOutput o = model_line(l.input, sprites, Ram, ColourRam, CharacterRom);
        if (outputs) outputs->push_back(o);
        if (!out) continue;
        memset(out, l.border, 4);
        memcpy(out + 4, o.pixels, 320);
        memset(out + 324, l.border, 4);
    }
    return frame;
}

// The first differing pixels of two frames, as text.
std::string differences(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    std::string text;
    int count = 0;
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i] == want[i]) continue;
        if (++count <= 12) {
            char line[96];
            snprintf(line, sizeof line, "  x %zu, raster line %zu: $%02X, expected $%02X\n", i % FRAME_W,
                     i / FRAME_W + FIRST_LINE, got[i], want[i]);
            text += line;
        }
    }
    return count ? std::to_string(count) + " pixels differ\n" + text : "";
}

struct GoldenModelCase {
    const char* stem;
    int frames;
};

// Every golden picture, the sprite ones first: each must be what the model draws from
// its program's set-up.
const GoldenModelCase GoldenModelCases[] = {
    {"vic_sprite_edges", 10},   {"vic_sprite_collisions", 10}, {"vic_sprites_text", 10},
    {"vic_sprites_mctext", 10}, {"vic_sprites_ecm", 10},       {"vic_sprites_bitmap", 10},
    {"vic_sprites_mcbitmap", 10}, {"vic_sprites_invalid", 10}, {"vic_sprites", 10},
    {"vic_text", 10},           {"vic_scroll", 10},            {"vic_mctext", 10},
    {"vic_ecm", 10},            {"vic_bitmap", 10},            {"vic_mcbitmap", 10},
    {"vic_modes", 10},          {"vic_fld", 10},               {"vic_border", 10},
};

class GoldenModel : public ::testing::TestWithParam<GoldenModelCase> {};

TEST_P(GoldenModel, ReferenceIsWhatTheModelDraws)
{
    const GoldenModelCase& c = GetParam();
    PngFrame golden;
    std::string error = png_read_frame(source_path(std::string("tests/golden/") + c.stem + ".png"), golden);
    ASSERT_EQ(error, "");
    ASSERT_EQ(golden.width, FRAME_W);
    ASSERT_EQ(golden.height, FRAME_H);

    run_rom_frames(c.stem, c.frames);
    ASSERT_FALSE(Cap.last_frame.empty());
    // The run in this process is the run that made the reference...
    ASSERT_EQ(differences(emitted_frame(Cap.last_frame), golden.pixels), "") << c.stem;
    // ...and the model, from the same set-up, draws the same picture.
    EXPECT_EQ(differences(model_frame(Cap.last_frame, nullptr), golden.pixels), "") << c.stem;
}

INSTANTIATE_TEST_SUITE_P(Vic, GoldenModel, ::testing::ValuesIn(GoldenModelCases),
                         [](const ::testing::TestParamInfo<GoldenModelCase>& info) {
                             return std::string(info.param.stem);
                         });

// The collision program's five bands: the bits each raises, as its cases were laid out
// (see tests/roms/vic_sprite_collisions.s), found alike by the program in $D01E and
// $D01F and by the model.
TEST(GoldenModelCollisions, BandsRaiseTheBitsTheirCasesCallFor)
{
    struct Band {
        int first_line, last_line;
        uint8_t sprite_sprite, sprite_background;
    };
    const Band bands[5] = {
        {53, 73, 0x00, 0xF5}, {87, 107, 0xF3, 0x00}, {121, 141, 0x0F, 0x00},
        {155, 175, 0x18, 0x07}, {189, 209, 0x00, 0x6A},
    };
    run_rom_frames("vic_sprite_collisions", 10);
    std::vector<ModelLineOutput> outputs;
    model_frame(Cap.last_frame, &outputs);
    std::vector<const CapturedLine*> pictures;
    for (const CapturedLine& l : Cap.last_frame)
        if (l.picture) pictures.push_back(&l);
    ASSERT_EQ(pictures.size(), outputs.size());

    for (int b = 0; b < 5; b++) {
        uint8_t model_e = 0, model_f = 0;
        for (size_t i = 0; i < outputs.size(); i++) {
            int line = pictures[i]->input.line;
            if (line < bands[b].first_line || line > bands[b].last_line) continue;
            model_e |= outputs[i].sprite_sprite;
            model_f |= outputs[i].sprite_background;
        }
        SCOPED_TRACE("band " + std::to_string(b + 1));
        EXPECT_EQ(model_e, bands[b].sprite_sprite);
        EXPECT_EQ(model_f, bands[b].sprite_background);
        EXPECT_EQ(Ram[0xC000 + b], bands[b].sprite_sprite) << "the program's $D01E";
        EXPECT_EQ(Ram[0xC005 + b], bands[b].sprite_background) << "the program's $D01F";
    }
}

// Random lines: every mode, scroll, column count, sprite position and variant, random
// memory. The VIC's line and the model's must agree in every pixel byte and in the
// collision bits.
class RandomLines : public ::testing::Test {
protected:
    std::mt19937 rng{12345};
    int below(int n) { return int(rng() % uint32_t(n)); }
    uint8_t byte() { return uint8_t(rng()); }

    void randomise_memory()
    {
        for (size_t i = 0; i < 0x10000; i++) Ram[i] = byte();
        for (uint8_t& c : ColourRam) c = uint8_t(byte() << 4);
        for (size_t i = 0; i < CHARACTER_ROM_SIZE; i++) CharacterRom[i] = byte();
        vic_forget_text_lines();
        // Some blank and some full glyph rows, bitmap bytes and sprite rows, as real
        // pictures have them.
        for (int i = 0; i < 4000; i++) Ram[below(0x10000)] = below(2) ? 0x00 : 0xFF;
    }

    // A sprite X: often at or near the edges of the picture and of the line.
    int sprite_x()
    {
        static const int edges[] = {0, 1, 7, 8, 23, 24, 25, 31, 32, 296, 319, 320, 321, 336, 343, 344, 345, 400, 503, 504, 511};
        return below(3) ? below(512) : edges[below(int(sizeof edges / sizeof edges[0]))];
    }

    void write(uint16_t address, uint8_t value) { mem_write(address, value); }
};

TEST_F(RandomLines, EveryPixelAndCollisionAsTheModelHasIt)
{
    vic_machine_init();
    Front = &CaptureFront;
    int mismatches = 0;
    for (int trial = 0; trial < 4000 && mismatches < 5; trial++) {
        if (trial % 200 == 0) randomise_memory();
        // Bank, pointers, mode, scroll, colours, sprites.
        write(0xDD02, 0x03);
        write(0xDD00, uint8_t(below(4)));
        write(0xD018, byte());
        write(0xD011, uint8_t((below(8) << 4 & 0x70) | 0x08 | below(8)));
        write(0xD016, byte());
        for (uint16_t r = 0xD020; r <= 0xD02E; r++) write(r, byte());
        uint8_t enabled = below(4) ? byte() : 0;
        uint8_t high = 0;
        int line = 51 + below(200);
        for (int n = 0; n < 8; n++) {
            int x = sprite_x();
            high |= uint8_t((x >> 8) << n);
            write(uint16_t(0xD000 + 2 * n), uint8_t(x));
            // Often a sprite that starts on this very line.
            write(uint16_t(0xD001 + 2 * n), below(4) ? byte() : uint8_t((line & 255) - 1));
        }
        write(0xD010, high);
        for (uint16_t r : {0xD017, 0xD01B, 0xD01C, 0xD01D}) write(r, byte());
        write(0xD015, enabled);

        // The line: a display line with its row state, the sprites part way down.
        Vic.raster_line = line;
        Vic.line_phase = phase_display;
        Vic.written_yscroll = (line & 7) ^ 1;  // no bad line: the row below is the one set here
        Vic.row_counter = below(5) ? below(8) : 8 + below(3);
        Vic.vc_base = below(1024);
        Vic.colour_row = below(2048);
        for (uint32_t& code : Vic.char_codes) code = uint32_t(byte()) << 3;
        ModelSprites sprites;
        SpriteActiveMask = 0;
        for (int n = 0; n < 8; n++) {
            Sprites[n].active_from = below(3) ? 0 : line - below(42);
            Sprites[n].height = below(2) ? 20 : 41;
            if (Sprites[n].active_from) SpriteActiveMask |= uint8_t(1 << n);
            sprites.active_from[n] = Sprites[n].active_from;
            sprites.height[n] = Sprites[n].height;
        }
        Vic.regs[0x1E] = Vic.regs[0x1F] = 0;
        Cap.current.clear();

        vic_line_action();

        ASSERT_EQ(Cap.current.size(), 1u);
        const CapturedLine& got = Cap.current[0];
        ModelLineOutput want = model_line(got.input, sprites, Ram, ColourRam, CharacterRom);
        bool same = memcmp(got.pixels, want.pixels, 320) == 0 && Vic.regs[0x1E] == want.sprite_sprite &&
                    Vic.regs[0x1F] == want.sprite_background;
        for (int n = 0; n < 8; n++) same = same && Sprites[n].active_from == sprites.active_from[n];
        if (same) continue;
        mismatches++;
        std::string text = "trial " + std::to_string(trial) + ", line " + std::to_string(line) + ", $D011 " +
                           std::to_string(got.input.regs[0x11]) + ", $D016 " + std::to_string(got.input.regs[0x16]) +
                           ", row " + std::to_string(got.input.row_counter) + "\n";
        for (int x = 0; x < 320; x++)
            if (got.pixels[x] != want.pixels[x]) {
                text += "  x " + std::to_string(x) + ": " + std::to_string(got.pixels[x]) + ", model " +
                        std::to_string(want.pixels[x]) + "\n";
                break;
            }
        ADD_FAILURE() << text << "  $D01E " << int(Vic.regs[0x1E]) << " model " << int(want.sprite_sprite)
                      << ", $D01F " << int(Vic.regs[0x1F]) << " model " << int(want.sprite_background);
    }
    Front = &NullFrontEnd;
}

}  // namespace
