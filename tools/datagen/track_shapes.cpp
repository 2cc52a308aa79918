// The collision shapes of the track objects.
#include <string>

#include "datagen.h"
#include "rabbithill.h"
#include "shape_text.h"

int datagen_track_shapes(DataSet& set) {
    // The starting gate: a grate 3 ft wide and 1.6 ft high standing on the
    // ground across the rider's way (x across, the rider behind it at +z).
    const std::vector<ShapeSphere> gate = {{-1.2f, 0.4f, 0, 0.4f}, {-0.4f, 0.4f, 0, 0.4f}, {0.4f, 0.4f, 0, 0.4f},
                                           {1.2f, 0.4f, 0, 0.4f},  {-1.2f, 1.2f, 0, 0.4f}, {-0.4f, 1.2f, 0, 0.4f},
                                           {0.4f, 1.2f, 0, 0.4f},  {1.2f, 1.2f, 0, 0.4f}};
    // A straw bale 4 ft long along x, 2 ft deep, 1.5 ft high.
    const std::vector<ShapeSphere> bale = {{-1.3f, 0.75f, 0, 0.8f}, {0, 0.75f, 0, 0.8f}, {1.3f, 0.75f, 0, 0.8f}};
    // Stiff, lightly damped contacts with the grip of painted steel or straw.
    return dataset_write_bytes(dataset_member(set, "startgate.shp"),
                               datagen_shape_text(gate, ShapeSurface{0.5f, 30000, 600})) &&
           dataset_write_bytes(dataset_member(set, "haybale.shp"),
                               datagen_shape_text(bale, ShapeSurface{0.8f, 8000, 400}));
}
