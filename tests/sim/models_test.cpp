/*
 * Pins down the built-in bike models: their order, torque curves, gearing, asset names and the way
 * a name is looked up. The tests either walk the table to its closing null pointer or fetch a
 * model by name, then compare its fields with figures written out here. The models are only read,
 * so the tests do not depend on one another. The fallback lookup also writes to the global message
 * ring, which its test reads back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files/message.h"
#include "sim/bike.h"

namespace {

// The position of a name is its slot in the table. The array has a fixed size, so a surplus name
// fails to compile, while a forgotten one leaves a null pointer at the end.
const char* const model_order[BIKE_MODEL_COUNT] = {
    "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)",
    "rmz250(2008)", "yz250f(2008)", "cr125",        "kx125",        "rm125",        "yz125",
    "125sx",        "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)", "yz250f_se(2006)"};

TEST(BikeModels, TableHoldsTheEighteenModelsInLookupOrder) {
    const BikeModelInfo* const* table = bikemodel_table();
    for (int i = 0; i < BIKE_MODEL_COUNT; i++) {
        ASSERT_NE(table[i], nullptr);
        EXPECT_STREQ(table[i]->name, model_order[i]);
        // Compares addresses: lookup has to hand out the table's own entry, not a copy with equal
        // contents.
        EXPECT_EQ(bikemodel_lookup(model_order[i]), table[i]);
    }
    // The closing null is what ends the loop over the table in the next test.
    EXPECT_EQ(table[BIKE_MODEL_COUNT], nullptr);
}

TEST(BikeModels, OffThrottleCurvesFollowTheirRules) {
    for (const BikeModelInfo* const* m = bikemodel_table(); *m; m++) {
        const float* off = (*m)->off_throttle_torque;
        SCOPED_TRACE((*m)->name);
        EXPECT_EQ(off[0], 2);
        EXPECT_EQ(off[1], 1);
        EXPECT_EQ(off[2], 0);
        EXPECT_EQ(off[3], 0);
        // From bin 4 to 20 the two-strokes have a curve of their own, checked at five bins. It
        // mostly brakes less than the four-stroke rule: -2.25 instead of -4 at bin 10, and -8
        // instead of -9 at bin 20.
        if ((*m)->two_stroke) {
            EXPECT_FLOAT_EQ(off[4], -1);
            EXPECT_FLOAT_EQ(off[5], -1.2f);
            EXPECT_FLOAT_EQ(off[10], -2.25f);
            EXPECT_FLOAT_EQ(off[15], -3.67f);
            EXPECT_FLOAT_EQ(off[20], -8);
        } else {
            // The rule steps down by 1 every second bin: 0 at bins 2 and 3, -1 at 4 and 5, -9 at
            // 20.
            for (int i = 2; i <= 20; i++) EXPECT_EQ(off[i], -std::floor((i - 2) / 2.0f)) << i;
        }
        // From bin 21 both kinds of engine share the rule, starting at -9.
        for (int i = 21; i < BIKE_TORQUE_BINS; i++) EXPECT_EQ(off[i], -std::floor((i - 2) / 2.0f)) << i;
        EXPECT_EQ(off[49], -23);
        // Engine braking from 1750 rpm on (bin 4); bins 2 and 3 hold 0.
        for (int i = 4; i < BIKE_TORQUE_BINS; i++) EXPECT_LT(off[i], 0) << i;
    }
}

TEST(BikeModels, FullThrottleCurvesAsGiven) {
    struct Case {
        const char* name;
        // Samples where the models differ, named after their index in the curve. The stretches
        // before bin 8 and after bin 28 are the same for all models and are checked by rule in the
        // loop below.
        float bin8, bin10, bin18, bin27, bin28;
    } cases[] = {
        {"crf250(2009)", 5, 13.8f, 20.23f, 13.97f, 0},   {"kx250f(2009)", 5, 14.54f, 19.28f, 13.58f, 0},
        {"rmz250(2009)", 5, 13.75f, 19.8f, 13.23f, 0},   {"yz250f(2009)", 5, 13.83f, 19.92f, 14.44f, 0},
        {"crf250(2008)", 5, 12.5f, 19, 0, -1},           {"kx250f(2008)", 5, 13.2f, 18.8f, 0, -1},
        {"rmz250(2008)", 5, 13.1f, 18.9f, 0, -1},        {"yz250f(2008)", 5, 12, 18.9f, 0, -1},
        {"cr125", 7, 9.4538f, 14.7643f, 0, -1},          {"kx125", 7, 10.1891f, 15.8731f, 0, -1},
        {"rm125", 5, 9.03364f, 14.5308f, 4.2795f, -1},   {"yz125", 5, 11.5546f, 14.881f, 0, -1},
        {"125sx", 5, 6, 15.4646f, 0, -1},                {"crf250(2007)", 5, 5, 19, 0, -1},
        {"kx250f(2007)", 5, 5, 19.4f, 0, -1},            {"rmz250(2007)", 5, 10, 19.5f, 0, -1},
        {"yz250f(2007)", 5, 5, 17.7f, 0, -1},            {"yz250f_se(2006)", 5, 5, 17.7f, 0, -1},
    };
    for (const Case& c : cases) {
        const BikeModelInfo* m = bikemodel_lookup(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        const float* full = m->full_throttle_torque;
        EXPECT_FLOAT_EQ(full[8], c.bin8) << c.name;
        EXPECT_FLOAT_EQ(full[10], c.bin10) << c.name;
        EXPECT_FLOAT_EQ(full[18], c.bin18) << c.name;
        EXPECT_FLOAT_EQ(full[27], c.bin27) << c.name;
        EXPECT_FLOAT_EQ(full[28], c.bin28) << c.name;
        for (int i = 0; i < 8; i++) EXPECT_EQ(full[i], 5) << c.name << " " << i;
        // Gives -1 at bin 29 and -11 at bin 49. At bin 28 the rule would also give -1, but the
        // four 2009 models hold 0 there, so that bin is listed in the table instead.
        for (int i = 29; i < BIKE_TORQUE_BINS; i++) EXPECT_EQ(full[i], 13 - std::floor(i / 2.0f)) << i;
        // Nothing to pull with above 14000 rpm (bin 28 on).
        for (int i = 28; i < BIKE_TORQUE_BINS; i++) EXPECT_LE(full[i], 0) << c.name << " " << i;
    }
}

// A sample of nine models, four four-strokes and five two-strokes. The rm125 stands out with a rev
// limit of 13750 where the other two-strokes have 12750; it is also the only two-stroke whose full
// throttle curve still pulls at bin 27.
TEST(BikeModels, GearingAndEngineFigures) {
    struct Case {
        const char* name;
        float primary, front, rear;
        // All six slots are compared, used or not. Five of the rows hold -1 in the last one, which
        // cannot be a real ratio, so code that steps through the gears must not take the array's
        // length for the number of gears.
        float gears[6];
        float down, up, limit;
        int two_stroke;
    } cases[] = {
        {"crf250(2008)", 3.16667f, 13, 51, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, 8000, 12500, 13250, 0},
        {"kx250f(2007)", 3.35f, 13, 48, {2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f, -1}, 8000, 12500, 13250, 0},
        {"rmz250(2009)", 3.21053f, 13, 48, {2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f, -1}, 8000, 12500, 13250,
         0},
        {"yz250f_se(2006)", 3.35294f, 13, 48, {2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f, -1}, 8000, 12500, 13250,
         0},
        {"cr125", 3.15f, 13, 52, {2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f, -1}, 9400, 12000, 12750, 1},
        {"kx125", 3.2f, 13, 51, {2.38462f, 1.85714f, 1.52941f, 1.29412f, 1.125f, 1}, 9400, 12000, 12750, 1},
        {"rm125", 3.36842f, 12, 50, {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f}, 9400, 12000, 13750, 1},
        {"yz125", 3.36842f, 13, 48, {2.38462f, 1.93333f, 1.58824f, 1.35294f, 1.2f, 1.09524f}, 9400, 12000, 12750, 1},
        {"125sx", 3.04348f, 13, 50, {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f}, 9400, 12000, 12750, 1},
    };
    for (const Case& c : cases) {
        const BikeModelInfo* m = bikemodel_lookup(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->primary_ratio, c.primary) << c.name;
        EXPECT_EQ(m->front_sprocket_teeth, c.front) << c.name;
        EXPECT_EQ(m->rear_sprocket_teeth, c.rear) << c.name;
        for (int g = 0; g < 6; g++) EXPECT_FLOAT_EQ(m->gear_ratios[g], c.gears[g]) << c.name << " gear " << g;
        EXPECT_EQ(m->shift_down_rpm, c.down);
        EXPECT_EQ(m->shift_up_rpm, c.up);
        EXPECT_EQ(m->rev_limit_rpm, c.limit);
        EXPECT_EQ(m->two_stroke, c.two_stroke);
        // The masses depend only on the kind of engine, so they are derived from two_stroke and
        // not listed for each row.
        EXPECT_FLOAT_EQ(m->frame_mass, c.two_stroke ? 3.65375f : 4.24f);
        EXPECT_FLOAT_EQ(m->swingarm_box_mass, c.two_stroke ? 0.541875f : 0.504375f);
    }
}

// The prefix is the model name without its year, so the models of different years share their
// files. yz250f_se(2006) is the exception that needs its own row: it uses the yz250f meshes but
// has a texture of its own.
TEST(BikeModels, AssetNamesFollowTheModelPrefix) {
    struct Case {
        const char* name;
        const char* frame;
        const char* plates;
        const char* texture;
    } cases[] = {
        {"crf250(2009)", "@crf250_frame.vk", "@crf250_side_plates.vk", "@crf250.png"},
        {"kx250f(2007)", "@kx250f_frame.vk", "@kx250f_side_plates.vk", "@kx250f.png"},
        {"125sx", "@125sx_frame.vk", "@125sx_side_plates.vk", "@125sx.png"},
        {"yz250f_se(2006)", "@yz250f_frame.vk", "@yz250f_side_plates.vk", "@yz250f_se.png"},
    };
    for (const Case& c : cases) {
        const BikeModelInfo* m = bikemodel_lookup(c.name);
        EXPECT_STREQ(m->frame_model, c.frame);
        EXPECT_STREQ(m->side_plates_model, c.plates);
        EXPECT_STREQ(m->bike_texture, c.texture);
    }
    // One model is enough to show where the prefix applies. The fork, swingarm and front plate
    // meshes carry it, while the collision shapes, wheels and rider have names without it.
    const BikeModelInfo* m = bikemodel_lookup("rmz250(2008)");
    EXPECT_STREQ(m->fork_upper_model, "@rmz250_fork_upper.vk");
    EXPECT_STREQ(m->fork_lower_model, "@rmz250_fork_lower.vk");
    EXPECT_STREQ(m->swingarm_model, "@rmz250_swingarm.vk");
    EXPECT_STREQ(m->front_plate_model, "@rmz250_front_plate.vk");
    EXPECT_STREQ(m->frame_shape, "@generic_frame.shp");
    EXPECT_STREQ(m->fork_upper_shape, "@generic_fork_upper.shp");
    EXPECT_STREQ(m->fork_lower_shape, "@generic_fork_lower.shp");
    EXPECT_STREQ(m->swingarm_shape, "@generic_swingarm.shp");
    EXPECT_STREQ(m->rider_shape, "@generic_rider.shp");
    EXPECT_STREQ(m->front_wheel_shape, "@front_wheel.shp");
    EXPECT_STREQ(m->rear_wheel_shape, "@rear_wheel.shp");
    EXPECT_STREQ(m->front_wheel_model, "@front_wheel.vk");
    EXPECT_STREQ(m->wheels_texture, "@wheels.png");
    EXPECT_STREQ(m->head_model, "@rider_head.vk");
    EXPECT_STREQ(m->rider_body_fp_model, "@rider_body_fp.vk");
    EXPECT_STREQ(m->rider_texture, "@rider_body.png");
    EXPECT_STREQ(m->rider_plate_model, "@rider_plate.vk");
    EXPECT_FLOAT_EQ(m->skin_points[4][1], -2.208f);
}

// Plain lookup compares the whole name including case and gives null for anything else, a null
// name included. The fallback always ends with a model: the unknown "sx125x" gets a 125, while
// "yz450f" and the empty name get a 250 four-stroke. "CRF250(2009)" shows that it does not retry
// without regard to case, since it gets the kx250f and not the crf250.
TEST(BikeModels, LookupIsExactAndFallbackPrefersTheClass) {
    EXPECT_EQ(bikemodel_lookup("CRF250(2009)"), nullptr);
    EXPECT_EQ(bikemodel_lookup("crf250"), nullptr);
    EXPECT_EQ(bikemodel_lookup(nullptr), nullptr);
    struct Case {
        const char* wanted;
        const char* taken;
    } cases[] = {
        {"crf250(2009)", "crf250(2009)"}, {"CRF250(2009)", "kx250f(2009)"}, {"sx125x", "cr125"},
        {"yz450f", "kx250f(2009)"},       {"", "kx250f(2009)"},              {"125sx", "125sx"},
    };
    for (const Case& c : cases) {
        // Taken before the call, because an exact match must leave the message ring untouched, and
        // the index is how that shows.
        int before = msg_ring.write_index;
        const BikeModelInfo* m = bikemodel_lookup_or_fallback(c.wanted);
        EXPECT_STREQ(m->name, c.taken) << c.wanted;
        if (strcmp(c.wanted, c.taken) == 0) {
            EXPECT_EQ(msg_ring.write_index, before);
        } else {
            std::string expected = std::string("bike info for '") + c.wanted + "' not found using '" + c.taken +
                                   "' instead";
            // The newest line in the ring. For "yz450f" it reads: bike info for 'yz450f' not found
            // using 'kx250f(2009)' instead.
            EXPECT_EQ(msg_line_back(1), expected);
        }
    }
}

}  // namespace
