// What the other subsystems set on a Bike and read from it: the nine control
// inputs, the handling and setup values (each clamped to its range), the
// option bits, the robot personality, and the getters and model accessors
// the menus, HUD, sound and demo writer show.
#pragma once
#include "sim/bike.h"

// Control inputs. Throttle, sit, back up and lean store 0 while crashed.
void bike_set_throttle(Bike* bike, float value);
void bike_set_clutch(Bike* bike, float value);
void bike_set_front_brake(Bike* bike, float value);
void bike_set_rear_brake(Bike* bike, float value);
void bike_set_steer(Bike* bike, float value);
void bike_set_sit(Bike* bike, float value);
void bike_set_backup(Bike* bike, float value);
void bike_set_lean(Bike* bike, float value);
// Edge-triggered: -1, 0 or +1; acts only when the request changes.
void bike_shift_request(Bike* bike, int request);
// The gear itself, or the next lower one the model has (first gear at least).
int bike_step_down_missing_gears(const Bike* bike, int gear);

void bike_set_leveling(Bike* bike, float value);
void bike_set_roll_damping(Bike* bike, float value);
void bike_set_roll_limit_angle(Bike* bike, float radians);
void bike_set_roll_limit_factor(Bike* bike, float value);
void bike_set_steering_damping(Bike* bike, float value);
void bike_set_steering_strength(Bike* bike, float value);
void bike_set_max_steering_force(Bike* bike, float value);
void bike_set_direct_steering(Bike* bike, float value);
void bike_set_slow_damping_speed(Bike* bike, float value);
void bike_set_slow_damping_factor(Bike* bike, float value);
void bike_set_land_damping_falloff(Bike* bike, float value);
void bike_set_land_damping_factor(Bike* bike, float value);
void bike_set_auto_clutch_rpms(Bike* bike, float value);
void bike_set_front_brake_torque(Bike* bike, float value);
void bike_set_rear_brake_torque(Bike* bike, float value);
void bike_set_max_dab_speed(Bike* bike, float feet_per_second);
void bike_set_rider_springs(Bike* bike, float vertical, float forward);
void bike_set_rider_damping(Bike* bike, float vertical, float forward);

// Option bits: No = 0, Front Only = 2, Yes = 3 for the wheelie stop; 0/1 else.
void bike_set_stop_wheelies(Bike* bike, int value);
void bike_set_front_antilock(Bike* bike, int on);
void bike_set_rear_antilock(Bike* bike, int on);
void bike_set_auto_shift(Bike* bike, int on);
void bike_set_auto_dab(Bike* bike, int on);
void bike_set_arcade(Bike* bike, int on);

void bike_set_sprockets(Bike* bike, int countershaft_adjust, int rear_adjust);
// Damping factors 0..2 of the model's base values; spring, preload and air
// 0..1 across the model's ranges.
void bike_set_fork_setup(Bike* bike, float compression, float rebound, float spring, float preload, float air);
void bike_set_shock_setup(Bike* bike, float compression, float rebound, float spring, float preload);
// The share of the rider's mass carried by his torso. Kept within 0.01..1 so
// that neither body ever gets a mass of zero or less.
void bike_set_rider_mass_distribution(Bike* bike, float share);

// The robot personality names in the race's table order; entry 0 is "empty".
extern const char* const bike_personality_names[5];
void bike_set_autopilot_personality(Bike* bike, const char* name);

int bike_had_mishap(const Bike* bike);
float bike_get_clutch(const Bike* bike);
dBodyID bike_get_rider_body(const Bike* bike);
dBodyID bike_get_frame_body(const Bike* bike);
int bike_get_gear(const Bike* bike);
const char* bike_get_model_name(const Bike* bike);
const char* bike_get_plate_text(const Bike* bike);
float bike_get_rev_limit(const Bike* bike);
int bike_is_two_stroke(const Bike* bike);
float bike_get_throttle(const Bike* bike);
// The file names the textures in use were loaded under (null without one).
const char* bike_get_rider_texture_name(const Bike* bike);
const char* bike_get_head_texture_name(const Bike* bike);
const char* bike_get_bike_texture_name(const Bike* bike);
const char* bike_get_wheel_texture_name(const Bike* bike);

// Workshop units of the suspension screen, t clamped to 0..1.
float bikemodel_fork_spring_rate(const BikeModelInfo* model, float t);  // kg/mm per leg
float bikemodel_fork_preload_mm(const BikeModelInfo* model, float t);
float bikemodel_fork_air_mm(const BikeModelInfo* model, float t);
float bikemodel_shock_spring_rate(const BikeModelInfo* model, float t);  // kg/mm
float bikemodel_shock_preload_mm(const BikeModelInfo* model, float t);
float bikemodel_front_teeth(const BikeModelInfo* model);
float bikemodel_rear_teeth(const BikeModelInfo* model);
