#include "x11/x11_scale.h"

#include <cstring>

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

}  // namespace

static_assert(FRAME_WIDTH % 2 == 0);

bool ScaleByteShuffle = has_byte_shuffle();

void x11_scale_rows(const uint8_t* image, uint8_t* scaled, int factor, int first_row, int count)
{
    // Made again only when the factor changes, which a window resize does.
    if (2 * factor <= 8 && factor != PairFactor) make_pair_table(factor);
    const size_t stride = size_t(FRAME_WIDTH) * size_t(factor);
    const RowScaler scale = factor == 3 && ScaleByteShuffle ? scale_row_3_shuffled : RowScalers[factor];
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
