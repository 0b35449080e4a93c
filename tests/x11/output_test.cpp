// The row output of xzuv in process, over an image of our own: pixel values, which
// border rows are rewritten, the full-redraw flag, text, the drive indicator, the view
// offset, and the rows enlarged and turned into a true-colour visual's pixel values.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory.h"
#include "x11/x11_display.h"
#include "x11/x11_output.h"
#include "x11/x11_scale.h"

namespace {

constexpr uint8_t BASE = 0x40;  // pixel value of colour 0
constexpr uint8_t POISON = 0xEE;

class X11Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        image.assign(FRAME_BYTES, POISON);
        FrameImage = image.data();
        PixelBase = BASE;
        PixelBase4 = BASE * 0x01010101u;
        x11_output_reset();
        RedrawAll = 0;
    }
    void TearDown() override { FrameImage = nullptr; }
    uint8_t at(int x, int row) const { return image[size_t(row * FRAME_WIDTH + x)]; }
    bool row_is(int row, uint8_t value) const
    {
        for (int x = 0; x < FRAME_WIDTH; x++)
            if (at(x, row) != value) return false;
        return true;
    }
    void poison_row(int row) { memset(image.data() + row * FRAME_WIDTH, POISON, FRAME_WIDTH); }
    std::vector<uint8_t> image;
};

TEST_F(X11Output, PictureRowHasBorderEdgesAndColourPixels)
{
    uint8_t pixels[320];
    // Pixel bytes carry the background mark and the sprite number above the colour.
    for (int i = 0; i < 320; i++) pixels[i] = uint8_t((i * 37) & 0xFF);
    x11_emit_picture_line(100, pixels, 0x1E, RowZone::Band);
    int row = 100 - 19;
    for (int x = 0; x < 4; x++) {
        EXPECT_EQ(at(x, row), BASE + 14);
        EXPECT_EQ(at(324 + x, row), BASE + 14);
    }
    for (int i = 0; i < 320; i++) ASSERT_EQ(at(4 + i, row), BASE + (pixels[i] & 15)) << i;
    EXPECT_TRUE(row_is(row - 1, POISON));
    EXPECT_TRUE(row_is(row + 1, POISON));
    EXPECT_EQ(RedrawAll, 0);
}

TEST_F(X11Output, BorderRowsByZone)
{
    // Outer rows are written when their colour changes, and then ask for a full copy.
    x11_emit_border_line(20, 0x03, RowZone::Outer);
    EXPECT_TRUE(row_is(1, BASE + 3));
    EXPECT_EQ(RedrawAll, 1);
    EXPECT_EQ(BorderCache[20], 0x03);

    // The same colour again: nothing written, no full copy.
    poison_row(1);
    RedrawAll = 0;
    x11_emit_border_line(20, 0x03, RowZone::Outer);
    EXPECT_TRUE(row_is(1, POISON));
    EXPECT_EQ(RedrawAll, 0);

    // Another colour: written again.
    x11_emit_border_line(20, 0x05, RowZone::Outer);
    EXPECT_TRUE(row_is(1, BASE + 5));
    EXPECT_EQ(RedrawAll, 1);

    // Open border rows: always written; the cached colour is forgotten.
    RedrawAll = 0;
    x11_emit_border_line(20, 0x05, RowZone::Open);
    EXPECT_EQ(BorderCache[20], 0xFF);
    EXPECT_EQ(RedrawAll, 1);
    poison_row(1);
    x11_emit_border_line(20, 0x05, RowZone::Outer);
    EXPECT_TRUE(row_is(1, BASE + 5));

    // Band rows: always written, nothing else touched.
    RedrawAll = 0;
    for (int i = 0; i < 2; i++) {
        poison_row(40);
        x11_emit_border_line(59, 0x07, RowZone::Band);
        EXPECT_TRUE(row_is(40, BASE + 7));
    }
    EXPECT_EQ(BorderCache[59], 0xFF);
    EXPECT_EQ(RedrawAll, 0);
}

TEST_F(X11Output, RowsOutsideTheImageAreNotWritten)
{
    std::vector<uint8_t> before = image;
    uint8_t pixels[320] = {};
    for (int line : {0, 18, 283, 300, 311}) {
        x11_emit_border_line(line, 0x01, RowZone::Band);
        x11_emit_picture_line(line, pixels, 0x01, RowZone::Band);
    }
    EXPECT_EQ(image, before);
    x11_emit_border_line(282, 0x02, RowZone::Band);  // the last row
    EXPECT_TRUE(row_is(263, BASE + 2));
}

TEST_F(X11Output, ResetMakesTheNextFrameRewriteEveryRow)
{
    x11_emit_border_line(30, 0x04, RowZone::Outer);
    poison_row(11);
    x11_output_reset();
    x11_emit_border_line(30, 0x04, RowZone::Outer);
    EXPECT_TRUE(row_is(11, BASE + 4));
}

TEST_F(X11Output, TextGlyphsAndCoordinates)
{
    // Character ROM: glyph n is eight copies of n, so the code drawn can be read back.
    for (int i = 0; i < 4096; i++) CharacterRom[i] = uint8_t(i / 8);
    struct Case {
        char ch;
        int offset;  // glyph offset in the Character ROM
    };
    const Case cases[] = {{'A', 1 * 8}, {'_', 31 * 8}, {'@', 64 * 8}, {'1', 49 * 8}, {' ', 32 * 8},
                          {'a', 97 * 8 + 1280}, {'~', 126 * 8 + 1280}};
    for (const Case& c : cases) {
        char text[2] = {c.ch, 0};
        RedrawAll = 0;
        x11_draw_text(8, 16, text);
        EXPECT_EQ(RedrawAll, 1);
        uint8_t glyph = CharacterRom[c.offset];
        for (int r = 0; r < 8; r++)
            for (int k = 0; k < 8; k++)
                ASSERT_EQ(at(8 + k, 16 + r), BASE + (glyph >> (7 - k) & 1)) << c.ch << " row " << r;
    }
    // Two characters side by side; the last x that fits is 320.
    x11_draw_text(312, 256, "AB");
    EXPECT_EQ(at(312 + 7, 256), BASE + 1);  // glyph 1: bit 0 set
    EXPECT_EQ(at(320 + 6, 256), BASE + 1);  // glyph 2: bit 1 set

    std::vector<uint8_t> before = image;
    testing::internal::CaptureStdout();
    x11_draw_text(321, 0, "A");
    x11_draw_text(0, 257, "A");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Give correct coordinates\nGive correct coordinates\n");
    EXPECT_EQ(image, before);
}

TEST_F(X11Output, TextOverBorderRowsHasThemRewritten)
{
    x11_emit_border_line(19, 0x06, RowZone::Outer);
    x11_draw_text(0, 0, "A");
    // The rows under the text no longer hold the border alone.
    poison_row(0);
    x11_emit_border_line(19, 0x06, RowZone::Outer);
    EXPECT_TRUE(row_is(0, BASE + 6));
}

TEST_F(X11Output, DriveIndicator)
{
    const char* const shape[8] = {"..kkkk..", ".kffffk.", "kffffffk", "kffffffk",
                                  "kffffffk", "kffffffk", ".kffffk.", "..kkkk.."};
    for (bool lit : {true, false}) {
        RedrawAll = 0;
        x11_draw_led(lit);
        EXPECT_EQ(RedrawAll, 1);
        for (int r = 0; r < 8; r++)
            for (int k = 0; k < 8; k++) {
                uint8_t want = shape[r][k] == '.' ? POISON : shape[r][k] == 'k' ? BASE : BASE + (lit ? 2 : 0);
                ASSERT_EQ(at(320 + k, 256 + r), want) << lit << " " << r << " " << k;
            }
    }
    EXPECT_EQ(at(319, 256), POISON);
}

TEST(X11View, ScaleAndOffsetCentreThePicture)
{
    struct Case {
        int width, height, scale, x, y;
    };
    const Case cases[] = {
        // Smaller than twice the image: at its own size, the middle of it or all of it
        // in a margin.
        {328, 264, 1, 0, 0},
        {320, 200, 1, 4, 32},
        {300, 250, 1, 14, 7},
        {329, 265, 1, 0, 0},
        {400, 300, 1, -36, -18},
        {655, 528, 1, -163, -132},
        {656, 527, 1, -164, -131},
        // Twice the image and more: the largest whole factor that fits, centred.
        {656, 528, 2, 0, 0},
        {700, 600, 2, -22, -36},
        {984, 792, 3, 0, 0},
        {1000, 600, 2, -172, -36},
        {2624, 2112, 8, 0, 0},
        {4000, 3000, 8, -688, -444},
    };
    for (const Case& c : cases) {
        RedrawAll = 0;
        x11_set_view(c.width, c.height);
        EXPECT_EQ(ViewScale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(ViewOffset.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(ViewOffset.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(RedrawAll, 1);
    }
    x11_set_view(328, 264);
}

// Every factor: each image pixel becomes a factor x factor block; only the rows asked
// for are written, whatever the row before them held.
TEST(X11Scale, RowsBecomeBlocksOfTheFactor)
{
    std::vector<uint8_t> image(FRAME_BYTES);
    uint32_t seed = 12345;
    for (uint8_t& pixel : image) {
        seed = seed * 1103515245u + 12345u;
        pixel = uint8_t(BASE + (seed >> 16) % 16);
    }
    struct Way {
        int factor;
        bool shuffle;
    };
    std::vector<Way> ways;
    for (int factor = 2; factor <= SCALE_MAX; factor++) ways.push_back({factor, false});
    // Factor 3 also through the byte shuffle, on the processors that have it.
    if (ScaleByteShuffle) ways.push_back({3, true});
    const bool shuffle_before = ScaleByteShuffle;
    for (const Way& way : ways) {
        const int factor = way.factor;
        ScaleByteShuffle = way.shuffle;
        const int width = FRAME_WIDTH * factor;
        std::vector<uint8_t> scaled(size_t(FRAME_BYTES) * size_t(factor * factor), POISON);
        x11_scale_rows(image.data(), scaled.data(), factor, FRAME_BAND_TOP, FRAME_BAND_ROWS);
        for (int y = 0; y < FRAME_HEIGHT * factor; y++) {
            const int row = y / factor;
            const bool band = row >= FRAME_BAND_TOP && row < FRAME_BAND_TOP + FRAME_BAND_ROWS;
            for (int x = 0; x < width; x++) {
                const uint8_t want = band ? image[size_t(row * FRAME_WIDTH + x / factor)] : POISON;
                ASSERT_EQ(scaled[size_t(y) * size_t(width) + size_t(x)], want)
                    << "factor " << factor << (way.shuffle ? " shuffled" : "") << " x " << x << " y " << y;
            }
        }
        // The whole image over the band already there.
        x11_scale_rows(image.data(), scaled.data(), factor, 0, FRAME_HEIGHT);
        for (int y = 0; y < FRAME_HEIGHT * factor; y++)
            for (int x = 0; x < width; x++)
                ASSERT_EQ(scaled[size_t(y) * size_t(width) + size_t(x)],
                          image[size_t(y / factor * FRAME_WIDTH + x / factor)])
                    << "factor " << factor << (way.shuffle ? " shuffled" : "") << " x " << x << " y " << y;
    }
    ScaleByteShuffle = shuffle_before;
}

// On a true-colour visual each colour number becomes its pixel value, 2 or 4 bytes in
// the host's order, as a block of the factor; only the rows asked for are written, and
// nothing between the end of a row and the next (an image's row may be padded).
TEST(X11Scale, ColourNumbersBecomePixelValuesInBlocks)
{
    std::vector<uint8_t> image(FRAME_BYTES);
    uint32_t seed = 777;
    for (uint8_t& number : image) {
        seed = seed * 1103515245u + 12345u;
        number = uint8_t((seed >> 16) % 16);
    }
    // Every byte of every value differs from the same byte of the others.
    uint32_t pixels[16];
    for (uint32_t i = 0; i < 16; i++) pixels[i] = (i + 1) * 0x01000000u | (i + 0x21) << 16 | (i + 0x41) << 8 | (i + 0x61);
    struct Way {
        int bytes;
        bool shuffle;
    };
    std::vector<Way> ways = {{2, false}, {4, false}};
    if (ScaleByteShuffle) ways.insert(ways.end(), {{2, true}, {4, true}});
    const bool shuffle_before = ScaleByteShuffle;
    constexpr size_t PADDING = 12;
    for (const Way& way : ways)
        for (int factor = 1; factor <= SCALE_MAX; factor++) {
            ScaleByteShuffle = way.shuffle;
            x11_set_colour_pixels(pixels, way.bytes);
            const int width = FRAME_WIDTH * factor, height = FRAME_HEIGHT * factor;
            const size_t stride = size_t(width * way.bytes) + PADDING;
            std::vector<uint8_t> target(stride * size_t(height), POISON);
            x11_colour_rows(image.data(), target.data(), stride, factor, FRAME_BAND_TOP, FRAME_BAND_ROWS);
            for (int y = 0; y < height; y++) {
                const int row = y / factor;
                const bool band = row >= FRAME_BAND_TOP && row < FRAME_BAND_TOP + FRAME_BAND_ROWS;
                const uint8_t* line = target.data() + size_t(y) * stride;
                for (int x = 0; x < width; x++) {
                    uint32_t got = 0;
                    memcpy(&got, line + x * way.bytes, size_t(way.bytes));
                    uint32_t want = pixels[image[size_t(row * FRAME_WIDTH + x / factor)]];
                    if (way.bytes == 2) want &= 0xFFFF;
                    if (!band) want = way.bytes == 2 ? POISON * 0x0101u : POISON * 0x01010101u;
                    ASSERT_EQ(got, want) << way.bytes << " bytes, factor " << factor
                                         << (way.shuffle ? " shuffled" : "") << " x " << x << " y " << y;
                }
                for (size_t k = 0; k < PADDING; k++)
                    ASSERT_EQ(line[size_t(width * way.bytes) + k], POISON) << "padding of row " << y;
            }
        }
    ScaleByteShuffle = shuffle_before;
}

}  // namespace
