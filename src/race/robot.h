// Robot riders: the personalities and the roster of 80 riders race start
// dresses its robots from, and the robot driver the race tick calls before a
// robot's dynamics step. A robot follows a private polyline, its followed
// line, which it extends segment by segment by splicing in a learned line of
// the next segment chosen by its personality's line set, how well the line
// continues the current one and how recently others took it. On the gate it
// revs and launches after the drop; on the track the control step turns the
// followed line into steering, throttle, brakes and clutch; when it makes no
// progress it falls back to recovery. A robot with no line to follow stands
// with both brakes on.
#pragma once

struct Bike;
struct TrailPoint;

struct RobotPersonality {
    const char* name;
    int line_set_near, line_set_far;  // 0..2 planned sets, 3 exploration
    float lead_threshold;             // seconds
    float launch_delay_min, launch_delay_max;
};

enum { ROBOT_PERSONALITIES = 5 };

const RobotPersonality& robot_personality(int index);

struct RobotRosterRow {
    const char* number;
    const char* personality;
    const char* model;
    const char* rider_texture;  // null: the model's own
    const char* head_texture;
    const char* bike_texture;
    const char* wheel_texture;
};

// Row i of the 80 (0..79).
const RobotRosterRow& robot_roster_row(int i);

void autopilot_tick(Bike* bike);
// The target point moved on along the followed line once the bike is near
// it (the driver's first step of a tick).
void autopilot_advance_target(Bike* bike);
// Position along the followed line: its integer part is the index of the
// first point ahead of the bike.
float autopilot_line_progress(const Bike* bike);
// The launch mapping: the clutch let in over a quarter second of x.
void autopilot_set_speed_inputs(Bike* bike, float x);
// A point to aim at for the riding assists (the next gate's centre when
// there is no line).
void autopilot_line_target(Bike* bike, float out[3], int segment_offset);

// The control step of normal driving (robot_control.cpp).
void autopilot_control_step(Bike* bike);
void autopilot_speed_control(Bike* bike, float speed, float desired);
// The velocity frame of a bike: Z against its travel, X sideways, Y up.
struct VelocityFrame {
    float x[3], y[3], z[3];
};
VelocityFrame autopilot_velocity_frame(const Bike* bike);
float autopilot_follow_speed_limit(Bike* bike, float radius, const VelocityFrame& frame, float speed,
                                   float desired, const Bike* other);
// Turn radius toward point a from the bike's frame body at b, current radius r.
float autopilot_turn_radius(const float a[3], const float b[3], const VelocityFrame& frame, float r);
// Whether the footprints of two bikes cross (same-numbered edges only).
int autopilot_footprints_cross(const Bike* robot, const Bike* other);
