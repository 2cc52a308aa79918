// The rider: the body as one skinned model of nine bones ("@rider_body.vk",
// version 2; every vertex on one bone; "@rider_body_fp.vk" the same without
// chest, neck and shoulder ends for the first-person view) in its rest pose,
// arms stretched along x and legs hanging along -y from the skin points of
// the bike table, the number on his back ("@rider_plate.vk", on the torso
// bone), the helmet ("@rider_head.vk", about the neck point: y up, the visor
// toward -z) and their textures with the roster's alternative looks. Bone
// order: left and right forearm, left and right upper arm, left and right
// shin, left and right thigh, torso.
#include <string>
#include <vector>

#include "datagen.h"
#include "picture.h"
#include "vk_model.h"

namespace {

constexpr int ATLAS = 256, CELL = 64, MARGIN = 8, BONES = 9;
enum { L_FOREARM, R_FOREARM, L_UPPER_ARM, R_UPPER_ARM, L_SHIN, R_SHIN, L_THIGH, R_THIGH, TORSO };
// Cells of the body atlas and of the head atlas.
enum { JERSEY, SLEEVE, PANTS, GLOVE, BOOT, SOLE, COLLAR, KNEE };
enum { SHELL, PEAK, LENS, STRAP, CHIN };

Region cell(int k) {
    const float x = float(k % 4 * CELL), y = float(k / 4 * CELL);
    return {x + MARGIN, y + MARGIN, x + CELL - MARGIN, y + CELL - MARGIN};
}

// Rest-pose joints (the skin points): elbows, shoulders at y 0.875, knees
// at y -2.208, hips and pelvis at y -0.88.
constexpr float SHOULDER_X = 0.556f, ELBOW_X = 1.456f, HAND_X = 2.606f, ARM_Y = 0.875f;
constexpr float HIP_X = 0.269f, HIP_Y = -0.88f, KNEE_Y = -2.208f, FOOT_Y = -3.909f, Z = 0.01f;

// The first-person body leaves out the chest and the neck, which would
// fill the view from the helmet, and the shoulder halves of the upper arms:
// the seated eye is a quarter foot behind the line of the shoulders and
// between them, so those ends, swinging with the arms as they follow the
// bars, would cut across the top of the view. The elbow halves stay, seen
// low at the sides when the bars turn.
constexpr float FP_UPPER_ARM_X = (SHOULDER_X + ELBOW_X) / 2;

void build_body(Model& m, bool first_person) {
    const V3 back{0, 0, 1};
    m.bone = TORSO;
    m.block({0, -0.55f, Z}, {0.4f, 0, 0}, {0, 0.4f, 0}, {0, 0, 0.3f}, cell(PANTS));  // hips
    if (!first_person) {
        m.block({0, 0.35f, Z}, {0.55f, 0, 0}, {0, 0.58f, 0}, {0, 0, 0.36f}, cell(JERSEY));  // chest
        m.prism({0, 0.9f, Z}, {0, 1.22f, Z}, 0.17f, 8, cell(COLLAR));
    }
    for (int side = 0; side < 2; side++) {
        const float s = side ? 1.0f : -1.0f;
        m.bone = side ? R_UPPER_ARM : L_UPPER_ARM;
        const float arm_from = first_person ? FP_UPPER_ARM_X : SHOULDER_X - 0.15f;
        m.beam({arm_from * s, ARM_Y, Z}, {(ELBOW_X + 0.08f) * s, ARM_Y, Z}, 0.32f, 0.32f, back,
               cell(SLEEVE));
        m.bone = side ? R_FOREARM : L_FOREARM;
        m.beam({(ELBOW_X - 0.08f) * s, ARM_Y, Z}, {(HAND_X - 0.22f) * s, ARM_Y, Z}, 0.27f, 0.27f, back, cell(SLEEVE));
        m.beam({(HAND_X - 0.24f) * s, ARM_Y, Z}, {(HAND_X + 0.04f) * s, ARM_Y, Z}, 0.22f, 0.26f, back, cell(GLOVE));
        m.bone = side ? R_THIGH : L_THIGH;
        m.beam({HIP_X * s, HIP_Y + 0.2f, Z}, {HIP_X * s, KNEE_Y - 0.1f, Z}, 0.42f, 0.46f, back, cell(PANTS));
        m.bone = side ? R_SHIN : L_SHIN;
        m.beam({HIP_X * s, KNEE_Y + 0.1f, Z}, {HIP_X * s, FOOT_Y + 0.2f, Z}, 0.36f, 0.4f, back, cell(BOOT));
        m.block({HIP_X * s, KNEE_Y - 0.2f, Z - 0.22f}, {0.17f, 0, 0}, {0, 0.28f, 0}, {0, 0, 0.06f}, cell(KNEE));
        m.block({HIP_X * s, FOOT_Y + 0.12f, Z - 0.15f}, {0.17f, 0, 0}, {0, 0.12f, 0}, {0, 0, 0.36f}, cell(SOLE));
    }
}

void build_rider_plate(Model& m) {
    m.atlas = 1;
    m.bone = TORSO;
    m.quad({-0.36f, 0.05f, Z + 0.372f}, {0.72f, 0, 0}, {0, 0.56f, 0}, {0, 0, 1, 1});
}

// The helmet about the neck point: shell, peak, goggles with their strap,
// chin bar.
void build_head(Model& m, Model& shine) {
    for (Model* t : {&m, &shine}) t->sphere({0, 0.45f, 0}, {0.42f, 0.44f, 0.48f}, 14, 9, cell(SHELL));
    const V3 peak_dir = v3_unit({0, 0.25f, -1});
    m.block(V3{0, 0.72f, -0.5f} + peak_dir * 0.1f, {0.3f, 0, 0}, v3_cross(peak_dir, {1, 0, 0}) * 0.025f,
            peak_dir * 0.22f, cell(PEAK));
    m.block({0, 0.5f, -0.43f}, {0.33f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.06f}, cell(LENS));
    m.block({0, 0.5f, 0.0f}, {0.435f, 0, 0}, {0, 0.06f, 0}, {0, 0, 0.42f}, cell(STRAP));
    m.block({0, 0.14f, -0.38f}, {0.2f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.13f}, cell(CHIN));
}

// A cell in its colour with a faint grain.
void paint_cell(Picture& p, int k, Colour c, unsigned seed, float grain = 0.08f) {
    const int x0 = k % 4 * CELL, y0 = k / 4 * CELL;
    for (int y = y0; y < y0 + CELL; y++)
        for (int x = x0; x < x0 + CELL; x++)
            p.at(x, y) = shade(c, 1 - grain + 2 * grain * fbm(x / 6.0f, y / 6.0f, 3, 0, seed));
}

struct Gear {
    const char* name;
    Colour jersey, sleeve, pants, boots;
};

struct Helmet {
    const char* name;
    Colour shell, stripe, peak;
};

int write_gear(DataSet& set, const Gear& g) {
    Picture p(ATLAS, ATLAS, rgb(0, 0, 0));
    paint_cell(p, JERSEY, g.jersey, 531);
    paint_cell(p, SLEEVE, g.sleeve, 532);
    paint_cell(p, PANTS, g.pants, 533);
    paint_cell(p, GLOVE, rgb(0.12f, 0.12f, 0.12f), 534);
    paint_cell(p, BOOT, g.boots, 535, 0.05f);
    paint_cell(p, SOLE, rgb(0.1f, 0.1f, 0.1f), 536);
    paint_cell(p, COLLAR, shade(g.jersey, 0.6f), 537);
    paint_cell(p, KNEE, rgb(0.2f, 0.2f, 0.22f), 538);
    return picture_write_png(p, 3, dataset_member(set, std::string(g.name) + ".png"));
}

int write_helmet(DataSet& set, const Helmet& h) {
    Picture p(ATLAS, ATLAS, rgb(0, 0, 0));
    // The shell's cell runs round the helmet (x) and from its crown down (y):
    // a band down the middle and two thin lines beside it.
    const int sx = SHELL % 4 * CELL, sy = SHELL / 4 * CELL;
    for (int y = sy; y < sy + CELL; y++)
        for (int x = sx; x < sx + CELL; x++) {
            const float u = float(x - sx - MARGIN) / float(CELL - 2 * MARGIN);
            const float d = u < 0.5f ? 0.5f - u : u - 0.5f;  // from the forehead line
            Colour c = h.shell;
            if (d < 0.06f || (d > 0.12f && d < 0.15f) || (d > 0.44f)) c = h.stripe;
            p.at(x, y) = shade(c, 0.95f + 0.1f * fbm(x / 6.0f, y / 6.0f, 2, 0, 541));
        }
    paint_cell(p, PEAK, h.peak, 542, 0.03f);
    paint_cell(p, LENS, rgb(0.85f, 0.55f, 0.1f), 543, 0.15f);
    paint_cell(p, STRAP, rgb(0.1f, 0.1f, 0.1f), 544);
    paint_cell(p, CHIN, h.peak, 545, 0.03f);
    return picture_write_png(p, 3, dataset_member(set, std::string(h.name) + ".png"));
}

int write_model(DataSet& set, const std::string& name, const std::vector<VkBlock>& blocks, int bones) {
    return dataset_write_bytes(dataset_member(set, name), vk_text(blocks, bones));
}

}  // namespace

int datagen_rider_models(DataSet& set) {
    const Colour white = rgb(0.93f, 0.93f, 0.92f), black = rgb(0.1f, 0.1f, 0.11f), red = rgb(0.8f, 0.08f, 0.06f),
                 blue = rgb(0.1f, 0.25f, 0.75f), green = rgb(0.3f, 0.7f, 0.1f), yellow = rgb(0.95f, 0.8f, 0.1f),
                 orange = rgb(0.95f, 0.45f, 0.05f), grey = rgb(0.45f, 0.46f, 0.48f);
    const Gear gear[] = {{"rider_body", white, red, black, white},
                         {"rider_body-alt1", blue, white, blue, black},
                         {"rider_body-alt2", green, black, grey, white},
                         {"rider_body-alt3", orange, yellow, black, grey}};
    const Helmet helmets[] = {{"rider_head", white, red, red},
                              {"rider_head-alt1", black, yellow, yellow},
                              {"rider_head-alt2", blue, white, white},
                              {"rider_head-alt3", yellow, black, black}};
    for (const Gear& g : gear)
        if (!write_gear(set, g)) return 0;
    for (const Helmet& h : helmets)
        if (!write_helmet(set, h)) return 0;
    Model body, body_fp, plate, head, head_shine;
    build_body(body, false);
    build_body(body_fp, true);
    build_rider_plate(plate);
    build_head(head, head_shine);
    return write_model(set, "rider_body.vk", {{&body, 12, 0, 0.2f}}, BONES) &&
           write_model(set, "rider_body_fp.vk", {{&body_fp, 12, 0, 0.2f}}, BONES) &&
           write_model(set, "rider_plate.vk", {{&plate, 8, 0, 0.1f}}, BONES) &&
           write_model(set, "rider_head.vk", {{&head, 40, 0, 0.6f}, {&head_shine, -1, 0.25f, 1}}, 0);
}
