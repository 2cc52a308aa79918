// The PNG readers: textures, height maps and the RGBA reader with its
// V6/V7 fallback.
#include <cstdint>
#include <cstdlib>

#include "files/image.h"
#include "files/png_io.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    img_set_pixel_limit(1L << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("picture.png", data, size);
    unsigned char* pixels = nullptr;
    unsigned short* samples = nullptr;
    int w, h, ch;
    if (img_read_png(path.c_str(), &pixels, &w, &h, &ch)) free(pixels);
    if (img_read_png16(path.c_str(), &samples, &w, &h)) free(samples);
    if (img_read_rgba_file(path.c_str(), &pixels, &w, &h)) free(pixels);
    return 0;
}
