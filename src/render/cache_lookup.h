// The lookup the texture and model caches share: a request matches the
// first entry of the same name, else the first whose name differs only in
// letter case (with a warning: the data files are found whatever the case,
// the names in the track files should still agree).
#pragma once
#include <strings.h>

#include <cstring>

#include "files/growarray.h"
#include "files/message.h"

// T has a `name` (const char*). Null when no entry matches.
template <class T>
T* cache_lookup(const GrowArray<T*>& cache, const char* name) {
    for (T* entry : cache)
        if (strcmp(entry->name, name) == 0) return entry;
    for (T* entry : cache)
        if (strcasecmp(entry->name, name) == 0) {
            msg_printf("Warning: case mismatch on '%.900s'", name);
            return entry;
        }
    return nullptr;
}
