/*
 * Builds the table of bike models once and finds models in it by name. Each row of specs holds
 * what differs between models; the Table constructor zeroes a BikeModelInfo, fills in the values
 * shared by all, then adds the row, its torque curves and its asset names. bikemodel_table hands
 * out a null-terminated list of pointers into that table, good until the program ends. Lookups
 * walk the list in row order, so the order of the rows decides which model a fallback picks.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/message.h"
#include "files/util.h"
#include "sim/bike.h"

namespace {

// Mirrored pairs, negative x first, with the last point on the centre line. All models point at
// this one array.
const float skin_points[9][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},  {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},  {0.0f, -0.88f, 0.01f},
};

// What differs between the models; everything else is shared.
struct ModelSpec {
    const char* name;
    const char* files;    // prefix of the part models, without "@"
    const char* texture;  // prefix of the bike texture, without "@"
    float frame_mass, fork_body_mass, swingarm_box_mass;
    float primary, front_teeth, rear_teeth;
    float gears[6];
    float shift_down, shift_up, rev_limit;
    int two_stroke;
    float torque_8_28[21];  // full-throttle torque of bins 8..28
};

// Fills the sixth gear slot of models with five gears; being negative, it cannot be mistaken for a
// ratio.
const float none = -1.0f;

// Row order matters to the fallback, which takes the first name containing a given part: a new row
// placed early can change what unknown names get. The number of rows must equal BIKE_MODEL_COUNT,
// as a row left out would be zeroed and its null prefix would reach the string building in
// asset_name. Names carry the year where several years share the same part models and texture.
const ModelSpec specs[BIKE_MODEL_COUNT] = {
    {"crf250(2009)", "crf250", "crf250", 4.24f, 0.703125f, 0.504375f, 3.16667f, 13, 51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 13.8f, 15.3f, 16.3f, 17.76f, 19.1f, 19.9f, 20.27f, 20.39f, 20.23f, 19.99f, 19.21f, 18.69f, 18.23f,
      17.21f, 16.61f, 15.92f, 15.21f, 13.97f, 0}},
    {"kx250f(2009)", "kx250f", "kx250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, none}, 8000, 12500, 13250, 0,
     {5, 5, 14.54f, 13.72f, 16.03f, 17.62f, 18.9f, 19.62f, 19.79f, 19.55f, 19.28f, 18.89f, 18.52f, 18.04f, 17.24f,
      16.68f, 16.16f, 15.49f, 14.61f, 13.58f, 0}},
    {"rmz250(2009)", "rmz250", "rmz250", 4.24f, 0.703125f, 0.504375f, 3.21053f, 13, 48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, none}, 8000, 12500, 13250, 0,
     {5, 5, 13.75f, 13.68f, 16.18f, 17.42f, 18.45f, 19.49f, 20.15f, 20.24f, 19.8f, 19.18f, 18.55f, 17.97f, 17.42f,
      16.85f, 15.97f, 15.27f, 14.45f, 13.23f, 0}},
    {"yz250f(2009)", "yz250f", "yz250f", 4.24f, 0.703125f, 0.504375f, 3.35294f, 13, 48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 13.83f, 15.13f, 16.52f, 18.15f, 19.3f, 19.83f, 20, 20.07f, 19.92f, 19.61f, 19.2f, 18.72f, 18.06f, 17.17f,
      16.99f, 16.31f, 15.48f, 14.44f, 0}},
    {"crf250(2008)", "crf250", "crf250", 4.24f, 0.703125f, 0.504375f, 3.16667f, 13, 51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 12.5f, 14.3f, 14.2f, 15.2f, 16.4f, 17.9f, 18.5f, 18.8f, 19, 19.1f, 18.3f, 17.9f, 17.4f, 16.7f, 15.6f,
      14.8f, 13.9f, 0, -1}},
    {"kx250f(2008)", "kx250f", "kx250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, none}, 8000, 12500, 13250, 0,
     {5, 5, 13.2f, 13.8f, 14.8f, 16.1f, 17.4f, 18.5f, 18.8f, 19, 18.8f, 18.7f, 18.3f, 17.9f, 17, 16.3f, 15.1f, 14.3f,
      13.2f, 0, -1}},
    {"rmz250(2008)", "rmz250", "rmz250", 4.24f, 0.703125f, 0.504375f, 3.21053f, 13, 48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, none}, 8000, 12500, 13250, 0,
     {5, 5, 13.1f, 14.8f, 15.2f, 16.3f, 17.2f, 18.4f, 19, 19.3f, 18.9f, 18.4f, 17.9f, 17.4f, 16.6f, 16.2f, 15.5f,
      14.7f, 14, 0, -1}},
    {"yz250f(2008)", "yz250f", "yz250f", 4.24f, 0.703125f, 0.504375f, 3.35294f, 13, 48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 12, 12.7f, 13.7f, 15.4f, 17.5f, 18.6f, 18.9f, 19, 18.9f, 18.3f, 18.1f, 17.7f, 16.8f, 15.8f, 14.9f, 14,
      13, 0, -1}},
    {"cr125", "cr125", "cr125", 3.65375f, 0.739688f, 0.541875f, 3.15f, 13, 52,
     {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, none}, 9400, 12000, 12750, 1,
     {7, 7, 9.4538f, 10.2177f, 10.3292f, 10.6658f, 11.4046f, 12.465f, 13.2616f, 14.1498f, 14.7643f, 15.8116f,
      15.9664f, 15.9064f, 15.7563f, 15.117f, 12.7364f, 2.10085f, 0, 0, -1}},
    {"kx125", "kx125", "kx125", 3.65375f, 0.739688f, 0.541875f, 3.2f, 13, 51,
     {2.38462f, 1.85714f, 1.52941f, 1.29412f, 1.125f, 1}, 9400, 12000, 12750, 1,
     {7, 7, 10.1891f, 10.0268f, 10.1541f, 11.3122f, 12.0048f, 12.325f, 13.0646f, 14.6441f, 15.8731f, 16.8068f,
      16.5967f, 16.4566f, 16.1861f, 14.2492f, 10.2416f, 5.50421f, 0, 0, -1}},
    {"rm125", "rm125", "rm125", 3.65375f, 0.739688f, 0.541875f, 3.36842f, 12, 50,
     {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f}, 9400, 12000, 13750, 1,
     {5, 7.00282f, 9.03364f, 10.1223f, 9.80394f, 9.69621f, 11.2545f, 11.9048f, 12.1455f, 13.2848f, 14.5308f,
      15.2035f, 16.229f, 16.5066f, 16.4725f, 16.4414f, 15.3187f, 12.6051f, 10.5042f, 4.2795f, -1}},
    {"yz125", "yz125", "yz125", 3.65375f, 0.739688f, 0.541875f, 3.36842f, 13, 48,
     {2.38462f, 1.93333f, 1.58824f, 1.35294f, 1.2f, 1.09524f}, 9400, 12000, 12750, 1,
     {5, 8, 11.5546f, 10.7907f, 10.5042f, 12.1203f, 13.1303f, 13.6555f, 13.7868f, 14.2734f, 14.881f, 15.3693f,
      15.8614f, 15.7063f, 15.6608f, 15.1626f, 13.6555f, 5.04203f, 0, 0, -1}},
    {"125sx", "125sx", "125sx", 3.65375f, 0.739688f, 0.541875f, 3.04348f, 13, 50,
     {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f}, 9400, 12000, 12750, 1,
     {5, 5, 6, 7, 8.14077f, 10.585f, 11.6297f, 13.0953f, 14.1151f, 15.0149f, 15.4646f, 16.3092f, 17.0168f, 17.407f,
      16.8545f, 15.6193f, 13.2616f, 10.5042f, 0, 0, -1}},
    {"crf250(2007)", "crf250", "crf250", 4.24f, 0.703125f, 0.504375f, 3.16667f, 13, 51,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 5, 10.5f, 16, 16.8f, 17.6f, 18.6f, 19, 19, 19, 18.5f, 18, 17.5f, 16.9f, 16.1f, 15.4f, 14.7f, 13.6f, 0,
      -1}},
    {"kx250f(2007)", "kx250f", "kx250f", 4.24f, 0.703125f, 0.504375f, 3.35f, 13, 48,
     {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, none}, 8000, 12500, 13250, 0,
     {5, 5, 5, 10, 15.2f, 16.8f, 18.4f, 19.3f, 19.6f, 19.5f, 19.4f, 19.2f, 18.6f, 17.7f, 17.1f, 16.1f, 15.2f, 14.1f,
      13.4f, 0, -1}},
    {"rmz250(2007)", "rmz250", "rmz250", 4.24f, 0.703125f, 0.504375f, 3.21053f, 13, 48,
     {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, none}, 8000, 12500, 13250, 0,
     {5, 5, 10, 15.6f, 16.2f, 17.3f, 18, 19, 19.9f, 19.9f, 19.5f, 18.7f, 18.2f, 17.5f, 17, 16.3f, 15.6f, 14.7f, 14,
      0, -1}},
    {"yz250f(2007)", "yz250f", "yz250f", 4.24f, 0.703125f, 0.504375f, 3.35294f, 13, 48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 5, 9, 13, 15, 17.4f, 18.2f, 18.3f, 18.3f, 17.7f, 17.6f, 17.2f, 16.7f, 16.1f, 15.3f, 14.5f, 13.4f, 12.7f,
      0, -1}},
    {"yz250f_se(2006)", "yz250f", "yz250f_se", 4.24f, 0.703125f, 0.504375f, 3.35294f, 13, 48,
     {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, none}, 8000, 12500, 13250, 0,
     {5, 5, 5, 9, 13, 15, 17.4f, 18.2f, 18.3f, 18.3f, 17.7f, 17.6f, 17.2f, 16.7f, 16.1f, 15.3f, 14.5f, 13.4f, 12.7f,
      0, -1}},
};

// Bin i is found at index i - 4: bin 4 gives -1, bin 10 gives -2.25 and bin 20 gives -8.
const float two_stroke_off_4_20[17] = {-1, -1.2f, -1.4f, -1.6f, -1.8f, -2, -2.25f, -2.5f, -2.75f,
                                       -3, -3.33f, -3.67f, -4,   -5,    -6,    -7,    -8};

void set3(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void fill_shared(BikeModelInfo* m) {
    // Positions are in model space, with y up and z toward the rear. A tyre's outer radius is ring
    // plus section: 1.1667 at the front with the centre at 1.09, so it reaches about 0.077 below y
    // = 0, and the rear one, 1.0833 at 1.04, about 0.043.
    set3(m->front_wheel.position, 0, 1.09f, 1.11f);
    m->front_wheel.ring_radius = 0.8333333f;
    m->front_wheel.section_radius = 0.3333333f;
    m->front_wheel.tyre_mass = 0.40625f;
    m->front_wheel.hub_radius = 0.5f;
    m->front_wheel.hub_mass = 0.15625f;
    set3(m->rear_wheel.position, 0, 1.04f, 6);
    m->rear_wheel.ring_radius = 0.75f;
    m->rear_wheel.section_radius = 0.3333333f;
    m->rear_wheel.tyre_mass = 0.46875f;
    m->rear_wheel.hub_radius = 0.5f;
    m->rear_wheel.hub_mass = 0.3125f;
    set3(m->frame_position, 0, 1.98f, 3.6f);
    set3(m->frame_box, 0.8333333f, 1.6666666f, 1.6666666f);
    set3(m->fork_upper_position, 0, 2.9f, 2.16f);
    set3(m->swingarm_position, 0, 1.34f, 4.99f);
    set3(m->swingarm_pivot, 0, 1.58f, 4.17f);
    set3(m->fork_lower_position, 0, 1.77f, 1.59f);
    m->fork_leg_spacing = 0.8333333f;
    m->fork_leg_length = 3;
    // In the pairs for fork and shock springs, index 0 is the softer end and index 1 the stiffer.
    // Air length runs downward for that reason: a shorter column makes the air force in
    // bike_fork_force rise faster, about 198 at full compression with 0.4167 and about 330 with
    // 0.25.
    m->fork_spring_rate[0] = 510.696f;
    m->fork_spring_rate[1] = 698.848f;
    m->fork_preload[0] = 0;
    m->fork_preload[1] = 0.0833333f;
    m->fork_air_length[0] = 0.4166667f;
    m->fork_air_length[1] = 0.25f;
    m->fork_compression_damping = 60;
    m->fork_rebound_damping = 30;
    m->fork_travel = 1;
    m->shock_spring_rate[0] = 2217.5f;
    m->shock_spring_rate[1] = 4031.81f;
    m->shock_preload[0] = 0;
    m->shock_preload[1] = 0.0275f;
    m->shock_compression_damping = 800;
    m->shock_rebound_damping = 600;
    // An angle in radians, about 31.5 degrees. The shock torque divides by it, as the fork force
    // does by fork_travel, so neither may be zero.
    m->swingarm_travel = 0.55f;
    // With both ends equal the lever ratio in bike_shock_torque stays the same over the whole
    // travel.
    m->shock_ratio[0] = 0.6153846f;
    m->shock_ratio[1] = 0.6153846f;
    m->engine_inertia = 0.0048828f;
    set3(m->rider_offset_direction, 0, 0.0833333f, 0.0833333f);
    // Less frame_position this gives the seat in frame coordinates: 0, 2.52, 0.52.
    set3(m->rider_rest_position, 0, 4.5f, 4.12f);
    m->rider_offset_range[0] = -0.6666667f;
    m->rider_offset_range[1] = 0.5f;
    m->rider_mass = 4.6875f;
    // These names are the same for all models and are plain literals; the ones that depend on the
    // model are put together in Table().
    m->frame_shape = "@generic_frame.shp";
    m->fork_upper_shape = "@generic_fork_upper.shp";
    m->fork_lower_shape = "@generic_fork_lower.shp";
    m->swingarm_shape = "@generic_swingarm.shp";
    m->front_wheel_model = "@front_wheel.vk";
    m->front_wheel_shape = "@front_wheel.shp";
    m->rear_wheel_model = "@rear_wheel.vk";
    m->rear_wheel_shape = "@rear_wheel.shp";
    m->wheels_texture = "@wheels.png";
    m->head_model = "@rider_head.vk";
    m->head_texture = "@rider_head.png";
    m->rider_body_model = "@rider_body.vk";
    m->rider_body_fp_model = "@rider_body_fp.vk";
    m->rider_shape = "@generic_rider.shp";
    m->rider_texture = "@rider_body.png";
    m->rider_plate_model = "@rider_plate.vk";
    set3(m->head_point, 0, 0.808383f, -0.943369f);
    // Shoulders and hips are in the coordinates of the rider's torso, with left at negative x.
    set3(m->left_shoulder, -0.556f, 0.580375f, -0.654514f);
    set3(m->right_shoulder, 0.556f, 0.580375f, -0.654514f);
    set3(m->left_hip, -0.269f, -0.570887f, 0.670607f);
    set3(m->right_hip, 0.269f, -0.570887f, 0.670607f);
    // The grips belong to the upper fork body and are in its coordinates, not the frame's.
    set3(m->left_grip, -1.097f, 1.145f, 0.753f);
    set3(m->right_grip, 1.097f, 1.145f, 0.753f);
    // The pegs are in frame coordinates.
    set3(m->left_peg, -0.6f, -0.557f, 0.584f);
    set3(m->right_peg, 0.6f, -0.557f, 0.584f);
    m->upper_arm_length = 0.9f;
    m->forearm_length = 1.15f;
    m->thigh_length = 1.328f;
    m->shin_length = 1.701f;
    m->skin_points = skin_points;
}

void fill_torque(BikeModelInfo* m, const ModelSpec& spec) {
    for (int i = 0; i < BIKE_TORQUE_BINS; i++) {
        // Bins 0 and 1 drive the engine, 2 and 3 are neutral, then the braking grows by 1 every
        // two bins: bin 4 gives -1, bin 10 gives -4 and bin 20 gives -9.
        float four_stroke = i == 0 ? 2.0f : i == 1 ? 1.0f : -std::floor(float(i - 2) / 2.0f);
        float off = four_stroke;
        // From bin 21 a two-stroke is back on the common rule, which carries its own values on: -8
        // in bin 20, then -9 in bin 21. The limits on i also keep the index within the 17 values.
        if (spec.two_stroke && i >= 2 && i <= 20) off = i < 4 ? 0.0f : two_stroke_off_4_20[i - 4];
        m->off_throttle_torque[i] = off + 0.0f;  // -floor(0) is -0: store a plain zero
        // Bins below 8 are flat at 5 and bins 8 to 28 come from the row. Beyond them the torque
        // turns into a growing brake: bin 29 gives 13 - 14 = -1 and bin 30 gives 13 - 15 = -2.
        if (i < 8)
            m->full_throttle_torque[i] = 5;
        else if (i <= 28)
            m->full_throttle_torque[i] = spec.torque_8_28[i - 8];
        else
            m->full_throttle_torque[i] = 13.0f - std::floor(float(i) / 2.0f);
    }
}

// One copy of an asset name for the whole run.
const char* asset_name(const char* prefix, const char* part) {
    // The joined string is a temporary that dies with this statement, so the interned copy is what
    // the table can keep. The prefix crf250 and the part _frame.vk give @crf250_frame.vk.
    return util_str_intern((std::string("@") + prefix + part).c_str());
}

// The list points into models of the same object, so a copied Table would have a list aimed at the
// one it was copied from. Keep it a single object that stays in place.
struct Table {
    BikeModelInfo models[BIKE_MODEL_COUNT];
    const BikeModelInfo* list[BIKE_MODEL_COUNT + 1];

    Table() {
        for (int k = 0; k < BIKE_MODEL_COUNT; k++) {
            const ModelSpec& spec = specs[k];
            BikeModelInfo* m = &models[k];
            // Must come before fill_shared, or it would wipe the shared values. Fields set by none
            // of the steps below stay zero or null.
            memset(m, 0, sizeof *m);
            fill_shared(m);
            m->name = spec.name;
            m->frame_mass = spec.frame_mass;
            m->fork_body_mass = spec.fork_body_mass;
            m->swingarm_box_mass = spec.swingarm_box_mass;
            m->primary_ratio = spec.primary;
            m->front_sprocket_teeth = spec.front_teeth;
            m->rear_sprocket_teeth = spec.rear_teeth;
            for (int g = 0; g < 6; g++) m->gear_ratios[g] = spec.gears[g];
            m->shift_down_rpm = spec.shift_down;
            m->shift_up_rpm = spec.shift_up;
            m->rev_limit_rpm = spec.rev_limit;
            m->two_stroke = spec.two_stroke;
            fill_torque(m, spec);
            m->frame_model = asset_name(spec.files, "_frame.vk");
            m->fork_upper_model = asset_name(spec.files, "_fork_upper.vk");
            m->fork_lower_model = asset_name(spec.files, "_fork_lower.vk");
            m->swingarm_model = asset_name(spec.files, "_swingarm.vk");
            m->side_plates_model = asset_name(spec.files, "_side_plates.vk");
            m->front_plate_model = asset_name(spec.files, "_front_plate.vk");
            // The texture has a prefix of its own, so yz250f_se(2006) can use the yz250f part
            // models with a different picture.
            m->bike_texture = asset_name(spec.texture, ".png");
            list[k] = m;
        }
        // The loops over the list have no count and stop at this null, which takes the extra slot.
        list[BIKE_MODEL_COUNT] = nullptr;
    }
};

}  // namespace

const BikeModelInfo* const* bikemodel_table() {
    // Built on the first call, and once even if several threads arrive together; later calls
    // return the same pointers.
    static const Table table;
    return table.list;
}

// Takes the whole name, case and year included, so crf250 alone finds nothing. A null or unknown
// name gives null.
const BikeModelInfo* bikemodel_lookup(const char* name) {
    if (!name) return nullptr;
    for (const BikeModelInfo* const* m = bikemodel_table(); *m; m++)
        if (strcmp((*m)->name, name) == 0) return *m;
    return nullptr;
}

static const BikeModelInfo* first_containing(const char* part) {
    for (const BikeModelInfo* const* m = bikemodel_table(); *m; m++)
        if (strstr((*m)->name, part)) return *m;
    return nullptr;
}

const BikeModelInfo* bikemodel_lookup_or_fallback(const char* name) {
    const BikeModelInfo* found = bikemodel_lookup(name);
    if (found) return found;
    const char* wanted = name ? name : "";
    // An unknown rm125(2005) gets cr125, the first row with 125 in its name, and not rm125. Names
    // without 125, and a null name, get kx250f(2009), since crf250(2009) has no f after the 250.
    found = first_containing(strstr(wanted, "125") ? "125" : "250f");
    // If no row holds the wanted part the first row is used, so callers get a model for whatever
    // name they pass.
    if (!found) found = bikemodel_table()[0];
    // The precision cuts both names to 20 characters, so a very long wanted name cannot flood the
    // message.
    msg_printf("bike info for '%.20s' not found using '%.20s' instead", wanted, found->name);
    return found;
}
