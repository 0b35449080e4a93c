#include "x11/x11_scale.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "x11/x11_display.h"

namespace {

// Two image pixels at a time through a table: the 16-bit pair, as it lies in memory,
// gives the word whose first 2 x factor bytes are the first pixel repeated factor
// times, then the second. Words are stored 2 x factor bytes apart, each store running
// over into the place of the next; the last one runs into the next scaled row, which
// is always one of the copies written after it.
uint64_t PairTable[65536];
int PairFactor = 0;

// One pixel a time for the factors whose pairs do not fit a word: the byte times
// $0101010101010101 is the byte eight times, stored factor bytes apart.
constexpr uint64_t EIGHT_TIMES = 0x0101010101010101ull;

// Factors 2 and 4 by sixteen pixels at a time: each byte of a vector twice, into two
// (the processor's byte interleave), and for 4 each of those twice again.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
constexpr int VECTOR_PIXELS = FRAME_WIDTH / 16 * 16;

inline void store_doubled(Pixels16 v, uint8_t* target)
{
    const Pixels16 low = __builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const Pixels16 high = __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
    memcpy(target, &low, 16);
    memcpy(target + 16, &high, 16);
}

template <int F>
void scale_row(const uint8_t* source, uint8_t* target)
{
    int x = 0;
    if constexpr (F == 2 || F == 4) {
        for (; x < VECTOR_PIXELS; x += 16, target += 16 * F) {
            Pixels16 v;
            memcpy(&v, source + x, 16);
            if constexpr (F == 2) {
                store_doubled(v, target);
            } else {
                store_doubled(__builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7),
                              target);
                store_doubled(
                    __builtin_shufflevector(v, v, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15),
                    target + 32);
            }
        }
    }
    if constexpr (2 * F <= 8) {
#pragma GCC unroll 4
        for (; x < FRAME_WIDTH; x += 2, target += 2 * F) {
            uint16_t pair;
            memcpy(&pair, source + x, 2);
            memcpy(target, &PairTable[pair], 8);
        }
    } else {
#pragma GCC unroll 4
        for (; x < FRAME_WIDTH; x++, target += F) {
            uint64_t word = source[x] * EIGHT_TIMES;
            memcpy(target, &word, 8);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Factor 3 by sixteen pixels at a time into three vectors, on processors with a byte
// shuffle (SSSE3, nearly all of them since 2006); the others go through the pairs.
__attribute__((target("ssse3"))) void scale_row_3_shuffled(const uint8_t* source, uint8_t* target)
{
    int x = 0;
    for (; x < VECTOR_PIXELS; x += 16, target += 48) {
        Pixels16 v;
        memcpy(&v, source + x, 16);
        const Pixels16 a = __builtin_shufflevector(v, v, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
        const Pixels16 b = __builtin_shufflevector(v, v, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
        const Pixels16 c =
            __builtin_shufflevector(v, v, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
        memcpy(target, &a, 16);
        memcpy(target + 16, &b, 16);
        memcpy(target + 32, &c, 16);
    }
    for (; x < FRAME_WIDTH; x += 2, target += 6) {
        uint16_t pair;
        memcpy(&pair, source + x, 2);
        memcpy(target, &PairTable[pair], 8);
    }
}

bool has_byte_shuffle() { return __builtin_cpu_supports("ssse3"); }
#else
void scale_row_3_shuffled(const uint8_t*, uint8_t*) {}
bool has_byte_shuffle() { return false; }
#endif

using RowScaler = void (*)(const uint8_t*, uint8_t*);
constexpr RowScaler RowScalers[SCALE_MAX + 1] = {
    nullptr,          nullptr,          scale_row<2>, scale_row<3>, scale_row<4>,
    scale_row<5>,     scale_row<6>,     scale_row<7>, scale_row<8>,
};

void make_pair_table(int factor)
{
    for (int first = 0; first < 256; first++)
        for (int second = 0; second < 256; second++) {
            uint8_t bytes[8] = {};
            memset(bytes, first, size_t(factor));
            memset(bytes + factor, second, size_t(factor));
            const uint8_t pair_bytes[2] = {uint8_t(first), uint8_t(second)};
            uint16_t pair;
            memcpy(&pair, pair_bytes, 2);
            memcpy(&PairTable[pair], bytes, 8);
        }
    PairFactor = factor;
}

// The row scaler of a factor from 2 on; the pair table is made again only when the
// factor changes, which a window resize does.
[[gnu::always_inline]] inline RowScaler row_scaler(int factor)
{
    if (2 * factor <= 8 && factor != PairFactor) make_pair_table(factor);
    return factor == 3 && ScaleByteShuffle ? scale_row_3_shuffled : RowScalers[factor];
}

// The colour step of a true-colour visual: the 16 pixel values, and for the byte
// shuffle byte k of each of them in plane k.
uint32_t ColourPixels[16];
alignas(16) uint8_t ColourPlanes[4][16];
int ColourBytes = 4;

// One scaled row of colour numbers, with room for the last word a scaler stores.
uint8_t ScaledNumbers[FRAME_WIDTH * SCALE_MAX + 8];

using ColourRow = void (*)(const uint8_t* numbers, uint8_t* target, int width);

template <typename Pixel>
void colour_row(const uint8_t* numbers, uint8_t* target, int width)
{
#pragma GCC unroll 4
    for (int x = 0; x < width; x++, target += sizeof(Pixel)) {
        const Pixel pixel = Pixel(ColourPixels[numbers[x] & 15]);
        memcpy(target, &pixel, sizeof pixel);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen colour numbers at a time: each byte of their pixel values looked up from its
// plane by the byte shuffle, the bytes then interleaved into whole pixel values.
template <int Bytes>
__attribute__((target("ssse3"))) inline void colour_block(const uint8_t* numbers, uint8_t* target,
                                                            const __m128i* planes)
{
    const __m128i n = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers)), _mm_set1_epi8(15));
    __m128i* out = reinterpret_cast<__m128i*>(target);
    const __m128i b0 = _mm_shuffle_epi8(planes[0], n), b1 = _mm_shuffle_epi8(planes[1], n);
    if constexpr (Bytes == 2) {
        _mm_storeu_si128(out, _mm_unpacklo_epi8(b0, b1));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(b0, b1));
    } else {
        const __m128i b2 = _mm_shuffle_epi8(planes[2], n), b3 = _mm_shuffle_epi8(planes[3], n);
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    }
}

template <int Bytes>
__attribute__((target("ssse3"))) void colour_row_shuffled(const uint8_t* numbers, uint8_t* target, int width)
{
    __m128i planes[Bytes];
    for (int k = 0; k < Bytes; k++) planes[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(ColourPlanes[k]));
    int x = 0;
    for (; x + 16 <= width; x += 16) colour_block<Bytes>(numbers + x, target + x * Bytes, planes);
    // The row's last sixteen, some of them a second time: a row is never shorter.
    if (x < width) colour_block<Bytes>(numbers + width - 16, target + (width - 16) * Bytes, planes);
}
#else
template <int Bytes>
void colour_row_shuffled(const uint8_t*, uint8_t*, int)
{
}
#endif

ColourRow colour_row_for_visual()
{
    if (ScaleByteShuffle) return ColourBytes == 2 ? colour_row_shuffled<2> : colour_row_shuffled<4>;
    return ColourBytes == 2 ? colour_row<uint16_t> : colour_row<uint32_t>;
}

}  // namespace

static_assert(FRAME_WIDTH % 2 == 0);
static_assert(FRAME_WIDTH >= 16);

bool ScaleByteShuffle = has_byte_shuffle();

void x11_scale_rows(const uint8_t* image, uint8_t* scaled, int factor, int first_row, int count)
{
    const size_t stride = size_t(FRAME_WIDTH) * size_t(factor);
    const RowScaler scale = row_scaler(factor);
    const uint8_t* source = image + first_row * FRAME_WIDTH;
    uint8_t* target = scaled + size_t(first_row) * size_t(factor) * stride;
    for (int row = 0; row < count; row++, source += FRAME_WIDTH) {
        // The first scaled row from the image, the others whole copies of it.
        scale(source, target);
        uint8_t* first = target;
        target += stride;
        for (int copy = 1; copy < factor; copy++, target += stride) memcpy(target, first, stride);
    }
}

void x11_set_colour_pixels(const uint32_t pixels[16], int bytes_per_pixel)
{
    ColourBytes = bytes_per_pixel;
    for (int i = 0; i < 16; i++) {
        ColourPixels[i] = pixels[i];
        uint8_t bytes[4];
        memcpy(bytes, &pixels[i], 4);
        for (int k = 0; k < 4; k++) ColourPlanes[k][i] = bytes[k];
    }
}

void x11_colour_rows(const uint8_t* image, uint8_t* target, size_t stride, int factor, int first_row, int count)
{
    const RowScaler scale = factor > 1 ? row_scaler(factor) : nullptr;
    const ColourRow colour = colour_row_for_visual();
    const int width = FRAME_WIDTH * factor;
    const size_t row_bytes = size_t(width) * size_t(ColourBytes);
    const uint8_t* source = image + first_row * FRAME_WIDTH;
    target += size_t(first_row) * size_t(factor) * stride;
    for (int row = 0; row < count; row++, source += FRAME_WIDTH) {
        // One scaled row of colour numbers made pixel values, the others whole copies.
        const uint8_t* numbers = source;
        if (scale) {
            scale(source, ScaledNumbers);
            numbers = ScaledNumbers;
        }
        colour(numbers, target, width);
        uint8_t* first = target;
        target += stride;
        for (int copy = 1; copy < factor; copy++, target += stride) memcpy(target, first, row_bytes);
    }
}
