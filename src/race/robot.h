// Robot riders: the roster of 80 riders race start dresses its robots from,
// and the per-tick robot control the race tick calls before a robot's
// dynamics step. A robot with no line to follow holds on its gate with both
// brakes on.
#pragma once

struct Bike;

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
