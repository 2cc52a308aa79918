// One bike and its rider drawn from the simulation's bodies: the part models
// at their bodies' transforms, the rider body as one skinned model whose
// nine bones are posed each frame (arms and legs by two-bone inverse
// kinematics between the torso and the grips and feet), the head turned
// toward where the rider is going, the number plates, then the additive
// reflection pass of the same parts. A rider whose chest comes within 1.25
// feet of the bar centre leans back for the drawing only: the tilt is
// applied to a copy of the torso's transform, never to the body. Main
// thread only.
//
// Bone order and pivots of the rider body: 0 left forearm (left elbow),
// 1 right forearm, 2 left upper arm (left shoulder), 3 right upper arm,
// 4 left shin (left knee), 5 right shin, 6 left thigh (left hip), 7 right
// thigh, 8 torso (pelvis). A bone matrix is 9 floats whose triples are the
// world images of the rest pose's x, y and z axes.
#pragma once
#include <ode/ode.h>

struct Bike;

enum { RIDER_BONES = 9 };
// Drawing kinds: normal, first person with the rider hidden, first person
// with the first-person body model.
enum { BIKE_DRAW_NORMAL = 0, BIKE_DRAW_FP_HIDDEN = 1, BIKE_DRAW_FP_BODY = 2 };

// A body's transform as drawn: position and rotation row by row.
struct BodyFrame {
    float position[3];
    float rotation[9];
};

// The rider's posed skeleton.
struct RiderPose {
    float positions[RIDER_BONES][3];
    float matrices[RIDER_BONES][9];
};

void draw_bike_and_rider(Bike* bike, int kind, const float eye[3]);
// Pushes the modelview and multiplies it by the body's transform, which is
// returned too; the caller pops.
void draw_push_body_transform(dBodyID body, float position[3], float rotation[9]);

BodyFrame body_frame(dBodyID body);
// The torso as drawn: leaning back from bars nearer than 1.25 feet to the
// chest, turned about its left hip point.
BodyFrame rider_torso_frame(const Bike* bike);

// The neck point (world) and the head's rotation, row by row.
void rider_head_pose(const Bike* bike, float neck[3], float rotation[9]);
void rider_head_pose_from(const Bike* bike, const BodyFrame& torso, float neck[3], float rotation[9]);
// Bones 0-3 and 4-7 of the pose.
void rider_arm_pose(const Bike* bike, RiderPose* pose);
void rider_leg_pose(const Bike* bike, RiderPose* pose);
void rider_arm_pose_from(const Bike* bike, const BodyFrame& torso, RiderPose* pose);
void rider_leg_pose_from(const Bike* bike, const BodyFrame& torso, RiderPose* pose);
// Bone 8 from the torso as drawn.
void rider_torso_bone(const Bike* bike, const BodyFrame& torso, RiderPose* pose);
// The middle joint of a two-bone limb from root to target (lengths a and b)
// bending toward the pole; the reach is held to 0.95 (a + b).
void rider_ik_two_bone(const float root[3], float a, const float target[3], float b, const float pole[3],
                       float joint[3]);

void draw_bind_part_textures(unsigned texture, unsigned normal_map, unsigned specular_map);
void draw_bind_reflection_textures(unsigned normal_map);
// Inside an open quad batch: a black 3 x 3 ft square at the point and two
// 2 x 2 ft squares of the colour h above and below it.
void draw_line_point(const float point[3], const float colour[3], float h);
