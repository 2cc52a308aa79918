/*
 * Parses sphere sets from text and keeps them in a file-wide cache that is searched linearly by
 * name. shape_load looks there first and otherwise opens the file, shape_read builds the shape as
 * one heap block, and shape_instance clones that block for an owner. A file that fails to open or
 * parse is not remembered, so the next request for its name tries again.
 */
#include "sim/shape.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/datastream.h"
#include "files/growarray.h"
#include "files/message.h"
#include "files/util.h"

static GrowArray<CollisionShape*> shape_cache;

// The final 1 is the name's terminator: two spheres of 28 bytes and the name "a.shp" need the
// header + 56 + 6 bytes.
static size_t shape_bytes(int count, const char* name) {
    return sizeof(CollisionShape) + sizeof(CollisionSphere) * size_t(count) + strlen(name) + 1;
}

// Points the sphere and name fields into the block that starts at `shape`.
static void shape_fix_pointers(CollisionShape* shape) {
    // Needs count already set, since the name starts right after the last sphere.
    shape->spheres = reinterpret_cast<CollisionSphere*>(shape + 1);
    shape->name = reinterpret_cast<const char*>(shape->spheres + shape->count);
}

static float shape_compute_bound(const CollisionShape* shape) {
    float bound = 0.0f;
    for (int i = 0; i < shape->count; i++) {
        const CollisionSphere& s = shape->spheres[i];
        float d = std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]);
        // A sphere centred at (3, 4, 0) with radius 1 reaches 5 + 1 = 6 from the origin.
        if (d + s.radius > bound) bound = d + s.radius;
    }
    return bound;
}

CollisionShape* shape_read(DataStream* stream, const char* name) {
    int count = 0;
    if (dfile_scanf(stream, "%d", &count) != 1 || count < 0) return nullptr;
    // The spheres are gathered as they are read, so a count far beyond what
    // the file holds costs nothing before the reading runs out.
    std::vector<CollisionSphere> spheres;
    spheres.reserve(size_t(count < 256 ? count : 256));
    for (int i = 0; i < count; i++) {
        CollisionSphere s;
        if (dfile_scanf(stream, "%f", &s.centre[0]) != 1 || dfile_scanf(stream, "%f", &s.centre[1]) != 1 ||
            dfile_scanf(stream, "%f", &s.centre[2]) != 1 ||
            dfile_scanf(stream, "%f %f %f %f", &s.radius, &s.friction, &s.spring, &s.damper) != 4)
            return nullptr;
        // The ground search under a sphere grows with the square of its
        // radius: a huge one would stall every tick.
        if (!(s.radius >= 0.0f && s.radius <= SHAPE_RADIUS_MAX)) {
            // The negated range test also sends a NaN radius here, as every comparison with NaN is
            // false.
            msg_printf("Bad shape %.900s: sphere radius %g is not within 0 to %g ft", name, double(s.radius),
                       double(SHAPE_RADIUS_MAX));
            return nullptr;
        }
        spheres.push_back(s);
    }
    CollisionShape* shape = static_cast<CollisionShape*>(util_xmalloc(shape_bytes(count, name)));
    shape->count = count;
    shape->template_shape = nullptr;
    // placed_pose stays unset, and 0 marks it as holding no pose.
    shape->placed = 0;
    shape_fix_pointers(shape);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (count > 0) memcpy(shape->spheres, spheres.data(), sizeof(CollisionSphere) * size_t(count));
    memcpy(const_cast<char*>(shape->name), name, strlen(name) + 1);
    shape->bound_radius = shape_compute_bound(shape);
    return shape;
}

CollisionShape* shape_load(const char* name) {
    for (CollisionShape* cached : shape_cache)
        if (strcmp(cached->name, name) == 0) return cached;
    DataStream* stream = dfile_open_new(name, "rb");
    if (!stream) return nullptr;
    CollisionShape* shape = shape_read(stream, name);
    dfile_close(stream);
    if (!shape) return nullptr;
    if (!shape_cache.data) grow_array_init(&shape_cache);
    grow_array_push(&shape_cache, shape);  // a cache that cannot grow leaves the shape uncached
    return shape;
}

CollisionShape* shape_instance(const char* name) {
    CollisionShape* tmpl = shape_load(name);
    if (!tmpl) return nullptr;
    size_t bytes = shape_bytes(tmpl->count, tmpl->name);
    CollisionShape* copy = static_cast<CollisionShape*>(util_xmalloc(bytes));
    memcpy(copy, tmpl, bytes);
    // The copied pointers still aim into the template; without this, moving the instance's centres
    // would overwrite the cached ones.
    shape_fix_pointers(copy);
    copy->template_shape = tmpl;
    copy->placed = 0;
    return copy;
}

const char* shape_name(const CollisionShape* shape) { return shape->name; }

float shape_bound_radius(const CollisionShape* shape) { return shape->bound_radius; }
