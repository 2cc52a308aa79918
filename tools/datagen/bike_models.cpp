// The bikes' part models and their textures: for every model prefix of the
// bike table the frame (engine, tank and shrouds, seat, fenders, side-plate
// panels, exhaust, shock), the upper fork (clamps, tubes, handlebar, front
// plate panel), the lower fork (sliders, front fender), the swingarm and the
// plate quads ("@<prefix>_frame.vk" ... "@<prefix>.png"), the two spoked
// wheels with knobby tyres ("@front_wheel.vk", "@rear_wheel.vk",
// "@wheels.png") and the alternative paints the robots' roster names. Each
// part's vertices are relative to its body's model-space position (the bike
// faces -z, +x is the rider's right); the textures are atlases of 64-texel
// cells of one colour each, so the paints differ in their cells alone.
#include <cmath>
#include <string>
#include <vector>

#include "datagen.h"
#include "picture.h"
#include "vk_model.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int ATLAS = 256, CELL = 64, MARGIN = 8;

// The cells of the bike atlas.
enum {
    PLASTIC, FENDER, FRAME, ENGINE, SEAT, CHROME, SLIDER, ALLOY, EXHAUST, BLACK, GRAPHIC, PLATE_BG, SPRING,
};
// The cells of the wheel atlas.
enum { TREAD, RIM, SPOKE, HUB, DISC };

Region cell(int k) {
    const float x = float(k % 4 * CELL), y = float(k / 4 * CELL);
    return {x + MARGIN, y + MARGIN, x + CELL - MARGIN, y + CELL - MARGIN};
}

// The colours of a paint: main plastic, fenders and plates, frame, graphic stripe.
struct Paint {
    const char* name;  // texture file without "@" and ".png"
    Colour plastic, fender, frame, stripe, plate;
};

const Colour RED = rgb(0.8f, 0.06f, 0.05f), WHITE = rgb(0.93f, 0.93f, 0.92f), GREEN = rgb(0.35f, 0.8f, 0.08f),
             YELLOW = rgb(0.95f, 0.8f, 0.05f), BLUE = rgb(0.08f, 0.2f, 0.75f), BLACK_PAINT = rgb(0.08f, 0.08f, 0.09f),
             ORANGE = rgb(0.95f, 0.42f, 0.02f), SILVER = rgb(0.62f, 0.63f, 0.65f), PURPLE = rgb(0.45f, 0.1f, 0.6f);

const Paint kPaints[] = {
    {"crf250", RED, WHITE, RED, WHITE, BLACK_PAINT},
    {"kx250f", GREEN, GREEN, GREEN, BLACK_PAINT, BLACK_PAINT},
    {"rmz250", YELLOW, YELLOW, BLUE, BLUE, BLACK_PAINT},
    {"yz250f", BLUE, WHITE, BLUE, WHITE, BLACK_PAINT},
    {"cr125", RED, RED, SILVER, BLACK_PAINT, BLACK_PAINT},
    {"kx125", GREEN, WHITE, GREEN, BLUE, BLACK_PAINT},
    {"rm125", YELLOW, BLACK_PAINT, SILVER, RED, BLUE},
    {"yz125", BLUE, BLUE, SILVER, YELLOW, BLACK_PAINT},
    {"125sx", ORANGE, ORANGE, ORANGE, BLACK_PAINT, BLACK_PAINT},
    {"yz250f_se", WHITE, WHITE, BLUE, BLUE, BLUE},
    {"crf250-alt1", BLACK_PAINT, RED, RED, RED, RED},
    {"crf250-alt2", WHITE, RED, SILVER, RED, RED},
    {"kx250f-alt1", BLACK_PAINT, GREEN, GREEN, GREEN, GREEN},
    {"kx250f-alt2", WHITE, GREEN, SILVER, GREEN, GREEN},
    {"rmz250-alt1", BLUE, YELLOW, YELLOW, WHITE, YELLOW},
    {"rmz250-alt2", BLACK_PAINT, YELLOW, SILVER, YELLOW, YELLOW},
    {"yz250f-alt1", BLACK_PAINT, BLUE, BLUE, BLUE, BLUE},
    {"yz250f-alt2", PURPLE, WHITE, SILVER, WHITE, BLACK_PAINT},
    {"cr125-alt1", WHITE, RED, RED, RED, RED},
    {"kx125-alt1", BLACK_PAINT, GREEN, GREEN, WHITE, GREEN},
    {"rm125-alt1", BLUE, YELLOW, SILVER, YELLOW, YELLOW},
    {"yz125-alt1", YELLOW, BLACK_PAINT, BLUE, BLUE, BLUE},
};

// The model prefixes of the bike table; the paint of the same name is theirs.
const char* const kPrefixes[] = {"crf250", "kx250f", "rmz250", "yz250f", "cr125", "kx125", "rm125", "yz125", "125sx"};

// A cell in its colour with a faint grain, so the surfaces are not flat.
void paint_cell(Picture& p, int k, Colour c, unsigned seed, float grain = 0.08f) {
    const int x0 = k % 4 * CELL, y0 = k / 4 * CELL;
    for (int y = y0; y < y0 + CELL; y++)
        for (int x = x0; x < x0 + CELL; x++) p.at(x, y) = shade(c, 1 - grain + 2 * grain * fbm(x / 8.0f, y / 8.0f, 3, 0, seed));
}

int write_bike_texture(DataSet& set, const Paint& paint) {
    Picture p(ATLAS, ATLAS, rgb(0, 0, 0));
    paint_cell(p, PLASTIC, paint.plastic, 501, 0.04f);
    paint_cell(p, FENDER, paint.fender, 502, 0.04f);
    paint_cell(p, FRAME, paint.frame, 503);
    paint_cell(p, ENGINE, rgb(0.3f, 0.3f, 0.32f), 504, 0.15f);
    paint_cell(p, SEAT, rgb(0.1f, 0.1f, 0.1f), 505, 0.2f);
    paint_cell(p, CHROME, rgb(0.82f, 0.83f, 0.85f), 506, 0.05f);
    paint_cell(p, SLIDER, rgb(0.15f, 0.15f, 0.17f), 507);
    paint_cell(p, ALLOY, rgb(0.7f, 0.7f, 0.72f), 508, 0.1f);
    paint_cell(p, EXHAUST, rgb(0.45f, 0.43f, 0.42f), 509, 0.15f);
    paint_cell(p, BLACK, rgb(0.06f, 0.06f, 0.06f), 510);
    paint_cell(p, PLATE_BG, paint.plate, 511, 0.03f);
    paint_cell(p, SPRING, rgb(0.9f, 0.7f, 0.1f), 512);
    // The shrouds' graphic: the main colour crossed by a stripe.
    const int gx = GRAPHIC % 4 * CELL, gy = GRAPHIC / 4 * CELL;
    for (int y = gy; y < gy + CELL; y++)
        for (int x = gx; x < gx + CELL; x++) {
            const float t = float(x - gx) + 0.6f * float(y - gy);
            p.at(x, y) = std::fmod(t, 40.0f) < 14.0f ? paint.stripe : paint.plastic;
        }
    return picture_write_png(p, 3, dataset_member(set, std::string(paint.name) + ".png"));
}

// Both sides: the part at +x and its mirror at -x.
template <class F>
void mirrored(F&& f) {
    f(1.0f);
    f(-1.0f);
}

// Frame body at (0, 1.98, 3.6): the steering head at (0, 0.92, -1.44), the
// swingarm pivot at (0, -0.4, 0.57), the pegs at (+-0.6, -0.557, 0.584).
void build_frame(Model& m, Model& shine) {
    const V3 up{0, 1, 0};
    m.block({0, -0.3f, -0.25f}, {0.28f, 0, 0}, {0, 0.36f, 0}, {0, 0, 0.45f}, cell(ENGINE));  // crankcase
    m.beam({0, -0.05f, -0.55f}, {0, 0.35f, -0.8f}, 0.44f, 0.36f, {0, 0, -1}, cell(ENGINE));  // cylinder
    mirrored([&](float s) {
        m.beam({0.2f * s, 0.82f, -1.35f}, {0.22f * s, 0.45f, 0.45f}, 0.1f, 0.2f, up, cell(FRAME));     // spar
        m.beam({0.21f * s, 0.5f, 0.42f}, {0.2f * s, -0.5f, 0.55f}, 0.12f, 0.16f, {0, 0, 1}, cell(FRAME));  // to the pivot
        m.beam({0.18f * s, 0.55f, 0.35f}, {0.16f * s, 0.6f, 1.7f}, 0.07f, 0.09f, up, cell(FRAME));     // subframe
        m.beam({0.38f * s, -0.557f, 0.584f}, {0.72f * s, -0.557f, 0.584f}, 0.14f, 0.07f, up, cell(CHROME));  // peg
        m.block({0.3f * s, 0.45f, 0.98f}, {0.03f * s, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.4f * s}, cell(PLATE_BG));  // panel
    });
    m.beam({0, 0.8f, -1.35f}, {0, -0.6f, -0.85f}, 0.13f, 0.13f, {0, 0, 1}, cell(FRAME));  // down tube
    m.beam({0, -0.62f, -0.85f}, {0, -0.62f, 0.45f}, 0.2f, 0.08f, up, cell(FRAME));       // cradle
    m.block({0, 0.8f, 0.45f}, {0.22f, 0, 0}, {0, 0.07f, 0}, {0, 0, 0.85f}, cell(SEAT));
    m.beam({0, 0.72f, 1.2f}, {0, 0.95f, 2.75f}, 0.5f, 0.06f, up, cell(FENDER));  // rear fender
    m.prism({0.15f, -0.05f, -0.75f}, {0.32f, -0.45f, -0.2f}, 0.07f, 8, cell(EXHAUST));  // header
    m.prism({0.32f, -0.45f, -0.2f}, {0.32f, 0.35f, 0.6f}, 0.08f, 8, cell(EXHAUST));
    m.prism({0.32f, 0.35f, 0.55f}, {0.32f, 0.72f, 1.95f}, 0.16f, 10, cell(EXHAUST));  // muffler
    m.prism({0, 0.5f, 0.45f}, {0, -0.4f, 0.85f}, 0.1f, 8, cell(SPRING));  // shock
    // The painted plastics, reflective as well.
    for (Model* t : {&m, &shine}) {
        t->block({0, 0.55f, -0.75f}, {0.34f, 0, 0}, {0, 0.22f, 0}, {0, 0, 0.45f}, cell(PLASTIC));  // tank
        mirrored([&](float s) {
            t->block({0.4f * s, 0.3f, -0.95f}, {0.04f * s, 0, 0}, {0, 0.32f, 0}, {0, 0, 0.38f * s}, cell(GRAPHIC));
        });
    }
}

// The steering axis, up and back.
const V3 kAxis = v3_unit({0, 1.13f, 0.57f});
constexpr float FORK_HALF = 0.4166667f;  // half the leg spacing
constexpr float FORK_LOWER_ON_AXIS = -1.2656f;  // the lower fork's origin from the upper's

// The front plate: upright across the bike, leaning back with the fork.
const V3 kPlateCentre{0, 0.3f, -0.45f};
const V3 kPlateBack = v3_cross({1, 0, 0}, kAxis);  // a x axis: back and up

// Fork upper at (0, 2.9, 2.16), the steering head; the grips at
// (+-1.097, 1.145, 0.753).
void build_fork_upper(Model& m, Model& shine) {
    for (float t : {0.15f, -0.35f})
        m.block(kAxis * t, {0.56f, 0, 0}, kAxis * 0.06f, kPlateBack * 0.15f, cell(ALLOY));  // clamps
    mirrored([&](float s) {
        for (Model* t : {&m, &shine})
            t->prism(V3{FORK_HALF * s, 0, 0} + kAxis * 0.25f, V3{FORK_HALF * s, 0, 0} + kAxis * -1.0f, 0.09f, 8,
                     cell(CHROME));
        m.prism({0.82f * s, 1.145f, 0.753f}, {1.15f * s, 1.145f, 0.753f}, 0.08f, 8, cell(BLACK));  // grip
    });
    m.prism({-0.85f, 1.145f, 0.753f}, {0.85f, 1.145f, 0.753f}, 0.055f, 8, cell(ALLOY));  // bar
    m.prism(kAxis * 0.2f, {0, 1.1f, 0.72f}, 0.07f, 6, cell(ALLOY));                         // bar mount
    // The panel is the plastic the plate quad is stuck on: from the seat its
    // back shows the plastic's colour, not the number's background.
    m.block(kPlateCentre, {0.42f, 0, 0}, kAxis * 0.38f, kPlateBack * 0.03f, cell(FENDER));
}

// Fork lower at (0, 1.77, 1.59): the front axle at (0, -0.68, -0.48).
void build_fork_lower(Model& m) {
    const V3 axle{0, -0.68f, -0.48f};
    mirrored([&](float s) {
        m.prism(axle + V3{FORK_HALF * s, 0, 0} + kAxis * -0.1f, V3{FORK_HALF * s, 0, 0} + kAxis * 0.45f, 0.11f, 8,
                cell(SLIDER));
    });
    m.prism(axle + V3{-0.45f, 0, 0}, axle + V3{0.45f, 0, 0}, 0.05f, 6, cell(ALLOY));
    // The fender over the tyre, in four flat pieces (angles toward the front).
    const float angles[5] = {-0.75f, -0.3f, 0.1f, 0.5f, 0.9f};
    for (int i = 0; i < 4; i++) {
        auto at = [&](float a) { return axle + V3{0, std::cos(a), -std::sin(a)} * 1.3f; };
        const float mid = (angles[i] + angles[i + 1]) / 2;
        m.beam(at(angles[i]), at(angles[i + 1]), 0.5f, 0.05f, {0, std::cos(mid), -std::sin(mid)}, cell(FENDER));
    }
}

// Swingarm at (0, 1.34, 4.99): the pivot at (0, 0.24, -0.82), the rear axle
// at (0, -0.3, 1.01).
void build_swingarm(Model& m) {
    const V3 up{0, 1, 0};
    mirrored([&](float s) {
        m.beam({0.33f * s, 0.24f, -0.72f}, {0.33f * s, -0.3f, 1.1f}, 0.1f, 0.2f, up, cell(ALLOY));
        m.block({0.33f * s, -0.3f, 1.01f}, {0.07f * s, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f * s}, cell(ALLOY));
    });
    m.prism({-0.36f, 0.24f, -0.82f}, {0.36f, 0.24f, -0.82f}, 0.08f, 8, cell(ALLOY));
    m.beam({-0.33f, 0.15f, -0.45f}, {0.33f, 0.15f, -0.45f}, 0.14f, 0.12f, up, cell(ALLOY));
    m.beam({-0.4f, 0.2f, -0.6f}, {-0.4f, -0.22f, 0.9f}, 0.04f, 0.08f, up, cell(BLACK));  // chain
}

// The plate quads (the plate texture whole): on both side panels and in
// front of the front panel.
void build_side_plates(Model& m) {
    m.atlas = 1;
    const Region whole{0, 0, 1, 1};
    m.quad({0.335f, 0.2f, 1.35f}, {0, 0, -0.74f}, {0, 0.5f, 0}, whole);
    m.quad({-0.335f, 0.2f, 0.61f}, {0, 0, 0.74f}, {0, 0.5f, 0}, whole);
}

void build_front_plate(Model& m) {
    m.atlas = 1;
    const V3 o = kPlateCentre + kPlateBack * -0.036f + V3{0.38f, 0, 0} + kAxis * -0.32f;
    m.quad(o, {-0.76f, 0, 0}, kAxis * 0.64f, {0, 0, 1, 1});
}

int write_model(DataSet& set, const std::string& name, const std::vector<VkBlock>& blocks, int bones = 0) {
    return dataset_write_bytes(dataset_member(set, name), vk_text(blocks, bones));
}

int write_bike_parts(DataSet& set, const std::string& prefix) {
    Model frame, frame_shine, upper, upper_shine, lower, swingarm, side, front;
    build_frame(frame, frame_shine);
    build_fork_upper(upper, upper_shine);
    build_fork_lower(lower);
    build_swingarm(swingarm);
    build_side_plates(side);
    build_front_plate(front);
    return write_model(set, prefix + "_frame.vk", {{&frame, 24, 0, 0.4f}, {&frame_shine, -1, 0.3f, 1}}) &&
           write_model(set, prefix + "_fork_upper.vk", {{&upper, 40, 0, 0.6f}, {&upper_shine, -1, 0.5f, 1}}) &&
           write_model(set, prefix + "_fork_lower.vk", {{&lower, 24, 0, 0.3f}}) &&
           write_model(set, prefix + "_swingarm.vk", {{&swingarm, 30, 0, 0.5f}}) &&
           write_model(set, prefix + "_side_plates.vk", {{&side, 8, 0, 0.1f}}) &&
           write_model(set, prefix + "_front_plate.vk", {{&front, 8, 0, 0.1f}});
}

// ---- wheels: knobby tyre on a rim, spokes, hub, brake disc or sprocket ----

void build_wheel(Model& m, float ring, float section, bool rear) {
    const float tyre = section * 0.92f;
    m.ring_x({0, 0, 0}, ring, tyre, 28, 8, cell(TREAD));
    // Knobs in two staggered rows on the tread and one on each shoulder.
    const int knobs = 28;
    for (int i = 0; i < 2 * knobs; i++) {
        const float a = 2 * PI * float(i) / float(2 * knobs);
        const V3 radial{0, std::cos(a), std::sin(a)}, back_tangent{0, std::sin(a), -std::cos(a)};
        const float x = i % 2 ? 0.1f : -0.1f;
        m.block(V3{x, 0, 0} + radial * (ring + tyre), {0.07f, 0, 0}, back_tangent * 0.055f, radial * 0.045f,
                cell(TREAD));
        if (i % 2 == 0)
            mirrored([&](float s) {
                m.block(V3{0.24f * s, 0, 0} + radial * (ring + tyre * 0.7f), {0.05f, 0, 0}, back_tangent * 0.05f,
                        radial * 0.04f, cell(TREAD));
            });
    }
    const float rim = ring - tyre * 0.95f;
    m.ring_x({0, 0, 0}, rim, 0.045f, 28, 4, cell(RIM));
    m.prism({-0.24f, 0, 0}, {0.24f, 0, 0}, 0.12f, 10, cell(HUB));
    const float disc_x = rear ? 0.2f : -0.2f;
    m.prism({disc_x, 0, 0}, {disc_x + 0.03f, 0, 0}, rear ? 0.3f : 0.4f, 16, cell(DISC));
    if (rear) m.prism({-0.22f, 0, 0}, {-0.19f, 0, 0}, 0.4f, 20, cell(HUB));  // sprocket
    const int spokes = 18;
    for (int i = 0; i < spokes; i++) {
        const float a = 2 * PI * float(i) / float(spokes), b = a + (i % 2 ? 0.35f : -0.35f);
        const float side = i % 2 ? 0.18f : -0.18f;
        const V3 hub{side, 0.1f * std::cos(b), 0.1f * std::sin(b)};
        const V3 at_rim{side * 0.2f, rim * std::cos(a), rim * std::sin(a)};
        m.beam(hub, at_rim, 0.025f, 0.025f, {1, 0, 0}, cell(SPOKE));
    }
}

struct WheelPaint {
    const char* name;
    Colour rim;
};

int write_wheels_texture(DataSet& set, const WheelPaint& paint) {
    Picture p(ATLAS, ATLAS, rgb(0, 0, 0));
    // Rubber with a worn, dusty grain.
    const int tx = TREAD % 4 * CELL, ty = TREAD / 4 * CELL;
    for (int y = ty; y < ty + CELL; y++)
        for (int x = tx; x < tx + CELL; x++)
            p.at(x, y) = shade(rgb(0.09f, 0.085f, 0.08f), 0.8f + 0.5f * fbm(x / 4.0f, y / 4.0f, 3, 0, 521));
    paint_cell(p, RIM, paint.rim, 522, 0.05f);
    paint_cell(p, SPOKE, rgb(0.75f, 0.76f, 0.78f), 523, 0.03f);
    paint_cell(p, HUB, rgb(0.55f, 0.56f, 0.58f), 524);
    paint_cell(p, DISC, rgb(0.6f, 0.6f, 0.6f), 525, 0.2f);
    return picture_write_png(p, 3, dataset_member(set, std::string(paint.name) + ".png"));
}

int write_wheels(DataSet& set) {
    Model front, rear;
    build_wheel(front, 0.8333333f, 0.3333333f, false);
    build_wheel(rear, 0.75f, 0.3333333f, true);
    const WheelPaint paints[] = {
        {"wheels", rgb(0.12f, 0.12f, 0.13f)}, {"wheels-alt1", rgb(0.85f, 0.65f, 0.15f)}, {"wheels-alt2", SILVER}};
    for (const WheelPaint& w : paints)
        if (!write_wheels_texture(set, w)) return 0;
    return write_model(set, "front_wheel.vk", {{&front, 16, 0, 0.2f}}) &&
           write_model(set, "rear_wheel.vk", {{&rear, 16, 0, 0.2f}});
}

}  // namespace

int datagen_bike_models(DataSet& set) {
    for (const char* prefix : kPrefixes)
        if (!write_bike_parts(set, prefix)) return 0;
    for (const Paint& p : kPaints)
        if (!write_bike_texture(set, p)) return 0;
    return write_wheels(set);
}
