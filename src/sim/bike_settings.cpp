/*
 * Clamps values from callers and stores them in a Bike, and reads fields back through plain
 * getters. Some control inputs are forced to 0 while crash_timer is above 0. The sprocket, fork
 * and shock setters combine the caller's tuning with bike->model, which they leave unchanged, so a
 * second call replaces the earlier setup instead of adding to it. The bikemodel functions
 * interpolate the same ranges the same way, so a displayed figure matches the applied value.
 */
#include "sim/bike_settings.h"

#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "sim/bike_build.h"
#include "sim/sim_hooks.h"
#include "sim/vec.h"

// The crash test happens at the moment of the call, so a value stored before the crash stays until
// its setter runs again. Clutch, brakes and steering bypass this and are accepted during a crash.
static float unless_crashed(const Bike* bike, float value) { return bike->crash_timer > 0 ? 0.0f : value; }

void bike_set_throttle(Bike* bike, float v) { bike->throttle = unless_crashed(bike, clampv(v, 0.0f, 1.0f)); }
void bike_set_clutch(Bike* bike, float v) { bike->clutch = clampv(v, 0.0f, 1.0f); }
void bike_set_front_brake(Bike* bike, float v) { bike->front_brake = clampv(v, 0.0f, 1.0f); }
void bike_set_rear_brake(Bike* bike, float v) { bike->rear_brake = clampv(v, 0.0f, 1.0f); }
void bike_set_steer(Bike* bike, float v) { bike->steer = clampv(v, -1.0f, 1.0f); }
void bike_set_sit(Bike* bike, float v) { bike->sit = unless_crashed(bike, clampv(v, 0.0f, 1.0f)); }
void bike_set_backup(Bike* bike, float v) { bike->back_up = unless_crashed(bike, clampv(v, 0.0f, 1.0f)); }
void bike_set_lean(Bike* bike, float v) { bike->lean = unless_crashed(bike, clampv(v, -1.0f, 1.0f)); }

// A ratio that is not above 0 marks a gear the model lacks. With ratios 4 and 5 at 0, asking for 5
// gives 3. The search ends at gear 0 without testing its ratio.
int bike_step_down_missing_gears(const Bike* bike, int gear) {
    while (gear > 0 && !(bike->model.gear_ratios[gear] > 0)) gear--;
    return gear;
}

void bike_shift_request(Bike* bike, int n) {
    // A held request shifts once: starting from 0, the sequence 1, 1, 0, 1 shifts up twice.
    // Requests made while crashed are dropped before being recorded, so they do not count as the
    // last one.
    if (bike->crash_timer > 0 || n == bike->last_shift_request || n < -1 || n > 1) return;
    bike->last_shift_request = n;
    int gear = bike->gear + n;
    // Stepping down also applies to upshifts, so a gap cannot be jumped: from gear 2 with gear 3
    // missing, +1 lands back on 2.
    bike->gear = bike_step_down_missing_gears(bike, gear < 0 ? 0 : gear > 5 ? 5 : gear);
}

void bike_set_leveling(Bike* bike, float v) { bike->leveling = clampv(v, 0.0f, 200.0f); }
void bike_set_roll_damping(Bike* bike, float v) { bike->roll_damping = clampv(v, 0.0f, 200.0f); }
void bike_set_roll_limit_angle(Bike* bike, float v) { bike->roll_limit_angle = clampv(v, 0.0f, float(M_PI)); }
void bike_set_roll_limit_factor(Bike* bike, float v) { bike->roll_limit_factor = clampv(v, 0.0f, 64.0f); }
void bike_set_steering_damping(Bike* bike, float v) { bike->steering_damping = clampv(v, 0.0f, 100.0f); }
void bike_set_steering_strength(Bike* bike, float v) { bike->steering_strength = clampv(v, 0.0f, 200.0f); }
void bike_set_max_steering_force(Bike* bike, float v) { bike->max_steering_force = clampv(v, 0.0f, 1000.0f); }
void bike_set_direct_steering(Bike* bike, float v) { bike->direct_steering = clampv(v, 0.0f, 1.0f); }
void bike_set_slow_damping_speed(Bike* bike, float v) { bike->slow_damping_speed = clampv(v, 0.0f, 100.0f); }
void bike_set_slow_damping_factor(Bike* bike, float v) { bike->slow_damping_factor = clampv(v, 1.0f, 10.0f); }
void bike_set_land_damping_falloff(Bike* bike, float v) { bike->landing_damping_falloff = clampv(v, 0.0f, 1.0f); }
void bike_set_land_damping_factor(Bike* bike, float v) { bike->landing_damping_factor = clampv(v, 1.0f, 3.0f); }
void bike_set_auto_clutch_rpms(Bike* bike, float v) { bike->auto_clutch_rpms = clampv(v, 0.0f, 5000.0f); }
void bike_set_front_brake_torque(Bike* bike, float v) { bike->front_brake_torque = clampv(v, 0.0f, 500.0f); }
void bike_set_rear_brake_torque(Bike* bike, float v) { bike->rear_brake_torque = clampv(v, 0.0f, 500.0f); }

void bike_set_max_dab_speed(Bike* bike, float v) {
    // Keeps the limit at least 1 above the base speed, so the difference between the two stays
    // positive.
    bike->max_dab_speed = clampv(v, BIKE_DAB_BASE_SPEED + 1, BIKE_DAB_BASE_SPEED + 15);
}

void bike_set_rider_springs(Bike* bike, float vertical, float forward) {
    bike->rider_vertical_spring = clampv(vertical, 0.0f, 1.0f);
    bike->rider_forward_spring = clampv(forward, 0.0f, 1.0f);
}

void bike_set_rider_damping(Bike* bike, float vertical, float forward) {
    bike->rider_vertical_damping = clampv(vertical, 0.0f, 1.0f);
    bike->rider_forward_damping = clampv(forward, 0.0f, 1.0f);
}

// Replaces the bits under mask and keeps the other options; bits outside mask are discarded, so a
// setter cannot disturb its neighbours.
static void set_option_bits(Bike* bike, int mask, int bits) {
    bike->options = uint8_t((bike->options & ~mask) | (bits & mask));
}

// The two-bit value sits in bits 1 and 2: 2 is stored as 4, and 3 as 6.
void bike_set_stop_wheelies(Bike* bike, int v) { set_option_bits(bike, BIKE_FLAG_STOP_WHEELIES, (v & 3) << 1); }
// In this and the following switches only the lowest bit counts, so pass 0 or 1; a 2 would read as
// off.
void bike_set_front_antilock(Bike* bike, int on) { set_option_bits(bike, BIKE_FLAG_FRONT_ANTILOCK, (on & 1) << 3); }
void bike_set_rear_antilock(Bike* bike, int on) { set_option_bits(bike, BIKE_FLAG_REAR_ANTILOCK, (on & 1) << 4); }
void bike_set_auto_shift(Bike* bike, int on) { set_option_bits(bike, BIKE_FLAG_AUTO_SHIFT, (on & 1) << 5); }
void bike_set_auto_dab(Bike* bike, int on) { set_option_bits(bike, BIKE_FLAG_AUTO_DAB, (on & 1) << 6); }
void bike_set_arcade(Bike* bike, int on) { set_option_bits(bike, BIKE_FLAG_ARCADE, (on & 1) << 7); }

void bike_set_sprockets(Bike* bike, int countershaft_adjust, int rear_adjust) {
    // Adjustments are added to the model's tooth counts. The minimum of 3 teeth also keeps the
    // divisor above zero. A 48-tooth rear with +2 and a 13-tooth front give 50 / 13, about 3.85.
    float rear = std::fmax(3.0f, bike->model.rear_sprocket_teeth + float(rear_adjust));
    float front = std::fmax(3.0f, bike->model.front_sprocket_teeth + float(countershaft_adjust));
    bike->final_drive = rear / front;
}

// Linear interpolation from range[0] at 0 to range[1] at 1: a range of 10 to 20 at 0.25 gives
// 12.5.
static float across(const float range[2], float t) { return range[0] + clampv(t, 0.0f, 1.0f) * (range[1] - range[0]); }

void bike_set_fork_setup(Bike* bike, float compression, float rebound, float spring, float preload, float air) {
    const BikeModelInfo* m = &bike->model;
    // A damping factor of 1 gives the model's own value and 2 doubles it, while spring, preload
    // and air are positions within a range.
    bike->fork_compression_damping = clampv(compression, 0.0f, 2.0f) * m->fork_compression_damping;
    bike->fork_rebound_damping = clampv(rebound, 0.0f, 2.0f) * m->fork_rebound_damping;
    bike->fork_spring_rate = across(m->fork_spring_rate, spring);
    bike->fork_preload = across(m->fork_preload, preload);
    bike->fork_air_length = across(m->fork_air_length, air);
}

void bike_set_shock_setup(Bike* bike, float compression, float rebound, float spring, float preload) {
    const BikeModelInfo* m = &bike->model;
    bike->shock_compression_damping = clampv(compression, 0.0f, 2.0f) * m->shock_compression_damping;
    bike->shock_rebound_damping = clampv(rebound, 0.0f, 2.0f) * m->shock_rebound_damping;
    bike->shock_spring_rate = across(m->shock_spring_rate, spring);
    bike->shock_preload = across(m->shock_preload, preload);
}

void bike_set_rider_mass_distribution(Bike* bike, float share) {
    bike_split_rider_mass(bike, clampv(share, 0.01f, 1.0f));
}

const char* const bike_personality_names[5] = {"empty", "dusko", "velmor", "palen", "tester"};

void bike_set_autopilot_personality(Bike* bike, const char* name) {
    // Starts at 1, so "empty" cannot be chosen by name. The index is what gets stored, so
    // reordering the table changes what a stored number means.
    for (int i = 1; i < 5; i++)
        if (name && strcmp(name, bike_personality_names[i]) == 0) {
            bike->robot_personality = i;
            return;
        }
    // An unknown or null name is logged and falls back to entry 1.
    kobl_log("auto pilot personality '%s' not found\n", name ? name : "");
    bike->robot_personality = 1;
}

// A mishap stops being reported once the bike has finished.
int bike_had_mishap(const Bike* bike) { return bike->mishap != 0 && !bike->finished; }
float bike_get_clutch(const Bike* bike) { return bike->clutch; }
dBodyID bike_get_rider_body(const Bike* bike) { return bike->bodies[BIKE_BODY_RIDER]; }
dBodyID bike_get_frame_body(const Bike* bike) { return bike->bodies[BIKE_BODY_FRAME]; }
int bike_get_gear(const Bike* bike) { return bike->gear; }
const char* bike_get_model_name(const Bike* bike) { return bike->model.name; }
const char* bike_get_plate_text(const Bike* bike) { return bike->plate_text; }
float bike_get_rev_limit(const Bike* bike) { return bike->model.rev_limit_rpm; }
int bike_is_two_stroke(const Bike* bike) { return bike->model.two_stroke; }
float bike_get_throttle(const Bike* bike) { return bike->throttle; }
const char* bike_get_rider_texture_name(const Bike* bike) { return sim_tex_name_of(bike->rider_texture); }
const char* bike_get_head_texture_name(const Bike* bike) { return sim_tex_name_of(bike->head_texture); }
const char* bike_get_bike_texture_name(const Bike* bike) { return sim_tex_name_of(bike->bike_texture); }
const char* bike_get_wheel_texture_name(const Bike* bike) { return sim_tex_name_of(bike->wheels_texture); }

float bikemodel_fork_spring_rate(const BikeModelInfo* m, float t) {
    // This factor is half the one used for the shock, because the result is per fork leg.
    return across(m->fork_spring_rate, t) * 0.0007440819724087572f;
}
// A foot is 304.8 mm, so a stored preload of 0.05 shows as 15.24.
float bikemodel_fork_preload_mm(const BikeModelInfo* m, float t) { return across(m->fork_preload, t) * 304.8f; }
float bikemodel_fork_air_mm(const BikeModelInfo* m, float t) { return across(m->fork_air_length, t) * 304.8f; }
float bikemodel_shock_spring_rate(const BikeModelInfo* m, float t) {
    return across(m->shock_spring_rate, t) * 0.0014881639448175144f;
}
float bikemodel_shock_preload_mm(const BikeModelInfo* m, float t) { return across(m->shock_preload, t) * 304.8f; }
float bikemodel_front_teeth(const BikeModelInfo* m) { return m->front_sprocket_teeth; }
float bikemodel_rear_teeth(const BikeModelInfo* m) { return m->rear_sprocket_teeth; }
