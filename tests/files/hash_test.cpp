/*
 * Feeds texts through the RIPEMD-160 calls in the order init, update, final and compares the
 * digest as lower-case hex. Known texts fix the values, and the same text cut into pieces must
 * then give the digest of one single update. The random generator takes no context argument and
 * keeps its state between calls, so its test depends on the order of draws and follows
 * std::mt19937 number by number.
 */
#include "files/hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/random.h"

namespace {

// Each byte gives two digits, the high half first: 0x9c becomes "9c" through digits[9] and
// digits[12].
std::string hex_of(const unsigned char digest[20]) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 20; i++) {
        s += digits[digest[i] >> 4];
        s += digits[digest[i] & 15];
    }
    return s;
}

std::string digest_of(const std::string& text) {
    Rmd160Context ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, text.data(), text.size());
    rmd160_final(&ctx);
    return hex_of(ctx.digest);
}

TEST(Rmd160, PublishedVectors) {
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"", nullptr},  // filled below: eight times "1234567890"
        {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    // Entry 7 has a null digest until the next line, so both lines must run before the loop
    // compares a std::string with that pointer.
    for (int i = 0; i < 8; i++) cases[7].text += "1234567890";
    cases[7].digest = "9b752e45573d4b39f4dbd3323cab82bf63326bfb";
    for (const Case& c : cases) EXPECT_EQ(digest_of(c.text), c.digest) << c.text.substr(0, 40);
}

TEST(Rmd160, ManySmallUpdatesGiveTheDigestOfOne) {
    std::string text;
    // 7 and 26 share no factor, so all 26 letters pass before the text repeats, and neighbouring
    // 64-byte blocks differ.
    for (int i = 0; i < 5000; i++) text += char('a' + i * 7 % 26);
    std::string whole = digest_of(text);
    // Piece lengths that cross the 64-byte blocks in every phase; then lengths
    // around the padding limit (55 bytes pad into one block, 56 need two).
    for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(1000)}) {
        Rmd160Context ctx;
        rmd160_init(&ctx);
        // The last piece may be short: with 64-byte pieces, 78 full ones leave 5000 - 4992 = 8
        // bytes.
        for (size_t at = 0; at < text.size(); at += piece)
            rmd160_update(&ctx, text.data() + at, std::min(piece, text.size() - at));
        rmd160_final(&ctx);
        EXPECT_EQ(hex_of(ctx.digest), whole) << piece;
    }
    // 119 and 120 are the same limit one block later: 64 + 55 and 64 + 56.
    for (size_t n : {size_t(55), size_t(56), size_t(119), size_t(120)}) {
        std::string t = text.substr(0, n);
        Rmd160Context ctx;
        rmd160_init(&ctx);
        for (char ch : t) rmd160_update(&ctx, &ch, 1);
        rmd160_final(&ctx);
        EXPECT_EQ(hex_of(ctx.digest), digest_of(t)) << n;
    }
}

TEST(Rmd160, EqualsHexIgnoresCaseAndFindsTheFirstDifference) {
    Rmd160Context ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, "abc", 3);
    rmd160_final(&ctx);
    EXPECT_EQ(rmd160_equals_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 1);
    EXPECT_EQ(rmd160_equals_hex("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", ctx.digest), 1);
    EXPECT_EQ(rmd160_equals_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", ctx.digest), 0);
    EXPECT_EQ(rmd160_equals_hex("9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 0);
    // The last character, g, is no hex digit and must count as a difference.
    EXPECT_EQ(rmd160_equals_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfg", ctx.digest), 0);
    EXPECT_EQ(rmd160_equals_hex("8eb2", ctx.digest), 0);  // a short text stops at its end
}

TEST(Mt19937, MatchesTheReferenceGenerator) {
    // Unseeded, the generator starts from the default seed.
    EXPECT_EQ(rng_next(), 3499211612u);
    std::mt19937 reference_default;
    // Drops the reference's first number, which the line above has already taken from the game's
    // generator; the loop therefore starts at 1.
    reference_default();
    for (int i = 1; i < 2000; i++) ASSERT_EQ(rng_next(), reference_default()) << i;

    for (uint32_t seed : {0u, 1u, 5489u, 19650218u, 0xFFFFFFFFu}) {
        rng_seed(seed);
        std::mt19937 reference(seed);
        // The state has 624 words, so 1877 draws run through three whole blocks and into a fourth.
        for (int i = 0; i < 624 * 3 + 5; i++) ASSERT_EQ(rng_next(), reference()) << seed << " " << i;
    }
    rng_seed(42);
    uint32_t first = rng_next(), second = rng_next();
    rng_seed(42);
    EXPECT_EQ(rng_next(), first);
    EXPECT_EQ(rng_next(), second);
}

}  // namespace
