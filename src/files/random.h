// The program's one random sequence: MT19937 as published. Every draw anywhere
// advances it, so the order of draws within a tick is part of what demos and
// the network replay.
#pragma once
#include <cstdint>

void rng_seed(uint32_t seed);
// The next 32-bit output. An unseeded generator starts from the published
// default seed 5489, so an early draw never yields zeros forever.
uint32_t rng_next();
