// RIPEMD-160, the hash behind the track hash, the terrain hash, the network
// password proof and the start-up data check. The results must match the
// published algorithm bit for bit: they are compared with digests made by the
// server and by the build.
#pragma once
#include <cstddef>
#include <cstdint>

struct Rmd160Context {
    uint32_t chaining[5];
    unsigned char digest[20];
    uint32_t count_low, count_high;  // bytes fed so far
    unsigned char block[64];
    int block_bytes;
};

Rmd160Context* rmd160_init(Rmd160Context* context);
void rmd160_update(Rmd160Context* context, const void* bytes, size_t length);
// Pads, compresses the last block and leaves the digest in context->digest.
void rmd160_final(Rmd160Context* context);
// 1 when the 40 hexadecimal digits (either case) spell the 20-byte digest.
int rmd160_equals_hex(const char* hex, const unsigned char digest[20]);
