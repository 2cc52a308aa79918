/*
 * Checks the setters and getters of a bike's controls, setup and options on a bare Bike record,
 * without running the simulation. Each test looks up a model, lets bike_init_setup_defaults fill
 * the record from it, calls setters and reads the fields back. Since each test builds its own
 * record, none depends on another, but within a test the calls build on each other and their order
 * matters. Many expected numbers come from the model's own entry, so a change to that data changes
 * them too.
 */
#include "sim/bike_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sim/bike_build.h"

namespace {

// A Bike record on its own, no bodies: enough for the setters.
struct PlainBike {
    // Value-initialized, so fields that the defaults do not touch start at zero. Anything that
    // reaches for bodies or joints cannot be tested on this record.
    Bike bike{};
    explicit PlainBike(const char* model = "crf250(2009)") {
        // The model has to be in place before the defaults, which derive gearing and spring rates
        // from it. The lookup's result is dereferenced at once, so the name must be one it knows.
        bike.model = *bikemodel_lookup(model);
        bike_init_setup_defaults(&bike);
    }
};

TEST(BikeSettings, DefaultsOfANewBike) {
    PlainBike p;
    const Bike& b = p.bike;
    // Rear teeth over front teeth, about 3.92.
    EXPECT_FLOAT_EQ(b.final_drive, 51.0f / 13.0f);
    // A new bike starts midway between its softest and stiffest fork spring, here 604.772. The
    // shock preload is likewise half of its largest value.
    EXPECT_FLOAT_EQ(b.fork_spring_rate, (510.696f + 698.848f) / 2);
    EXPECT_FLOAT_EQ(b.fork_air_length, 0.4166667f);
    EXPECT_FLOAT_EQ(b.shock_preload, 0.0275f / 2);
    EXPECT_EQ(b.fork_compression_damping, 60);
    EXPECT_EQ(b.shock_rebound_damping, 600);
    EXPECT_EQ(b.max_dab_speed, 30);
    // 0x0d is 0x01, 0x04 and 0x08 together; the option bits test below starts from this value.
    EXPECT_EQ(b.options, 0x0d);
    EXPECT_FLOAT_EQ(b.roll_limit_angle, float(M_PI / 4));
    EXPECT_EQ(b.auto_clutch_rpms, 5000);
}

// Table driven: each row pairs a setter with the field it writes and that field's range. A new
// setter of one float needs only a new row.
TEST(BikeSettings, SettersClampToTheirRanges) {
    struct Case {
        std::function<void(Bike*, float)> set;
        float Bike::*field;
        float lo, hi;
    } cases[] = {
        {bike_set_throttle, &Bike::throttle, 0, 1},
        {bike_set_clutch, &Bike::clutch, 0, 1},
        {bike_set_front_brake, &Bike::front_brake, 0, 1},
        {bike_set_rear_brake, &Bike::rear_brake, 0, 1},
        {bike_set_steer, &Bike::steer, -1, 1},
        {bike_set_sit, &Bike::sit, 0, 1},
        {bike_set_backup, &Bike::back_up, 0, 1},
        {bike_set_lean, &Bike::lean, -1, 1},
        {bike_set_leveling, &Bike::leveling, 0, 200},
        {bike_set_roll_damping, &Bike::roll_damping, 0, 200},
        {bike_set_roll_limit_angle, &Bike::roll_limit_angle, 0, float(M_PI)},
        {bike_set_roll_limit_factor, &Bike::roll_limit_factor, 0, 64},
        {bike_set_steering_damping, &Bike::steering_damping, 0, 100},
        {bike_set_steering_strength, &Bike::steering_strength, 0, 200},
        {bike_set_max_steering_force, &Bike::max_steering_force, 0, 1000},
        {bike_set_direct_steering, &Bike::direct_steering, 0, 1},
        {bike_set_slow_damping_speed, &Bike::slow_damping_speed, 0, 100},
        {bike_set_slow_damping_factor, &Bike::slow_damping_factor, 1, 10},
        {bike_set_land_damping_falloff, &Bike::landing_damping_falloff, 0, 1},
        {bike_set_land_damping_factor, &Bike::landing_damping_factor, 1, 3},
        {bike_set_auto_clutch_rpms, &Bike::auto_clutch_rpms, 0, 5000},
        {bike_set_front_brake_torque, &Bike::front_brake_torque, 0, 500},
        {bike_set_rear_brake_torque, &Bike::rear_brake_torque, 0, 500},
        {bike_set_max_dab_speed, &Bike::max_dab_speed, 16, 30},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        // A new record for each row keeps one setter's result out of the next row's check. Its
        // crash timer is 0, which matters because some of these setters refuse input during a
        // crash.
        PlainBike p;
        float mid = (c.lo + c.hi) / 2;
        c.set(&p.bike, mid);
        EXPECT_FLOAT_EQ(p.bike.*c.field, mid) << i;
        // For the range 1 to 10 the row sets 5.5, which is kept, then 1010, which gives 10, and
        // then -999, which gives 1.
        c.set(&p.bike, c.hi + 1000);
        EXPECT_FLOAT_EQ(p.bike.*c.field, c.hi) << i;
        c.set(&p.bike, c.lo - 1000);
        EXPECT_FLOAT_EQ(p.bike.*c.field, c.lo) << i;
        // NaN must end at the lower limit. Comparisons with NaN are false, so a clamp that only
        // asks whether the value is below lo or above hi would let it through to the physics.
        c.set(&p.bike, NAN);
        EXPECT_FLOAT_EQ(p.bike.*c.field, c.lo) << i;
    }
    PlainBike p;
    bike_set_max_dab_speed(&p.bike, 10);
    EXPECT_EQ(p.bike.max_dab_speed, 16);
    bike_set_max_dab_speed(&p.bike, 40);
    EXPECT_EQ(p.bike.max_dab_speed, 30);
    // These two setters take a vertical and a forward value in one call, so they do not fit the
    // table. Both values are held to 0 to 1.
    bike_set_rider_springs(&p.bike, 2, -1);
    EXPECT_EQ(p.bike.rider_vertical_spring, 1);
    EXPECT_EQ(p.bike.rider_forward_spring, 0);
    bike_set_rider_damping(&p.bike, 0.25f, 7);
    EXPECT_EQ(p.bike.rider_vertical_damping, 0.25f);
    EXPECT_EQ(p.bike.rider_forward_damping, 1);
}

TEST(BikeSettings, CrashedRiderInputs) {
    PlainBike p;
    Bike* b = &p.bike;
    // Any running crash timer marks the rider as off the bike. Throttle, sit, back up and lean
    // then stay at 0, while brakes, clutch and steering still get through.
    b->crash_timer = 100;
    bike_set_throttle(b, 1);
    bike_set_sit(b, 1);
    bike_set_backup(b, 1);
    bike_set_lean(b, -1);
    bike_set_front_brake(b, 0.5f);
    bike_set_rear_brake(b, 0.25f);
    bike_set_clutch(b, 0.75f);
    bike_set_steer(b, -0.5f);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->sit, 0);
    EXPECT_EQ(b->back_up, 0);
    EXPECT_EQ(b->lean, 0);
    EXPECT_EQ(b->front_brake, 0.5f);
    EXPECT_EQ(b->rear_brake, 0.25f);
    EXPECT_EQ(b->clutch, 0.75f);
    EXPECT_EQ(b->steer, -0.5f);
    b->gear = 2;
    // A shift is refused during a crash as well, so the gear set directly above stays.
    bike_shift_request(b, 1);
    EXPECT_EQ(b->gear, 2);
}

TEST(BikeSettings, ShiftingIsEdgeTriggered) {
    PlainBike p("kx125");  // six gears
    Bike* b = &p.bike;
    // A held lever counts once: ten equal requests shift a single gear, and a request of 0 is
    // needed before the same direction works again.
    for (int i = 0; i < 10; i++) bike_shift_request(b, 1);
    EXPECT_EQ(b->gear, 1);
    bike_shift_request(b, 0);
    bike_shift_request(b, 1);
    EXPECT_EQ(b->gear, 2);
    // Eight more taps from gear 2 would reach 10, but six gears number 0 to 5, so the gear stops
    // at 5.
    for (int i = 0; i < 8; i++) {
        bike_shift_request(b, 0);
        bike_shift_request(b, 1);
    }
    EXPECT_EQ(b->gear, 5);
    // Going straight from up to down shifts without a 0 in between; only a repeat of the same
    // direction is held back.
    bike_shift_request(b, -1);
    EXPECT_EQ(b->gear, 4);
    bike_shift_request(b, 2);  // outside -1..1: ignored, does not re-arm
    bike_shift_request(b, -1);
    EXPECT_EQ(b->gear, 4);
    for (int i = 0; i < 10; i++) {
        bike_shift_request(b, 0);
        bike_shift_request(b, -1);
    }
    EXPECT_EQ(b->gear, 0);

    // The top gear depends on the model: with five gears, 4 is the highest and a request to shift
    // up changes nothing.
    PlainBike five("crf250(2009)");
    five.bike.gear = 4;
    bike_shift_request(&five.bike, 1);
    EXPECT_EQ(five.bike.gear, 4);
}

TEST(BikeSettings, OptionBitsKeepTheOthers) {
    PlainBike p;
    Bike* b = &p.bike;
    // The setting takes the two bits 0x06, shifted up by one: 3 gives 0x06 and turns 0x0d into
    // 0x0f, 0 leaves 0x09, and 6 keeps only its low bits, 2, which gives 0x04.
    bike_set_stop_wheelies(b, 3);
    EXPECT_EQ(b->options, 0x0f);
    bike_set_stop_wheelies(b, 0);
    EXPECT_EQ(b->options, 0x09);
    bike_set_stop_wheelies(b, 6);  // low bits only: 2 = Front Only
    EXPECT_EQ(b->options, 0x0d);
    // Clears 0x08. The four calls after it leave 0x10 to 0x80 set, while 0x01 and the wheelie
    // setting 0x04 must come through untouched.
    bike_set_front_antilock(b, 0);
    bike_set_rear_antilock(b, 1);
    bike_set_auto_shift(b, 3);
    bike_set_auto_dab(b, 1);
    bike_set_arcade(b, 1);
    EXPECT_EQ(b->options, 0x01 | 0x04 | 0x10 | 0x20 | 0x40 | 0x80);
    // Only the lowest bit of the argument counts, so 2 switches arcade off.
    bike_set_arcade(b, 2);
    EXPECT_EQ(b->options & BIKE_FLAG_ARCADE, 0);
}

TEST(BikeSettings, SuspensionGearingAndAccessors) {
    PlainBike p;
    Bike* b = &p.bike;
    const BikeModelInfo* m = &b->model;
    // The 3 ends at 120, twice the default damping of 60. A spring setting of 1 picks the stiffest
    // rate, and 0.5 for the air length lands midway between 0.4166667 and 0.25; a higher setting
    // means a shorter air length.
    bike_set_fork_setup(b, 3, 0.5f, 1, 0, 0.5f);
    EXPECT_FLOAT_EQ(b->fork_compression_damping, 120);
    EXPECT_FLOAT_EQ(b->fork_rebound_damping, 15);
    EXPECT_FLOAT_EQ(b->fork_spring_rate, 698.848f);
    EXPECT_FLOAT_EQ(b->fork_preload, 0);
    EXPECT_FLOAT_EQ(b->fork_air_length, (0.4166667f + 0.25f) / 2);
    // Settings outside the range end at its limits: -1 gives no damping, -5 the softest spring and
    // 9 the full preload.
    bike_set_shock_setup(b, -1, 2, -5, 9);
    EXPECT_EQ(b->shock_compression_damping, 0);
    EXPECT_FLOAT_EQ(b->shock_rebound_damping, 1200);
    EXPECT_FLOAT_EQ(b->shock_spring_rate, 2217.5f);
    EXPECT_FLOAT_EQ(b->shock_preload, 0.0275f);
    // Offsets in teeth, front then rear: 13 + 1 = 14 and 51 - 3 = 48.
    bike_set_sprockets(b, 1, -3);
    EXPECT_FLOAT_EQ(b->final_drive, 48.0f / 14.0f);
    // The front would come to -7 teeth and is held at 3, which also keeps the division valid. The
    // rear is 51 again, not 48, because offsets count from the model's teeth and not from the last
    // call.
    bike_set_sprockets(b, -20, 0);
    EXPECT_FLOAT_EQ(b->final_drive, 51.0f / 3.0f);
    // These accessors take the same settings but return display units. Lengths are turned from
    // feet into millimetres by 304.8, so the full fork preload of 0.0833333 becomes 25.4; the
    // fork's spring factor is half the shock's.
    EXPECT_FLOAT_EQ(bikemodel_fork_spring_rate(m, 0), 510.696f * 0.0007440819724087572f);
    EXPECT_FLOAT_EQ(bikemodel_fork_preload_mm(m, 2), 0.0833333f * 304.8f);
    EXPECT_FLOAT_EQ(bikemodel_fork_air_mm(m, 1), 0.25f * 304.8f);
    EXPECT_FLOAT_EQ(bikemodel_shock_spring_rate(m, 1), 4031.81f * 0.0014881639448175144f);
    EXPECT_FLOAT_EQ(bikemodel_shock_preload_mm(m, -1), 0);
    EXPECT_EQ(bikemodel_front_teeth(m), 13);
    EXPECT_EQ(bikemodel_rear_teeth(m), 51);
}

TEST(BikeSettings, PersonalityByName) {
    PlainBike p;
    bike_set_autopilot_personality(&p.bike, "palen");
    EXPECT_EQ(p.bike.robot_personality, 3);
    bike_set_autopilot_personality(&p.bike, "tester");
    EXPECT_EQ(p.bike.robot_personality, 4);
    // Brings the same bike from 4 back to 1, so the name replaces the earlier choice.
    bike_set_autopilot_personality(&p.bike, "empty");
    EXPECT_EQ(p.bike.robot_personality, 1);
    bike_set_autopilot_personality(&p.bike, "Velmor");
    EXPECT_EQ(p.bike.robot_personality, 1);
}

TEST(BikeSettings, Getters) {
    PlainBike p("cr125");
    Bike* b = &p.bike;
    EXPECT_STREQ(bike_get_model_name(b), "cr125");
    // The same rpm at which the ride test for this model expects the free-revving engine to run
    // out of torque.
    EXPECT_EQ(bike_get_rev_limit(b), 12750);
    EXPECT_EQ(bike_is_two_stroke(b), 1);
    EXPECT_EQ(bike_had_mishap(b), 0);
    b->mishap = 2;
    // Any nonzero mishap is reported as 1, and once the bike has finished it is no longer
    // reported, though the field still holds 2.
    EXPECT_EQ(bike_had_mishap(b), 1);
    b->finished = 1;
    EXPECT_EQ(bike_had_mishap(b), 0);
    EXPECT_EQ(bike_get_bike_texture_name(b), nullptr);  // no texture cache
}

}  // namespace
