// The ".seq" animated-texture reader over any bytes after an "ANIM1", and
// the animation it gives stepped over a range of race ticks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/datastream.h"
#include "files/image.h"
#include "fuzz_support.h"
#include "render/texture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    img_set_pixel_limit(1L << 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("input.seq", data, size);
    DataStream* s = dfile_open_new(path.c_str(), "rb");
    if (!s) return 0;
    char magic[16] = "";
    AnimTexture* a = dfile_scanf(s, "%15s", magic) == 1 && strcmp(magic, "ANIM1") == 0 ? tex_anim_read(s) : nullptr;
    dfile_close(s);
    if (!a) return 0;
    for (int tick = 0; tick < 4096; tick += 7) {
        const int image = tex_anim_image_at(a, tick);
        if (image < 0 || image >= a->image_count) abort();
        const AnimImage& m = a->images[image];
        if (m.width != a->images[0].width || !m.pixels) abort();
    }
    tex_anim_free(a);
    return 0;
}
