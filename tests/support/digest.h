// The RIPEMD-160 digest of some bytes as 40 lower-case hexadecimal digits,
// the form in which tests pin what a run produced (a demo, a mix, a ground).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "files/hash.h"

inline std::string digest_hex(const void* bytes, size_t size) {
    Rmd160Context c;
    rmd160_init(&c);
    rmd160_update(&c, bytes, size);
    rmd160_final(&c);
    char hex[41];
    for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
    return hex;
}

inline std::string digest_hex(const std::string& bytes) { return digest_hex(bytes.data(), bytes.size()); }

template <typename T>
std::string digest_hex(const std::vector<T>& items) {
    return digest_hex(items.data(), items.size() * sizeof(T));
}
