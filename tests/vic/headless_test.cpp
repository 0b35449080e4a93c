// The headless front end's own options: frame limit, PNG output of pixel bytes,
// comparison with its report and difference image, errors.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "png_frame.h"
#include "test_support.h"

namespace {

// Fields as `load` found them: width 0 and colour_type -1 mean nothing was read, because `load`
// returns a default `Png` both when the file cannot be opened and when libpng fails. `pixels`
// holds the rows back to back, each one libpng row long.
struct Png {
    int width = 0, height = 0, colour_type = -1, bit_depth = 0, palette_size = 0;
    std::vector<uint8_t> pixels;
    std::vector<png_color> palette;
};

// Deleter for the `unique_ptr`, so the file is closed on each return of `load`, including the
// error return after libpng jumps back to the `setjmp`.
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

// Reads the PNG with no transformations, so `pixels` holds the file's stored bytes: palette
// indices for a palette image, three bytes per pixel for 8-bit RGB. A file that is missing or
// unreadable gives a width of 0, which the tests' width assertions then catch.
Png load(const std::string& path)
{
    Png result;
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    FILE* f = file.get();
    if (!f) return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping here, so this must be set before the first read call. The
    // partly filled `result` is dropped and an empty `Png` is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Png();
    }
    png_init_io(png, f);
    png_read_info(png, info);
    result.width = int(png_get_image_width(png, info));
    result.height = int(png_get_image_height(png, info));
    result.colour_type = png_get_color_type(png, info);
    result.bit_depth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    // Only palette images carry a PLTE chunk; the RGB difference image leaves `palette` empty and
    // `palette_size` 0.
    if (png_get_PLTE(png, info, &palette, &result.palette_size))
        result.palette.assign(palette, palette + result.palette_size);
    // For example, 328 bytes per row for the 8-bit palette frame and 328 * 3 = 984 for the RGB
    // difference image.
    size_t row_bytes = png_get_rowbytes(png, info);
    result.pixels.resize(row_bytes * size_t(result.height));
    for (int y = 0; y < result.height; y++) png_read_row(png, result.pixels.data() + size_t(y) * row_bytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// Runs the headless binary with the temporary directory as working directory, so relative names
// such as "out.png" are created there. Quiet mode and the test ROM come first, then the test's own
// options; stderr comes back in `err`.
ProcessResult headless(const TempDir& dir, std::vector<std::string> args, const std::string& rom = "vic_text")
{
    std::vector<std::string> argv = {build_path("zuv-headless"), "-q", "-i", test_rom(rom)};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.cwd = dir.path();
    return run_process(argv, options);
}

TEST(Headless, SavesTheFrameAsPalettePngOfPixelBytes)
{
    TempDir dir;
    ProcessResult r = headless(dir, {"--frames", "10", "--png", "out.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    Png png = load(dir.file("out.png"));
    ASSERT_EQ(png.width, 328);
    ASSERT_EQ(png.height, 264);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bit_depth, 8);
    ASSERT_EQ(png.palette_size, 256);
    // Entry i shows colour i & 15 of the X11 colour table.
    EXPECT_EQ(png.palette[0x1E].red, 0x00);
    EXPECT_EQ(png.palette[0x1E].green, 0x80);
    EXPECT_EQ(png.palette[0x1E].blue, 0xFF);
    // 0xE2 and 0x02 differ only above the low four bits, so both must give the same red.
    EXPECT_EQ(png.palette[0xE2].red, 0x90);
    EXPECT_EQ(png.palette[0x02].red, 0x90);
    // Raw pixel bytes: the border (light blue with the background mark) around the
    // display window, whose first character (code 0, blank) is background (blue, marked).
    EXPECT_EQ(png.pixels[0], 0x1E);
    EXPECT_EQ(png.pixels[size_t(31) * 328 + 10], 0x1E);   // raster line 50
    EXPECT_EQ(png.pixels[size_t(32) * 328 + 3], 0x1E);    // left border of line 51
    // The picture starts 4 pixels in and, at 320 wide, ends before column 324. 0x16 is background
    // 6 with the mark.
    EXPECT_EQ(png.pixels[size_t(32) * 328 + 4], 0x16);    // first picture pixel
    EXPECT_EQ(png.pixels[size_t(32) * 328 + 324], 0x1E);  // right border
    // Character 1 (a frame) in colour 1: its top row is set.
    EXPECT_EQ(png.pixels[size_t(32) * 328 + 12], 0x01);
}

TEST(Headless, ComparisonReportsDifferingPixelsAndWritesADifferenceImage)
{
    TempDir dir;
    ASSERT_EQ(headless(dir, {"--frames", "10", "--png", "ref.png"}).status, 0);
    ProcessResult same = headless(dir, {"--frames", "10", "--compare", "ref.png"});
    EXPECT_EQ(same.status, 0) << same.err;

    // A reference one pixel off: the comparison fails, names it, draws the difference.
    Png ref = load(dir.file("ref.png"));
    ASSERT_EQ(ref.width, 328);
    // The reference rewritten with pixel (100, 50) changed.
    ref.pixels[size_t(50) * 328 + 100] ^= 0x10;
    // An empty string from `png_write_frame` means the file was written.
    ASSERT_EQ(png_write_frame(dir.file("bad.png"), {ref.width, ref.height, ref.pixels}), "");
    ProcessResult differ = headless(dir, {"--frames", "10", "--compare", "bad.png", "--diff", "diff.png"});
    // A mismatch exits with 1; the file errors in `Errors` exit with 2.
    EXPECT_EQ(differ.status, 1);
    EXPECT_NE(differ.err.find("1 pixels differ"), std::string::npos) << differ.err;
    EXPECT_NE(differ.err.find("x 100, row 50 (raster line 69)"), std::string::npos) << differ.err;
    Png diff = load(dir.file("diff.png"));
    ASSERT_EQ(diff.width, 328);
    EXPECT_EQ(diff.colour_type, PNG_COLOR_TYPE_RGB);
    // The difference image is RGB, 3 bytes per pixel. The one differing pixel is drawn as FF 00
    // FF.
    const uint8_t* marked = &diff.pixels[(size_t(50) * 328 + 100) * 3];
    EXPECT_EQ(marked[0], 0xFF);
    EXPECT_EQ(marked[1], 0x00);
    EXPECT_EQ(marked[2], 0xFF);
}

TEST(Headless, RebaselineWritesTheReference)
{
    TempDir dir;
    ASSERT_EQ(headless(dir, {"--frames", "10", "--rebaseline", "new.png"}).status, 0);
    // The file written by `--rebaseline` serves directly as a `--compare` reference for the same
    // run.
    EXPECT_EQ(headless(dir, {"--frames", "10", "--compare", "new.png"}).status, 0);
}

// File problems (cannot open, not a PNG, cannot create) exit with 2; bad option values exit with
// 1. Every case runs in the same directory.
TEST(Headless, Errors)
{
    TempDir dir;
    // The file exists but holds text, so it opens yet fails as a PNG.
    dir.write("not.png", "no picture");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--frames", "10", "--compare", "missing.png"}, 2, "cannot open"},
        {{"--frames", "10", "--compare", "not.png"}, 2, "no readable PNG"},
        {{"--frames", "0"}, 1, "--frames needs a positive number"},
        {{"--frames"}, 1, "option needs a value"},
        {{"--frames", "2", "--png", "/nonexistent/dir/out.png"}, 2, "cannot create"},
    };
    for (const auto& c : cases) {
        ProcessResult r = headless(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(Headless, ProgramEndingBeforeTheFrameLimitStillSaves)
{
    TempDir dir;
    // The "smoke" ROM runs for fewer than 100 frames. The exit status must still be 0 and the last
    // frame still written.
    ProcessResult r = headless(dir, {"--frames", "100", "--png", "end.png"}, "smoke");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(load(dir.file("end.png")).width, 328);
}

}  // namespace
