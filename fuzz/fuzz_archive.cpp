// The ".arq" directory reader on any bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    GrowArray<VfsEntry> index;
    grow_array_init(&index);
    vfs_index_archive(f, "fuzz.arq", 2, &index);
    fclose(f);
    int64_t end = 0;
    for (const VfsEntry& e : index) {
        // Every row lies inside the archive, after the directory and the rows before it.
        if (e.offset < end || e.size < 0 || int64_t(e.offset) + e.size > int64_t(size) || !vfs_name_is_safe(e.name))
            abort();
        end = int64_t(e.offset) + e.size;
        free(const_cast<char*>(e.name));
    }
    grow_array_free(&index);
    return 0;
}
