// Golden pictures: 6502 programs set up a screen and loop; the headless front end runs
// them for a number of frames and compares the last frame, pixel byte by pixel byte,
// with the reference image in tests/golden/. With ZUV_REBASELINE=1 in the environment
// the references are written instead (see tests/golden/README.md).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

struct GoldenCase {
    const char* stem;    // tests/roms/<stem>.s and tests/golden/<stem>.png
    int frames;          // long enough for the program to finish its set-up
    bool exact = false;  // run in the hardware-exact mode (ZUVEXACT=1)
};

const GoldenCase GoldenCases[] = {
    {"vic_text", 10},     // standard text, Character ROM window, 40 x 25
    {"vic_scroll", 10},   // bank 1, RAM character set, x scroll 5, y scroll 6, 38 x 24
    {"vic_mctext", 10},   // multicolour text
    {"vic_ecm", 10},      // extended colour text
    {"vic_bitmap", 10},   // standard bitmap
    {"vic_mcbitmap", 10}, // multicolour bitmap
    {"vic_modes", 10},    // all modes and the invalid one in bands, switched between lines
    {"vic_fld", 10},      // idle lines and FLD
    {"vic_border", 10},   // open upper and lower border with sprites
    {"vic_sprites", 10},  // the eight sprite variants, expansion and priorities
    // The eight variants over each display mode.
    {"vic_sprites_text", 10},
    {"vic_sprites_mctext", 10},
    {"vic_sprites_ecm", 10},
    {"vic_sprites_bitmap", 10},
    {"vic_sprites_mcbitmap", 10},
    {"vic_sprites_invalid", 10},
    {"vic_sprite_edges", 10},       // X at and beyond the picture's edges, across the borders
    {"vic_sprite_collisions", 10},  // collisions at a sprite's first and last pixel, shown as bits
    // The hardware-exact VIC.
    {"vic_exact_splits", 10, true},  // $D021 and $D016 written at chosen cycles of a line
};

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, FrameMatchesReference)
{
    const GoldenCase& c = GetParam();
    std::string reference = source_path(std::string("tests/golden/") + c.stem + ".png");
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    if (c.exact) options.env.push_back("ZUVEXACT=1");
    std::vector<std::string> argv = {build_path("zuv-headless"), "-q", "-i", test_rom(c.stem), "--frames",
                                     std::to_string(c.frames)};
    const char* rebaseline = getenv("ZUV_REBASELINE");
    if (rebaseline && *rebaseline && *rebaseline != '0') {
        argv.insert(argv.end(), {"--rebaseline", reference});
        ProcessResult r = run_process(argv, options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        GTEST_SKIP() << "wrote " << reference;
    }
    std::string diff_dir = build_path("tests/golden-diff");
    mkdir(diff_dir.c_str(), 0777);
    std::string diff = diff_dir + "/" + c.stem + ".diff.png";
    std::string got = diff_dir + "/" + c.stem + ".png";
    argv.insert(argv.end(), {"--compare", reference, "--diff", diff, "--png", got});
    ProcessResult r = run_process(argv, options);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err << "frame: " << got << "\ndifference: " << diff;
}

INSTANTIATE_TEST_SUITE_P(Vic, Golden, ::testing::ValuesIn(GoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.stem); });

}  // namespace
