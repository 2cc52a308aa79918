/*
 * Implements allocation, string sharing, sorting and suffix handling on plain C memory calls.
 * Failed allocations in util_xmalloc and util_str_intern go to util_out_of_memory, which runs the
 * hooks that are set and exits, so callers need no null check. util_heap_sort works in place
 * through sift_down and swap_bytes.
 */
#include "files/util.h"

#include <cstdlib>
#include <cstring>

#include "files/growarray.h"
#include "platform/log.h"

UtilHooks util_hooks;

void util_out_of_memory() {
    if (util_hooks.close_audio) util_hooks.close_audio();
    if (util_hooks.close_window) util_hooks.close_window();
    kobl_message_box("Error", "Out of virtual memory");
    exit(1);
}

void* util_xmalloc(size_t size) {
    // malloc(0) may return null, which would be mistaken for running out of memory.
    void* p = malloc(size ? size : 1);
    if (!p) util_out_of_memory();
    return p;
}

// Searches linearly and keeps its own copy, so the caller's text may change or be freed
// afterwards.
const char* util_str_intern(const char* text) {
    static GrowArray<const char*> table;
    if (!table.data) grow_array_init(&table);
    for (const char* s : table)
        if (strcmp(s, text) == 0) return s;
    size_t len = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(len));
    if (!copy) util_out_of_memory();
    memcpy(copy, text, len);
    grow_array_push(&table, static_cast<const char*>(copy));  // unshared when growing fails
    return copy;
}

static void swap_bytes(unsigned char* a, unsigned char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Expects both subtrees under p to be heaps already; elements from m on are left alone.
static void sift_down(unsigned char* base, int p, int m, size_t size, UtilCompare compare) {
    int c = 2 * p + 1;
    while (c < m) {
        if (c + 1 < m && compare(base + size_t(c + 1) * size, base + size_t(c) * size) > 0) c++;
        if (compare(base + size_t(c) * size, base + size_t(p) * size) <= 0) return;
        swap_bytes(base + size_t(c) * size, base + size_t(p) * size, size);
        p = c;
        c = 2 * p + 1;
    }
}

void util_heap_sort(void* first, int count, size_t element_size, UtilCompare compare) {
    unsigned char* base = static_cast<unsigned char*>(first);
    // Starts at the last element with a child: for count 5 that is 1, whose children are 3 and 4.
    for (int p = count / 2 - 1; p >= 0; p--) sift_down(base, p, count, element_size, compare);
    for (int m = count; m > 0;) {
        m--;
        // The largest remaining element moves to its final place at m. Equal elements may change
        // their order.
        swap_bytes(base, base + size_t(m) * element_size, element_size);
        sift_down(base, 0, m, element_size, compare);
    }
}

int util_ends_with(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && memcmp(text + n - m, suffix, m) == 0;
}

char* util_replace_suffix(const char* name, const char* old_suffix, const char* new_suffix) {
    if (!util_ends_with(name, old_suffix)) return nullptr;
    size_t l = strlen(name) - strlen(old_suffix), n = strlen(new_suffix);
    char* out = static_cast<char*>(util_xmalloc(l + n + 1));
    memcpy(out, name, l);
    // The extra byte copies the terminator.
    memcpy(out + l, new_suffix, n + 1);
    return out;
}
