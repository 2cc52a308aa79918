// The collision shapes of the track objects, in the ".shp" text form: a
// sphere count, then per sphere its centre, radius, friction, spring and
// damper.
#include <string>

#include "datagen.h"
#include "rabbithill.h"

namespace {

struct Sphere {
    float x, y, z, radius;
};

// Stiff, lightly damped contacts with the grip of painted steel or straw.
std::string shape_text(const Sphere* spheres, int count, float friction, float spring, float damper) {
    std::string out = std::to_string(count) + "\n";
    char line[160];
    for (int i = 0; i < count; i++) {
        const Sphere& s = spheres[i];
        snprintf(line, sizeof line, "%g %g %g %g %g %g %g\n", s.x, s.y, s.z, s.radius, friction, spring, damper);
        out += line;
    }
    return out;
}

}  // namespace

int datagen_track_shapes(DataSet& set) {
    // The starting gate: a grate 3 ft wide and 1.6 ft high standing on the
    // ground across the rider's way (x across, the rider behind it at +z).
    const Sphere gate[] = {{-1.2f, 0.4f, 0, 0.4f}, {-0.4f, 0.4f, 0, 0.4f}, {0.4f, 0.4f, 0, 0.4f}, {1.2f, 0.4f, 0, 0.4f},
                           {-1.2f, 1.2f, 0, 0.4f}, {-0.4f, 1.2f, 0, 0.4f}, {0.4f, 1.2f, 0, 0.4f}, {1.2f, 1.2f, 0, 0.4f}};
    // A straw bale 4 ft long along x, 2 ft deep, 1.5 ft high.
    const Sphere bale[] = {{-1.3f, 0.75f, 0, 0.8f}, {0, 0.75f, 0, 0.8f}, {1.3f, 0.75f, 0, 0.8f}};
    return dataset_write_bytes(dataset_member(set, "startgate.shp"), shape_text(gate, 8, 0.5f, 30000, 600)) &&
           dataset_write_bytes(dataset_member(set, "haybale.shp"), shape_text(bale, 3, 0.8f, 8000, 400));
}
