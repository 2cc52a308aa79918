#include "files/random.h"

namespace {

constexpr int kWords = 624;
constexpr int kShift = 397;

struct RngState {
    uint32_t words[kWords];
    int index = kWords;
    bool seeded = false;
};
RngState g_rng;

}  // namespace

void rng_seed(uint32_t seed) {
    g_rng.words[0] = seed;
    for (int i = 1; i < kWords; i++) {
        uint32_t prev = g_rng.words[i - 1];
        g_rng.words[i] = 1812433253u * (prev ^ (prev >> 30)) + uint32_t(i);
    }
    g_rng.index = kWords;
    g_rng.seeded = true;
}

// One word of the recurrence per call: the same outputs as regenerating all
// 624 words at once, with the cost spread evenly.
uint32_t rng_next() {
    if (!g_rng.seeded) rng_seed(5489u);
    if (g_rng.index == kWords) g_rng.index = 0;
    int i = g_rng.index;
    uint32_t* mt = g_rng.words;
    uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % kWords] & 0x7FFFFFFFu);
    mt[i] = mt[(i + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    g_rng.index = i + 1;
    y = mt[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
