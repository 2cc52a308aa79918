/*
 * Computes RIPEMD-160 digests over data that arrives in pieces. The order is rmd160_init, any
 * number of rmd160_update calls, then rmd160_final, which leaves the result in the context's
 * digest. Input gathers in the context's 64-byte block and compress mixes each full block into the
 * five chaining words, so between calls fewer than 64 bytes are waiting. rmd160_final pads that
 * remainder. rmd160_equals_hex needs no context and checks a finished digest against hex text.
 */
#include "files/hash.h"

#include <cstring>

namespace {

// n must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined. The shift tables
// hold 5 to 15 and the fixed rotation is 10.
inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The five nonlinear functions, by round.
inline uint32_t f1(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Picks bit by bit: y where x has a 1, z where it has a 0. f4 picks the same way with z as the
// selector.
inline uint32_t f2(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t f3(uint32_t x, uint32_t y, uint32_t z) { return (x | ~y) ^ z; }
inline uint32_t f4(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t f5(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y | ~z); }

// The message word for each step, sixteen entries per round although the rows are twenty wide.
// Each group of sixteen is a permutation of 0 to 15, so a round uses every word once; step 16, the
// first of the second round, takes X[7].
constexpr int kWordLeft[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2, 7, 0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6, 2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr int kWordRight[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
    0,  13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
    11, 8,  12, 2, 10, 0,  4,  13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Rotation amounts, indexed by the same step number as the word tables.
constexpr int kShiftLeft[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr int kShiftRight[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// One step of a line: a = rol(a + f + x + k, s) + e, c = rol(c, 10).
#define RMD_STEP(F, a, b, c, d, e, x, k, s) \
    do {                                    \
        a = rol(a + F(b, c, d) + x + k, s) + e; \
        c = rol(c, 10);                     \
    } while (0)

// Sixteen steps of one round, the five working words rotating through the
// argument places so that no copies are needed.
#define RMD_ROUND(F, sel, sh, k, base)                                                              \
    do {                                                                                             \
        for (int i = base; i < base + 15; i += 5) {                                                  \
            RMD_STEP(F, a, b, c, d, e, X[sel[i]], k, sh[i]);                                         \
            RMD_STEP(F, e, a, b, c, d, X[sel[i + 1]], k, sh[i + 1]);                                 \
            RMD_STEP(F, d, e, a, b, c, X[sel[i + 2]], k, sh[i + 2]);                                 \
            RMD_STEP(F, c, d, e, a, b, X[sel[i + 3]], k, sh[i + 3]);                                 \
            RMD_STEP(F, b, c, d, e, a, X[sel[i + 4]], k, sh[i + 4]);                                 \
        }                                                                                            \
        RMD_STEP(F, a, b, c, d, e, X[sel[base + 15]], k, sh[base + 15]);                             \
        uint32_t t = e; e = d; d = c; c = b; b = a; a = t;                                           \
    } while (0)

// Runs two independent lines of 80 steps over the same block and adds both into h, which stays
// unchanged until the end.
void compress(uint32_t h[5], const unsigned char block[64]) {
    uint32_t X[16];
    // Words are assembled lowest byte first whatever the machine's byte order: bytes 01 02 03 04
    // become 0x04030201.
    for (int i = 0; i < 16; i++)
        X[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
               uint32_t(block[4 * i + 3]) << 24;

    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    // The round macros use a to e and X by name, so these locals must keep their names. Sixteen
    // steps are one more than a multiple of five, so each round ends by moving the values one
    // place, letting the next start at a again.
    RMD_ROUND(f1, kWordLeft, kShiftLeft, 0x00000000u, 0);
    RMD_ROUND(f2, kWordLeft, kShiftLeft, 0x5A827999u, 16);
    RMD_ROUND(f3, kWordLeft, kShiftLeft, 0x6ED9EBA1u, 32);
    RMD_ROUND(f4, kWordLeft, kShiftLeft, 0x8F1BBCDCu, 48);
    RMD_ROUND(f5, kWordLeft, kShiftLeft, 0xA953FD4Eu, 64);
    uint32_t al = a, bl = b, cl = c, dl = d, el = e;

    // The right line restarts from the same h and takes the five functions in reverse order.
    a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    RMD_ROUND(f5, kWordRight, kShiftRight, 0x50A28BE6u, 0);
    RMD_ROUND(f4, kWordRight, kShiftRight, 0x5C4DD124u, 16);
    RMD_ROUND(f3, kWordRight, kShiftRight, 0x6D703EF3u, 32);
    RMD_ROUND(f2, kWordRight, kShiftRight, 0x7A6D76E9u, 48);
    RMD_ROUND(f1, kWordRight, kShiftRight, 0x00000000u, 64);

    // The new h[0] waits in t because the old h[0] is still needed for h[4].
    uint32_t t = h[1] + cl + d;
    h[1] = h[2] + dl + e;
    h[2] = h[3] + el + a;
    h[3] = h[4] + al + b;
    h[4] = h[0] + bl + c;
    h[0] = t;
}

// The terminating zero also gives -1, which stops rmd160_equals_hex at the end of a short text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Rmd160Context* rmd160_init(Rmd160Context* context) {
    context->chaining[0] = 0x67452301u;
    context->chaining[1] = 0xEFCDAB89u;
    context->chaining[2] = 0x98BADCFEu;
    context->chaining[3] = 0x10325476u;
    context->chaining[4] = 0xC3D2E1F0u;
    memset(context->digest, 0, sizeof context->digest);
    context->count_low = context->count_high = 0;
    context->block_bytes = 0;
    return context;
}

void rmd160_update(Rmd160Context* context, const void* bytes, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // The halves are joined so that the carry crosses: low 0xFFFFFFFF plus one byte gives low 0,
    // high 1.
    uint64_t count = (uint64_t(context->count_high) << 32 | context->count_low) + length;
    context->count_low = uint32_t(count);
    context->count_high = uint32_t(count >> 32);
    while (length > 0) {
        // At least one byte is always free here, so the loop advances. With 60 bytes waiting and
        // 100 arriving, it takes 4, 64 and 32, compressing twice and leaving 32.
        size_t take = 64 - size_t(context->block_bytes);
        if (take > length) take = length;
        memcpy(context->block + context->block_bytes, p, take);
        context->block_bytes += int(take);
        p += take;
        length -= take;
        if (context->block_bytes == 64) {
            compress(context->chaining, context->block);
            context->block_bytes = 0;
        }
    }
}

void rmd160_final(Rmd160Context* context) {
    // Bytes become bits across both halves: 0x20000000 bytes give low 0, high 1.
    uint32_t bits_low = context->count_low << 3;
    uint32_t bits_high = (context->count_high << 3) | (context->count_low >> 29);
    unsigned char* block = context->block;
    int n = context->block_bytes;
    block[n++] = 0x80;
    // The last eight bytes are reserved for the length. With 55 bytes waiting, n is 56 and it
    // still fits; with 56, n is 57 and a further block is needed.
    if (n > 56) {
        memset(block + n, 0, size_t(64 - n));
        compress(context->chaining, block);
        n = 0;
    }
    memset(block + n, 0, size_t(56 - n));
    for (int i = 0; i < 4; i++) {
        block[56 + i] = (unsigned char)(bits_low >> (8 * i));
        block[60 + i] = (unsigned char)(bits_high >> (8 * i));
    }
    compress(context->chaining, block);
    // The chaining words and count keep their final values, so another message needs rmd160_init
    // first.
    context->block_bytes = 0;
    for (int w = 0; w < 5; w++)
        for (int i = 0; i < 4; i++) context->digest[4 * w + i] = (unsigned char)(context->chaining[w] >> (8 * i));
}

// Either letter case matches, and text beyond the fortieth character is not looked at.
int rmd160_equals_hex(const char* hex, const unsigned char digest[20]) {
    for (int i = 0; i < 20; i++) {
        int hi = hex_value(hex[2 * i]);
        // Returning here avoids reading past the terminator of a short text.
        if (hi < 0) return 0;
        int lo = hex_value(hex[2 * i + 1]);
        if (lo < 0 || ((hi << 4) | lo) != digest[i]) return 0;
    }
    return 1;
}
