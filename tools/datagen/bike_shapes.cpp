// The collision shapes of the bikes and their riders: sets of spheres in each
// body's own coordinates (origin at the body's model-space position, +x to
// the rider's right, -z forward, y up). They are what a bike touches the
// world with besides its tyres, so they follow three rules: an upright bike's
// frame clears the ground even with both ends of the suspension bottomed out,
// a bike lying on its side rests on its foot pegs, handlebar and engine
// cases, and the rider's spheres cover his torso and head.
#include <string>
#include <vector>

#include "datagen.h"
#include "shape_text.h"

namespace {

// Both sides of the bike: the sphere at +x and its mirror at -x.
void pair(std::vector<ShapeSphere>* out, float x, float y, float z, float radius) {
    out->push_back({-x, y, z, radius});
    out->push_back({x, y, z, radius});
}

// Frame body at (0, 1.98, 3.6): engine and cases, tank, seat, fender, pegs.
// Its lowest point (the engine's underside) sits 1.18 ft above the ground
// line of the model, more than the 0.9 ft the bottomed-out suspension can
// drop it.
std::vector<ShapeSphere> frame_spheres() {
    std::vector<ShapeSphere> s = {
        {0, -0.35f, -0.3f, 0.45f},   // engine
        {0, -0.15f, -1.05f, 0.35f},  // front of the engine, down tubes
        {0, 0.45f, -0.75f, 0.42f},   // tank
        {0, 0.55f, 0.5f, 0.38f},     // seat
        {0, 0.62f, 1.55f, 0.3f},     // rear fender
    };
    pair(&s, 0.3f, -0.25f, -0.2f, 0.3f);  // clutch and ignition covers
    pair(&s, 0.55f, -0.5f, 0.6f, 0.2f);   // foot pegs
    pair(&s, 0.4f, 0.3f, 0.6f, 0.25f);    // side plates
    return s;
}

// Fork upper at (0, 2.9, 2.16), the steering head: clamps, bar and bar ends
// (the grips sit at (+-1.097, 1.145, 0.753)), number plate.
std::vector<ShapeSphere> fork_upper_spheres() {
    std::vector<ShapeSphere> s = {
        {0, 1.05f, 0.65f, 0.25f},   // bar clamp
        {0, 0.35f, -0.35f, 0.3f},   // front number plate
        {0, 0.0f, 0.0f, 0.3f},      // triple clamps
    };
    pair(&s, 0.55f, 1.1f, 0.7f, 0.2f);    // bar
    pair(&s, 1.0f, 1.14f, 0.75f, 0.22f);  // bar ends
    return s;
}

// Fork lower at (0, 1.77, 1.59): the sliders down to the front axle at
// (0, -0.68, -0.48).
std::vector<ShapeSphere> fork_lower_spheres() {
    std::vector<ShapeSphere> s;
    pair(&s, 0.42f, 0.25f, 0.18f, 0.15f);
    pair(&s, 0.42f, -0.25f, -0.18f, 0.14f);
    pair(&s, 0.42f, -0.62f, -0.44f, 0.12f);  // axle clamps
    return s;
}

// Swingarm at (0, 1.34, 4.99): the two arms from the pivot at
// (0, 0.24, -0.82) to the rear axle at (0, -0.3, 1.01).
std::vector<ShapeSphere> swingarm_spheres() {
    std::vector<ShapeSphere> s;
    pair(&s, 0.42f, 0.22f, -0.78f, 0.15f);
    pair(&s, 0.42f, -0.02f, 0.1f, 0.15f);
    pair(&s, 0.42f, -0.26f, 0.92f, 0.12f);
    return s;
}

// Rider torso, centred at (0, 4.5, 4.12) on the seat, leaning forward: hips
// back and down (+-0.269, -0.571, 0.671), shoulders forward and up
// (+-0.556, 0.58, -0.655), the neck at (0, 0.808, -0.943) and the head above it.
std::vector<ShapeSphere> rider_spheres() {
    std::vector<ShapeSphere> s = {
        {0, -0.5f, 0.6f, 0.42f},    // hips
        {0, 0.0f, 0.05f, 0.48f},    // belly and back
        {0, 0.45f, -0.45f, 0.45f},  // chest
        {0, 0.82f, -0.92f, 0.28f},  // neck
        {0, 1.22f, -1.2f, 0.42f},   // head with helmet
    };
    pair(&s, 0.5f, 0.55f, -0.62f, 0.25f);  // shoulders
    return s;
}

// A wheel as seen by another bike: twelve spheres of the tyre's section
// around its ring, in the wheel's plane (x = 0).
std::vector<ShapeSphere> wheel_spheres(float ring, float section) {
    std::vector<ShapeSphere> s;
    const float c[12] = {1, 0.866025f, 0.5f, 0, -0.5f, -0.866025f, -1, -0.866025f, -0.5f, 0, 0.5f, 0.866025f};
    for (int i = 0; i < 12; i++) s.push_back({0, ring * c[i], ring * c[(i + 3) % 12], section});
    return s;
}

}  // namespace

int datagen_bike_shapes(DataSet& set) {
    const ShapeSurface metal{0.5f, 20000, 1000};
    const ShapeSurface body{0.6f, 10000, 1000};
    const ShapeSurface tyre{0.8f, 25000, 2500};
    struct File {
        const char* name;
        std::string text;
    } files[] = {
        {"generic_frame.shp", datagen_shape_text(frame_spheres(), metal)},
        {"generic_fork_upper.shp", datagen_shape_text(fork_upper_spheres(), metal)},
        {"generic_fork_lower.shp", datagen_shape_text(fork_lower_spheres(), metal)},
        {"generic_swingarm.shp", datagen_shape_text(swingarm_spheres(), metal)},
        {"generic_rider.shp", datagen_shape_text(rider_spheres(), body)},
        {"front_wheel.shp", datagen_shape_text(wheel_spheres(0.8333333f, 0.3333333f), tyre)},
        {"rear_wheel.shp", datagen_shape_text(wheel_spheres(0.75f, 0.3333333f), tyre)},
    };
    for (const File& f : files)
        if (!dataset_write_bytes(dataset_member(set, f.name), f.text)) return 0;
    return 1;
}
