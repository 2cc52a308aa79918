// The collision shapes of the track objects.
#include <initializer_list>
#include <string>

#include "datagen.h"
#include "rabbithill.h"
#include "shape_text.h"

int datagen_track_shapes(DataSet& set) {
    // The starting gate: a grate 3 ft wide and 1.6 ft long lying on the
    // ground from its hinge toward the riders (x across, the riders at +z).
    // Until the drop race control tilts it up about the hinge, against the
    // front wheels; after the drop it lies flat and the riders cross it.
    std::vector<ShapeSphere> gate;
    for (float z : {0.2f, 0.6f, 1.0f, 1.4f})
        for (float x : {-1.2f, -0.4f, 0.4f, 1.2f}) gate.push_back({x, 0.2f, z, 0.2f});
    // A straw bale 4 ft long along x, 2 ft deep, 1.5 ft high.
    const std::vector<ShapeSphere> bale = {{-1.3f, 0.75f, 0, 0.8f}, {0, 0.75f, 0, 0.8f}, {1.3f, 0.75f, 0, 0.8f}};
    // Stiff, lightly damped contacts with the grip of painted steel or straw.
    return dataset_write_bytes(dataset_member(set, "startgate.shp"),
                               datagen_shape_text(gate, ShapeSurface{0.5f, 30000, 600})) &&
           dataset_write_bytes(dataset_member(set, "haybale.shp"),
                               datagen_shape_text(bale, ShapeSurface{0.8f, 8000, 400}));
}
