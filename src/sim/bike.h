// The Bike record (one per rider: seven rigid bodies and six joints of bike and
// rider, inputs, gearbox and engine, setup, assists, crash state, loose feet,
// race and robot state, drawing assets) and the built-in table of 18 bike
// models it is built from. Model space: wheels and pivots in the plane x = 0,
// the front wheel at small z, so a bike at rest faces -z and +x is the rider's
// right; y is up. Feet, slugs, seconds, radians, foot-pounds; engine speed in
// rad/s inside the simulation and rpm in the table.
#pragma once
#include <ode/ode.h>

#include <cstdint>

#include "files/growarray.h"
#include "sim/physics.h"

struct CollisionShape;
struct Mesh;

enum {
    BIKE_BODY_FRAME = 0,
    BIKE_BODY_FRONT_WHEEL = 1,
    BIKE_BODY_REAR_WHEEL = 2,
    BIKE_BODY_FORK_UPPER = 3,
    BIKE_BODY_FORK_LOWER = 4,
    BIKE_BODY_SWINGARM = 5,
    BIKE_BODY_RIDER = 6,
    BIKE_BODY_COUNT = 7
};

enum {
    BIKE_JOINT_FRONT_AXLE = 0,  // hinge fork lower - front wheel
    BIKE_JOINT_REAR_AXLE = 1,   // hinge swingarm - rear wheel
    BIKE_JOINT_STEERING = 2,    // hinge fork upper - frame
    BIKE_JOINT_FORK = 3,        // slider fork upper - fork lower
    BIKE_JOINT_SWINGARM = 4,    // hinge swingarm - frame
    BIKE_JOINT_RIDER = 5,       // hinge-2 rider - frame
    BIKE_JOINT_COUNT = 6
};

enum {
    BIKE_FLAG_STEER_ALWAYS = 0x01,
    BIKE_FLAG_STOP_WHEELIES = 0x06,  // bit 1: no drive in a wheelie; bit 2: no front brake in a stoppie
    BIKE_FLAG_FRONT_ANTILOCK = 0x08,
    BIKE_FLAG_REAR_ANTILOCK = 0x10,
    BIKE_FLAG_AUTO_SHIFT = 0x20,
    BIKE_FLAG_AUTO_DAB = 0x40,
    BIKE_FLAG_ARCADE = 0x80
};

constexpr int BIKE_MODEL_COUNT = 18;
constexpr int BIKE_TORQUE_BINS = 50;
constexpr int BIKE_CRASH_TICKS = 512;
constexpr float BIKE_DAB_BASE_SPEED = 15.0f;
constexpr float BIKE_WALK_SPEED = 5.0f;
constexpr double BIKE_RPM_PER_RAD_S = 9.549296585513721;  // 60 / (2 pi)

struct BikeWheelInfo {
    float position[3];
    float ring_radius;     // wheel centre to the centre of the tyre section
    float section_radius;  // radius of the tyre's cross-section
    float tyre_mass;
    float hub_radius;
    float hub_mass;
};

struct BikeModelInfo {
    const char* name;
    BikeWheelInfo front_wheel;
    BikeWheelInfo rear_wheel;
    float frame_position[3];
    float frame_mass;
    float frame_box[3];
    float fork_upper_position[3];  // also the steering head
    float swingarm_position[3];
    float swingarm_pivot[3];
    float fork_lower_position[3];
    float fork_leg_spacing;
    float fork_leg_length;
    float fork_body_mass;
    float fork_spring_rate[2];  // min, max (lbf/ft)
    float fork_preload[2];
    float fork_air_length[2];
    float fork_compression_damping;
    float fork_rebound_damping;
    float fork_travel;
    float swingarm_box_mass;
    float shock_spring_rate[2];
    float shock_preload[2];
    float shock_compression_damping;
    float shock_rebound_damping;
    float swingarm_travel;
    float shock_ratio[2];  // extended, compressed
    float primary_ratio;
    float front_sprocket_teeth;
    float rear_sprocket_teeth;
    float gear_ratios[6];  // 0 or less: the model lacks that gear
    float engine_inertia;
    float off_throttle_torque[BIKE_TORQUE_BINS];
    float full_throttle_torque[BIKE_TORQUE_BINS];
    float shift_down_rpm;
    float shift_up_rpm;
    float rev_limit_rpm;
    int32_t two_stroke;
    float rider_offset_direction[3];
    float rider_rest_position[3];
    float rider_offset_range[2];
    float rider_mass;
    const char* frame_model;
    const char* frame_shape;
    const char* bike_texture;
    const char* fork_upper_model;
    const char* fork_upper_shape;
    const char* fork_lower_model;
    const char* fork_lower_shape;
    const char* swingarm_model;
    const char* swingarm_shape;
    const char* front_wheel_model;
    const char* front_wheel_shape;
    const char* rear_wheel_model;
    const char* rear_wheel_shape;
    const char* wheels_texture;
    const char* head_model;
    const char* head_texture;
    const char* rider_body_model;
    const char* rider_body_fp_model;
    const char* rider_shape;
    const char* rider_texture;
    const char* side_plates_model;
    const char* front_plate_model;
    const char* rider_plate_model;
    float head_point[3];
    float left_shoulder[3];
    float right_shoulder[3];
    float left_hip[3];
    float right_hip[3];
    float left_grip[3];
    float right_grip[3];
    float left_peg[3];
    float right_peg[3];
    float upper_arm_length;
    float forearm_length;
    float thigh_length;
    float shin_length;
    const float (*skin_points)[3];  // 9 points
};

// Point, point velocity, normal, depth and force feedback of one contact.
struct ContactRecord {
    float point[3];
    float point_velocity[3];
    float normal[3];      // unit, from the ground into the tyre
    float depth;          // > 0 while touching
    dJointFeedback feedback;
};

struct WheelState {
    dBodyID body;
    float axle[3];  // body coordinates, (1, 0, 0)
    float ring_radius;
    float section_radius;
    ContactRecord contact;
};

// The wheel touches the ground this tick.
inline bool wheel_touches(const WheelState& w) { return w.contact.depth > 0; }

struct TrailPoint {
    float x, y, z;
    float speed;  // negative when neither wheel touched
    float lean;
};

struct Bike {
    BikeModelInfo model;  // private copy; the physics reads every model value from it
    dBodyID bodies[BIKE_BODY_COUNT];
    dJointID joints[BIKE_JOINT_COUNT];
    dJointFeedback joint_feedback[BIKE_JOINT_COUNT];
    // The hinges' angles as last found: the dynamics and the state frame of
    // one tick ask for the same ones (see bike_hinge_angle).
    mutable HingeAngleMemo hinge_angles[BIKE_JOINT_COUNT];
    WheelState front_wheel;
    WheelState rear_wheel;
    float throttle;
    float clutch;  // 1 engaged, 0 lever pulled
    float front_brake;
    float rear_brake;
    float steer;
    float sit;
    float foot_down;
    float back_up;
    float lean;
    int gear;  // 0 = first gear
    int last_shift_request;
    float drive_windup;  // rear-wheel radians
    float engine_speed;  // rad/s
    float engine_inertia;
    float final_drive;
    float fork_compression_damping;
    float fork_rebound_damping;
    float fork_spring_rate;
    float fork_preload;
    float fork_air_length;
    float shock_compression_damping;
    float shock_rebound_damping;
    float shock_spring_rate;
    float shock_preload;
    float rider_vertical_spring;
    float rider_vertical_damping;
    float rider_forward_spring;
    float rider_forward_damping;
    int gates_passed;
    GrowArray<int> gate_ticks;
    GrowArray<TrailPoint> trail_a;
    GrowArray<TrailPoint> trail_b;
    int trail_flags;
    GrowArray<TrailPoint> followed_line;
    int robot_state[4];  // next segment, target point index, last advance tick, recovery count
    int robot_personality;
    float robot_launch_time;
    float robot_smoothed_throttle;
    int robot_timer;
    int recent_line_ids[4];
    float total_mass;
    float roll_damping;
    float leveling;
    float roll_limit_factor;
    float roll_limit_angle;
    float steering_damping;
    float steering_strength;
    float max_steering_force;
    float direct_steering;
    float slow_damping_speed;
    float slow_damping_factor;
    float landing_damping_falloff;
    float landing_damping_factor;
    float auto_clutch_rpms;
    float front_brake_torque;
    float rear_brake_torque;
    float max_dab_speed;
    Mesh* frame_model;
    CollisionShape* frame_shape;
    unsigned bike_texture;
    unsigned bike_normal_map;
    unsigned bike_specular_map;
    Mesh* fork_upper_model;
    CollisionShape* fork_upper_shape;
    Mesh* fork_lower_model;
    CollisionShape* fork_lower_shape;
    Mesh* swingarm_model;
    CollisionShape* swingarm_shape;
    Mesh* front_wheel_model;
    CollisionShape* front_wheel_shape;
    Mesh* rear_wheel_model;
    CollisionShape* rear_wheel_shape;
    unsigned wheels_texture;
    unsigned wheels_normal_map;
    unsigned wheels_specular_map;
    Mesh* head_model;
    Mesh* rider_body_model;
    Mesh* rider_body_fp_model;
    CollisionShape* rider_shape;
    unsigned head_texture;
    unsigned head_normal_map;
    unsigned head_specular_map;
    unsigned rider_texture;
    unsigned rider_normal_map;
    unsigned rider_specular_map;
    Mesh* side_plates_model;
    Mesh* front_plate_model;
    Mesh* rider_plate_model;
    unsigned plate_texture;
    char plate_text[8];
    int slot;
    int last_bike_contact_tick;
    int mishap;  // 0 none, 1 something went wrong, 2 already counted
    float landing_damping_multiplier;
    int crash_timer;
    float left_foot_position[3];
    float left_foot_velocity[3];
    float right_foot_position[3];
    float right_foot_velocity[3];
    float rider_velocity_ring[4][3];
    int finished;
    float last_known_positions[BIKE_BODY_COUNT][3];
    uint8_t options;
    // The pair tests' bound on how far the bike reaches from its frame, kept
    // for the race tick it was measured in (a bike meets every other bike in
    // a tick); the tick is reset with the pose.
    double pair_reach;
    int pair_reach_tick;
};

// One collision shape of a bike (null when the model names none) and the body
// it moves with.
struct BikePart {
    CollisionShape* shape;
    int body;
};

enum { BIKE_PART_COUNT = 7, BIKE_PART_FRAME = 2, BIKE_PART_RIDER = 6 };

// The bike's part shapes in the order a pair of bikes tests them: front
// wheel, rear wheel, frame, fork upper, fork lower, swingarm, rider.
inline void bike_parts(const Bike* bike, BikePart out[BIKE_PART_COUNT]) {
    out[0] = {bike->front_wheel_shape, BIKE_BODY_FRONT_WHEEL};
    out[1] = {bike->rear_wheel_shape, BIKE_BODY_REAR_WHEEL};
    out[2] = {bike->frame_shape, BIKE_BODY_FRAME};
    out[3] = {bike->fork_upper_shape, BIKE_BODY_FORK_UPPER};
    out[4] = {bike->fork_lower_shape, BIKE_BODY_FORK_LOWER};
    out[5] = {bike->swingarm_shape, BIKE_BODY_SWINGARM};
    out[6] = {bike->rider_shape, BIKE_BODY_RIDER};
}

// The table in lookup order, ended by a null pointer.
const BikeModelInfo* const* bikemodel_table();
// The record of exactly that name (letter case counts), or null.
const BikeModelInfo* bikemodel_lookup(const char* name);
// The record bike_create takes for a name: the exact match, else the first
// model containing "125" (for a name containing "125") or "250f", else the
// first model; a fallback is reported with msg_print.
const BikeModelInfo* bikemodel_lookup_or_fallback(const char* name);
