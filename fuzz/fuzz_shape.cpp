// The ".shp" reader over any text, and the shape it gives placed and tested
// against itself, as statues and bikes use their shapes every tick.
#include <cstdint>
#include <cstdlib>

#include "files/datastream.h"
#include "fuzz_support.h"
#include "sim/contact.h"
#include "sim/shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("input.shp", data, size);
    DataStream* s = dfile_open_new(path.c_str(), "rb");
    if (!s) return 0;
    CollisionShape* shape = shape_read(s, "@input.shp");
    dfile_close(s);
    if (!shape) return 0;
    if (shape->count < 0) abort();
    const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, pos[3] = {10, 2, -3}, other[3] = {10.5f, 2, -3};
    collide_shape_shape(shape, nullptr, pos, rot, shape, nullptr, other, rot, 0);
    free(shape);
    return 0;
}
