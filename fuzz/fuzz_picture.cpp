// The stream picture readers: PPM and V6/V7 (RGB and RGBA).
#include <cstdint>
#include <cstdlib>

#include "files/datastream.h"
#include "files/image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    img_set_pixel_limit(1L << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("picture", data, size);
    unsigned char* pixels = nullptr;
    int w, h;
    if (DataStream* s = dfile_open_new(path.c_str(), "rb")) {
        if (img_read_any_stream(s, &pixels, &w, &h)) free(pixels);
        dfile_close(s);
    }
    // The first reader has already consumed its stream, so the file is opened again to take the
    // magic word from the first byte.
    if (DataStream* s = dfile_open_new(path.c_str(), "rb")) {
        char magic[16];
        // At most 15 characters and the ending 0 fill magic; input without a word skips the
        // reader.
        if (dfile_scanf(s, "%15s", magic) == 1 && img_read_delta(magic, s, &pixels, &w, &h, 4)) free(pixels);
        dfile_close(s);
    }
    return 0;
}
