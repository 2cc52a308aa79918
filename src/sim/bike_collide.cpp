#include "sim/bike_collide.h"

#include <cmath>
#include <initializer_list>

#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/contact.h"
#include "sim/physics.h"
#include "sim/shape.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"

namespace {

struct PartPose {
    float pos[3];
    float rot[9];
    explicit PartPose(dBodyID body) { body_pose(body, pos, rot); }
};

int part_against_terrain(Bike* bike, CollisionShape* shape, int body) {
    // A bike may lack the shape of a part; that counts as no touch.
    if (!shape) return 0;
    dBodyID b = bike->bodies[body];
    PartPose p(b);
    return collide_shape_terrain(shape, b, p.pos, p.rot, g_terrain);
}

// A rider struck hard enough is thrown off; a fallen rider stays down.
void crash_on_impact(Bike* bike, dBodyID other) {
    if (bike->crash_timer != 0) return;
    // Without another body the speed is taken against the world. The limit 400 is 20 ft/s squared:
    // a rider at 25 ft/s struck by a body moving the same way at 10 gives 15, squared 225, and
    // stays on.
    Vec3d v = body_linear_velocity(bike->bodies[BIKE_BODY_RIDER]);
    if (other) v -= body_linear_velocity(other);
    if (length_sq(v) > 400) bike_start_crash(bike);
}

// How far from its frame body anything of the bike can reach, at most:
// every shape and tyre test between two bikes farther apart than the sum of
// their reaches is refused by its bounds, so such a pair is not tested at
// all. Offsets are measured along the axes and added (never less than their
// length), which keeps this cheap for the many pairs of a full field.
double bike_reach(const Bike* bike) {
    const dReal* frame = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
    auto offset = [&](dBodyID body) {
        const dReal* p = dBodyGetPosition(body);
        return std::fabs(p[0] - frame[0]) + std::fabs(p[1] - frame[1]) + std::fabs(p[2] - frame[2]);
    };
    BikePart parts[BIKE_PART_COUNT];
    bike_parts(bike, parts);
    double reach = 0;
    for (const BikePart& p : parts) {
        double r = p.shape ? offset(bike->bodies[p.body]) + p.shape->bound_radius : 0;
        reach = r > reach ? r : reach;
    }
    for (const WheelState* w : {&bike->front_wheel, &bike->rear_wheel}) {
        double r = offset(w->body) + w->ring_radius + w->section_radius;
        reach = r > reach ? r : reach;
    }
    return reach;
}

// The reach of the bike at this tick, measured by its first pair test.
double pair_reach(Bike* bike, int tick) {
    // The stored reach holds for one tick, so a bike paired with many others measures its parts
    // once.
    if (bike->pair_reach_tick != tick) {
        bike->pair_reach = bike_reach(bike);
        bike->pair_reach_tick = tick;
    }
    return bike->pair_reach;
}

}  // namespace

int collide_none() { return 0; }

float bike_wheel_grip(const Bike* bike) {
    if (!(bike->options & BIKE_FLAG_ARCADE)) return 1;
    float lean = bike_lean_angle(bike->bodies[BIKE_BODY_FRAME]);
    // The loss grows with the lean up to 45 degrees: at 22.5 degrees the clamp gives 0.5 and the
    // grip is 0.8125, and from 45 degrees on it stays at 0.625.
    return 1 - 0.375f * clampv(4 * std::fabs(lean) / float(M_PI), 0.0f, 1.0f);
}

int collide_bike_terrain(Bike* bike) {
    float grip = bike_wheel_grip(bike);
    int touched = collide_wheel_terrain(g_terrain, &bike->front_wheel, grip);
    touched |= collide_wheel_terrain(g_terrain, &bike->rear_wheel, grip);
    // The frame scraping the ground is a touch but no mishap, unlike the fork, swingarm and rider
    // below.
    touched |= part_against_terrain(bike, bike->frame_shape, BIKE_BODY_FRAME);
    int mishap = part_against_terrain(bike, bike->fork_upper_shape, BIKE_BODY_FORK_UPPER);
    mishap |= part_against_terrain(bike, bike->fork_lower_shape, BIKE_BODY_FORK_LOWER);
    mishap |= part_against_terrain(bike, bike->swingarm_shape, BIKE_BODY_SWINGARM);
    int rider_touched = part_against_terrain(bike, bike->rider_shape, BIKE_BODY_RIDER);
    mishap |= rider_touched;
    if (rider_touched) {
        dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
        // Touching the ground is not enough to throw him: his up axis must point below the
        // horizontal and his speed must exceed 5 ft/s, 25 when squared.
        if (body_axis(rider, 1).y < 0 && length_sq(body_linear_velocity(rider)) > 25 && bike->crash_timer < 1)
            bike_start_crash(bike);
    }
    if (mishap && bike->mishap == 0) bike->mishap = 1;
    return touched | mishap;
}

namespace {

// A bike's part shapes with their bodies' poses, read once for all the tests
// of a pair: nothing moves a body while contacts are made.
struct PartPoses {
    BikePart parts[BIKE_PART_COUNT];
    float pos[BIKE_PART_COUNT][3];
    float rot[BIKE_PART_COUNT][9];
    explicit PartPoses(const Bike* bike) {
        bike_parts(bike, parts);
        for (int i = 0; i < BIKE_PART_COUNT; i++)
            if (parts[i].shape) body_pose(bike->bodies[parts[i].body], pos[i], rot[i]);
    }
};

// A shape out of the bike's reach (its `pair_reach`), which every test's
// bounds would refuse.
bool out_of_reach(const Bike* bike, double reach, const CollisionShape* shape, const float pos[3]) {
    const double within = reach + shape->bound_radius + COLLIDE_PAIR_MARGIN;
    return length_sq(body_position(bike->bodies[BIKE_BODY_FRAME]) - Vec3d(pos[0], pos[1], pos[2])) >= within * within;
}

int shape_against_bike(Bike* bike, const PartPoses& poses, CollisionShape* shape, dBodyID body, const float pos[3],
                       const float rot[9], int mode) {
    int touched = collide_shape_wheel(shape, body, pos, rot, &bike->front_wheel, mode);
    touched |= collide_shape_wheel(shape, body, pos, rot, &bike->rear_wheel, mode);
    for (int i = BIKE_PART_FRAME; i < BIKE_PART_COUNT; i++) {
        const BikePart& part = poses.parts[i];
        if (!part.shape) continue;
        dBodyID b = bike->bodies[part.body];
        int hit = collide_shape_shape(shape, body, pos, rot, part.shape, b, poses.pos[i], poses.rot[i], mode);
        touched |= hit;
        if (hit && i == BIKE_PART_RIDER) crash_on_impact(bike, body);
    }
    return touched;
}

}  // namespace

int collide_shape_bike(Bike* bike, CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                       int mode) {
    if (out_of_reach(bike, pair_reach(bike, sim_race_tick()), shape, pos)) return 0;
    return shape_against_bike(bike, PartPoses(bike), shape, body, pos, rot, mode);
}

int collide_statue_bike(Bike* bike, CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9]) {
    return collide_shape_bike(bike, shape, body, pos, rot, COLLIDE_JOINTS);
}

int collide_bike_bike(Bike* a, Bike* b) {
    int tick = sim_race_tick();
    const double reach_b = pair_reach(b, tick), within = pair_reach(a, tick) + reach_b;
    if (length_sq(body_position(a->bodies[BIKE_BODY_FRAME]) - body_position(b->bodies[BIKE_BODY_FRAME])) >=
        within * within)
        return 0;
    int mode = a->last_bike_contact_tick == tick || b->last_bike_contact_tick == tick ? COLLIDE_PENALTY : COLLIDE_JOINTS;
    const PartPoses mine(a), theirs(b);
    int touched = 0;
    for (int i = 0; i < BIKE_PART_COUNT; i++) {
        const BikePart& part = mine.parts[i];
        if (!part.shape || out_of_reach(b, reach_b, part.shape, mine.pos[i])) continue;
        touched |= shape_against_bike(b, theirs, part.shape, a->bodies[part.body], mine.pos[i], mine.rot[i], mode);
    }
    if (touched) {
        for (Bike* bike : {a, b}) {
            bike->last_bike_contact_tick = tick;
            for (int& id : bike->recent_line_ids) id = 0;
        }
    }
    return touched;
}
