// Small utilities every subsystem leans on: allocation that never returns
// empty-handed (running out of memory ends the program in order), one shared
// copy per distinct name, the in-place heap sort of race orders and lists, and
// names by their suffix.
#pragma once
#include <cstddef>

// What the out-of-memory path closes before its message box: the front end
// fills these with the closing of its audio device and window when open.
struct UtilHooks {
    void (*close_audio)();
    void (*close_window)();
};
extern UtilHooks util_hooks;

void* util_xmalloc(size_t size);
// The fatal path itself: audio and window closed, "Error" / "Out of virtual
// memory", exit status 1. Every place that treats a failed allocation as
// fatal comes here.
[[noreturn]] void util_out_of_memory();

const char* util_str_intern(const char* text);

typedef int (*UtilCompare)(const void* a, const void* b);
void util_heap_sort(void* first, int count, size_t element_size, UtilCompare compare);

// 1 when the text ends with the suffix (byte for byte), else 0.
int util_ends_with(const char* text, const char* suffix);
// name with old_suffix replaced by new_suffix (caller frees), or null when the
// name does not end in old_suffix.
char* util_replace_suffix(const char* name, const char* old_suffix, const char* new_suffix);
