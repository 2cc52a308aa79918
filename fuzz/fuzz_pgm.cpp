// The PGM reader.
#include <cstdint>
#include <cstdlib>

#include "files/datastream.h"
#include "files/image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Runs once, before the first input; 1 << 20 is 1048576, the pixel count of a 1024 x 1024
    // picture.
    img_set_pixel_limit(1L << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("picture.pgm", data, size);
    if (DataStream* s = dfile_open_new(path.c_str(), "rb")) {
        unsigned char* pixels = nullptr;
        int w, h;
        // The pixels are freed only after a successful read.
        if (img_read_pgm(s, &pixels, &w, &h)) free(pixels);
        dfile_close(s);
    }
    return 0;
}
