/*
 * Checks string interning, suffix replacement, heap sort and the growable array, in tests that
 * need no fixture. The sort tests use the comparators defined above them; compare_int also counts
 * its calls in g_compares, which has to be cleared before a test reads the count. Text returned by
 * util_replace_suffix belongs to the caller, while interned text is not freed here.
 */
#include "files/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/growarray.h"

namespace {

TEST(Intern, EqualTextsShareOneCopy) {
    const char* a = util_str_intern("Helmet");
    std::string other = "Helmet";
    EXPECT_EQ(util_str_intern(other.c_str()), a);
    EXPECT_NE(a, other.c_str());
    EXPECT_NE(util_str_intern("helmet"), a);
    // Many distinct names: the table grows past its first 16 and keeps sharing.
    std::vector<const char*> first;
    // The built string dies at the end of the statement, so interning has to keep its own copy,
    // and the pointers handed out must survive the table's growth.
    for (int i = 0; i < 100; i++) first.push_back(util_str_intern(("skin" + std::to_string(i)).c_str()));
    for (int i = 0; i < 100; i++) EXPECT_EQ(util_str_intern(("skin" + std::to_string(i)).c_str()), first[i]);
}

TEST(ReplaceSuffix, Cases) {
    struct Case {
        const char* name;
        const char* old_suffix;
        const char* new_suffix;
        const char* expected;  // null: no result
    } cases[] = {
        {"@bikes/red.png", ".png", "_norm.png", "@bikes/red_norm.png"},
        {"@bikes/red.seq", ".seq", "_spec.seq", "@bikes/red_spec.seq"},
        {"png", ".png", "_norm.png", nullptr},
        {"@bikes/red.ppm", ".png", "_norm.png", nullptr},
        {".png", ".png", "_norm.png", "_norm.png"},
        {"a.png", "", "x", "a.pngx"},
    };
    for (const auto& c : cases) {
        // The suffix must match at the end of the name: "png" is shorter than ".png" and gives
        // null. An empty old suffix simply appends, so a.png becomes a.pngx.
        char* got = util_replace_suffix(c.name, c.old_suffix, c.new_suffix);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr) << c.name;
        } else {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.expected);
        }
        free(got);
    }
}

int g_compares = 0;
// The subtraction cannot overflow here, as the values sorted with it lie between 0 and 499.
int compare_int(const void* a, const void* b) {
    g_compares++;
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

struct Keyed {
    int key;
    char tag;
};
int compare_key(const void* a, const void* b) {
    return static_cast<const Keyed*>(a)->key - static_cast<const Keyed*>(b)->key;
}

TEST(HeapSort, SortsAnyElementSize) {
    for (int n : {0, 1}) {
        int one = 42;
        g_compares = 0;
        util_heap_sort(&one, n, sizeof one, compare_int);
        EXPECT_EQ(g_compares, 0);
        EXPECT_EQ(one, 42);
    }
    std::vector<int> v;
    unsigned s = 12345;
    for (int i = 0; i < 1000; i++) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same list on each run. A thousand
        // values below 500 are bound to contain duplicates.
        s = s * 1103515245u + 12345u;
        v.push_back(int(s >> 16) % 500);
    }
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    util_heap_sort(v.data(), int(v.size()), sizeof(int), compare_int);
    EXPECT_EQ(v, expected);
}

TEST(HeapSort, EqualElementsFollowTheHeapSteps) {
    // Worked by hand through the build and extraction steps: equal keys end up
    // in this exact order, which race orders with ties rely on.
    Keyed items[] = {{1, 'a'}, {0, 'b'}, {1, 'c'}, {1, 'd'}};
    // A max-heap that sifts past strictly larger children, the left one first on a tie, is built
    // as a d c b; extraction then places a last, d before it and c before that. A stable sort
    // would give bacd.
    util_heap_sort(items, 4, sizeof(Keyed), compare_key);
    std::string order;
    for (const auto& k : items) order += k.tag;
    EXPECT_EQ(order, "bcda");
}

TEST(GrowArrayTest, StartsAt16AndDoubles) {
    GrowArray<int> a;
    ASSERT_TRUE(grow_array_init(&a));
    EXPECT_EQ(a.capacity, 16);
    // A push returns the index of the new element. Capacity goes 16, 32, 64, since 40 elements do
    // not fit in 32.
    for (int i = 0; i < 40; i++) EXPECT_EQ(grow_array_push(&a, i * 3), i);
    EXPECT_EQ(a.capacity, 64);
    EXPECT_EQ(a.count, 40);
    EXPECT_EQ(a[39], 117);
    grow_array_free(&a);
    EXPECT_EQ(a.data, nullptr);
}

}  // namespace
