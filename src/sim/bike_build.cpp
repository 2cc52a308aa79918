/*
 * Builds a rider's bike from a model record, returns it to its rest pose, places it in the world
 * and frees it. bike_create copies the record, loads shapes, meshes and textures, creates the ODE
 * bodies at rest, gives them masses, joins them, then applies the setup defaults and a reset. The
 * order matters: joints take their zero positions from the poses the bodies have when joined, and
 * the reset needs both joints and arrays. A reset leaves the bike at the model-space origin, so a
 * caller turns it with bike_rotate first and moves it with bike_translate after.
 */
#include "sim/bike_build.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "files/message.h"
#include "files/util.h"
#include "files/vfs.h"
#include "sim/physics.h"
#include "sim/shape.h"
#include "sim/sim_hooks.h"

// The fork and swingarm stop at full extension a hair beyond the rest pose.
// A bike built (or reset) there has both limits exactly at zero error; with
// no relative motion at all, as in a bike placed just above the ground, the
// physics library's LCP solver then meets a degenerate pivot, gives up and
// drops every joint force of the bike, which falls through the ground.
static const double REST_STOP_MARGIN = 1e-9;

// A 128 x 128 RGBA texture with its mip chain: 4 x (128 x 128 + ... + 1 x 1).
static const unsigned long PLATE_TEXTURE_BYTES = 87380;

// Returns 1 for a name of at most 255 characters, the leading '@' included, whose remaining
// characters are letters, digits or one of _ - . / ( ) + and which vfs_name_is_safe accepts too.
// Null gives 0.
int bike_texture_name_is_safe(const char* name) {
    if (!name || name[0] != '@' || strlen(name) > 255 || !vfs_name_is_safe(name + 1)) return 0;
    for (const char* p = name + 1; *p; p++) {
        // isalnum is undefined for negative values, which a plain char above 127 can be.
        unsigned char c = static_cast<unsigned char>(*p);
        if (!(isalnum(c) || c == '_' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')' || c == '+'))
            return 0;
    }
    return 1;
}

// Puts the part of the texture's file name from its first hyphen up to its second between the
// path's stem and the extension. Path "@a/frame.x" with texture "@b/bike-red-2.y" and extension
// ".vk" gives "@a/frame-red.vk". Null when the path has no extension or the texture's file name
// has fewer than two hyphens. The caller frees the result.
char* bike_variant_model_path(const char* path, const char* texture, const char* extension) {
    const char* dot = strrchr(path, '.');
    // A dot followed by a slash belongs to a folder name and is no extension.
    if (!dot || strchr(dot, '/')) return nullptr;
    const char* file = strrchr(texture, '/');
    file = file ? file + 1 : texture;
    const char* first = strchr(file, '-');
    if (!first) return nullptr;
    const char* second = strchr(first + 1, '-');
    if (!second) return nullptr;
    std::string out = std::string(path, size_t(dot - path)) + std::string(first, size_t(second - first)) + extension;
    char* result = static_cast<char*>(util_xmalloc(out.size() + 1));
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

// Without a texture, or with one that names no variant, the path itself is loaded. When a variant
// is named but found nowhere the result is null, not the plain mesh: load_assets relies on this to
// switch a whole group to the model's own texture.
Mesh* bike_load_model(const char* path, const char* texture, int warn) {
    if (!sim_render_hooks.model_get) return nullptr;  // no model cache: nothing to load, nothing to report
    char* variant = texture ? bike_variant_model_path(path, texture, ".vk") : nullptr;
    if (!variant) {
        Mesh* mesh = sim_model_get(path);
        if (!mesh && warn) msg_printf("Warning: Can't load %.900s", path);
        return mesh;
    }
    Mesh* mesh = sim_model_get(variant);
    if (!mesh) {
        const char* slash = strrchr(variant, '/');
        // A variant without a folder still starts with '@', which must go before the texture's
        // folder is put in front: "@frame-red.vk" beside "@b/bike-red-2.y" becomes
        // "@b/frame-red.vk".
        const char* file = slash ? slash + 1 : (variant[0] == '@' ? variant + 1 : variant);
        const char* folder_end = strrchr(texture, '/');
        if (folder_end) {
            std::string beside = std::string(texture, size_t(folder_end + 1 - texture)) + file;
            mesh = sim_model_get(beside.c_str());
            if (!mesh && warn) msg_printf("Warning: Can't load %.450s or %.450s", variant, beside.c_str());
        } else if (warn) {
            msg_printf("Warning: Can't load %.900s", variant);
        }
    }
    free(variant);
    return mesh;
}

// The map of kind beside the texture (its extension replaced), else beside
// the second name.
static unsigned find_companion_map(const char* texture, const char* second, const char* kind) {
    // The first name with a map wins, so a map beside the texture in use goes before one beside
    // the second name. Handle 0 counts as not found.
    for (const char* name : {texture, second}) {
        if (!name) continue;
        // Only the length before the extension is passed on: "@b/bike-red-2.tga" gives its first
        // 13 characters, to which the kind is added.
        const char* dot = strrchr(name, '.');
        if (unsigned t = sim_tex_load_companion(name, dot ? size_t(dot - name) : strlen(name), kind)) return t;
    }
    return 0;
}

// Gives 0, the same as for a map that is not found, when the shaders lack the units, so no file is
// searched for then.
unsigned bike_find_normal_map(const char* texture, const char* second) {
    return sim_shaders_lack_units(2) ? 0 : find_companion_map(texture, second, "_norm");
}

unsigned bike_find_specular_map(const char* texture, const char* second) {
    return sim_shaders_lack_units(3) ? 0 : find_companion_map(texture, second, "_spec");
}

// Models the wheel as a solid sphere for the hub plus 16 equal spheres spread round the ring,
// which puts the tyre's mass at ring_radius, where it counts most for the spin inertia. The total
// is hub_mass + tyre_mass.
void bike_set_wheel_mass(dBodyID wheel, const BikeWheelInfo* info) {
    dMass total, part;
    dMassSetSphereTotal(&total, info->hub_mass, info->hub_radius);
    for (int i = 0; i < 16; i++) {
        // Steps of 22.5 degrees: i = 4 gives pi / 2, which puts the sphere at (0, 0, ring_radius).
        double a = double(i) * M_PI / 8.0;
        // The part is made afresh on each pass because dMassTranslate changes it in place; reusing
        // it would add up the shifts.
        dMassSetSphereTotal(&part, info->tyre_mass / 16.0f, info->section_radius);
        // (0, R, 0) turned by a about x
        dMassTranslate(&part, 0, info->ring_radius * std::cos(a), info->ring_radius * std::sin(a));
        dMassAdd(&total, &part);
    }
    // The ring is symmetric about the hub; what is left of its centre is rounding.
    dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    dBodySetMass(wheel, &total);
}

// Two upright cylinders, half of fork_body_mass each, set either side of x = 0 and tilted to the
// line between the fork bodies. bike_create applies it to the upper and the lower fork alike, so
// fork_body_mass is the mass of each of them, not of the pair.
static void set_fork_mass(dBodyID body, const BikeModelInfo* m) {
    dMass total, leg;
    dMassSetZero(&total);
    for (int side = -1; side <= 1; side += 2) {
        // Direction 2 is ODE's y axis, the one the rotation below then tilts.
        dMassSetCylinderTotal(&leg, m->fork_body_mass / 2.0f, 2, m->fork_leg_spacing / 8.0f,
                              m->fork_leg_length * 2.0f / 3.0f);
        dMassTranslate(&leg, side * m->fork_leg_spacing / 2.0f, 0, 0);
        dMassAdd(&total, &leg);
    }
    float dy = m->fork_lower_position[1] - m->fork_upper_position[1];
    float dz = m->fork_lower_position[2] - m->fork_upper_position[2];
    dMatrix3 r;
    // Turns y onto the fork line. With dy = -1 and dz = -0.5 the angle is atan(0.5), about 26.6
    // degrees, and y becomes (0, 0.89, 0.45), parallel to that line. It points the opposite way,
    // which makes no difference to a cylinder.
    dRFromAxisAndAngle(r, 1, 0, 0, std::atan(dz / dy));
    dMassRotate(&total, r);
    // ODE wants a body's centre of mass at its origin, so the sum is shifted back before
    // dBodySetMass.
    dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    dBodySetMass(body, &total);
}

// Two boxes as long as the distance from pivot to rear axle, half a frame width to either side.
// Unlike the fork mass, swingarm_box_mass is not halved: the body weighs twice that value.
static void set_swingarm_mass(dBodyID body, const BikeModelInfo* m) {
    float dy = m->rear_wheel.position[1] - m->swingarm_pivot[1];
    float dz = m->rear_wheel.position[2] - m->swingarm_pivot[2];
    float dx = m->rear_wheel.position[0] - m->swingarm_pivot[0];
    float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float side = m->frame_box[0];
    dMass total, box;
    dMassSetZero(&total);
    for (int s = -1; s <= 1; s += 2) {
        dMassSetBoxTotal(&box, m->swingarm_box_mass, side / 4.0f, side / 4.0f, length);
        dMassTranslate(&box, s * side / 2.0f, 0, 0);
        dMassAdd(&total, &box);
    }
    dMatrix3 r;
    // Here the long side lies along z, so it is z that is turned onto the pivot-to-axle line; the
    // minus sign is needed because a positive turn about x takes +z downwards.
    dRFromAxisAndAngle(r, 1, 0, 0, -std::atan(dy / dz));
    dMassRotate(&total, r);
    dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    dBodySetMass(body, &total);
}

// Moves rider mass between the frame and the rider body without changing their sum. With a frame
// of 5, a rider of 6 and a share of 1/3, the frame body gets 5 + 4 = 9 and the rider body 2,
// together 11. The share must be above 0, as ODE needs a positive mass.
void bike_split_rider_mass(Bike* bike, float rider_share) {
    const BikeModelInfo* m = &bike->model;
    dMass mass;
    dMassSetBoxTotal(&mass, m->frame_mass + (1.0f - rider_share) * m->rider_mass, m->frame_box[0], m->frame_box[1],
                     m->frame_box[2]);
    dBodySetMass(bike->bodies[BIKE_BODY_FRAME], &mass);
    dMassSetSphereTotal(&mass, rider_share * m->rider_mass, 1.0);
    dBodySetMass(bike->bodies[BIKE_BODY_RIDER], &mass);
}

// The pointer leads into the bike's own model copy and is good as long as the bike is. Any index
// not listed gets the rider's position.
static const float* body_rest_position(const Bike* bike, int body) {
    const BikeModelInfo* m = &bike->model;
    switch (body) {
        case BIKE_BODY_FRAME: return m->frame_position;
        case BIKE_BODY_FRONT_WHEEL: return m->front_wheel.position;
        case BIKE_BODY_REAR_WHEEL: return m->rear_wheel.position;
        case BIKE_BODY_FORK_UPPER: return m->fork_upper_position;
        case BIKE_BODY_FORK_LOWER: return m->fork_lower_position;
        case BIKE_BODY_SWINGARM: return m->swingarm_position;
        default: return m->rider_rest_position;
    }
}

// The order in which construction and reset place the bodies.
static const int placing_order[BIKE_BODY_COUNT] = {BIKE_BODY_FORK_UPPER, BIKE_BODY_FORK_LOWER, BIKE_BODY_SWINGARM,
                                                   BIKE_BODY_FRAME,      BIKE_BODY_FRONT_WHEEL, BIKE_BODY_REAR_WHEEL,
                                                   BIKE_BODY_RIDER};

// Puts the bodies at their model-space positions, unturned and without speed. Since all rotations
// are the identity, a model point minus a body's rest position is that point in the body's
// coordinates, which the rider functions below make use of.
static void place_at_rest(Bike* bike) {
    dMatrix3 identity;
    dRSetIdentity(identity);
    for (int body : placing_order) {
        dBodyID b = bike->bodies[body];
        const float* p = body_rest_position(bike, body);
        dBodySetPosition(b, p[0], p[1], p[2]);
        dBodySetRotation(b, identity);
        dBodySetLinearVel(b, 0, 0, 0);
        dBodySetAngularVel(b, 0, 0, 0);
    }
}

void bike_attach_rider(Bike* bike) {
    const BikeModelInfo* m = &bike->model;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dJointID j = bike->joints[BIKE_JOINT_RIDER];
    // Attaching comes first because ODE stores the anchor and the axes relative to the bodies the
    // joint holds at that moment.
    dJointAttach(j, bike->bodies[BIKE_BODY_RIDER], frame);
    Vec3d anchor = body_point_world(
        frame, Vec3d(0, m->rider_rest_position[1], -50) - Vec3d::from(m->frame_position));
    dJointSetHinge2Anchor(j, anchor.x, anchor.y, anchor.z);
    dVector3 axis1, axis2;
    body_vector_world(frame, Vec3d(0, 1, 1)).store(axis1);
    body_vector_world(frame, Vec3d(1, 0, 0)).store(axis2);
    dJointSetHinge2Axes(j, axis1, axis2);
}

// Puts the rider back on the frame wherever it stands and joins the two again. The rider's
// velocities are left as they are.
void bike_seat_rider(Bike* bike) {
    const BikeModelInfo* m = &bike->model;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    // A rest point of (0, 3, 0.5) and a frame rest position of (0, 2, 0) give the offset (0, 1,
    // 0.5); with a level frame at (10, 5, -20) the seat is at (10, 6, -19.5).
    Vec3d seat = body_point_world(frame, Vec3d::from(m->rider_rest_position) - Vec3d::from(m->frame_position));
    dBodySetPosition(rider, seat.x, seat.y, seat.z);
    // The rider takes the frame's rotation before the joint is attached, so that the joint's zero
    // angle again means sitting straight.
    dBodySetQuaternion(rider, dBodyGetQuaternion(frame));
    bike_attach_rider(bike);
    // A detached joint gets no feedback from the world step: what it holds
    // is from before the crash and must not reach the residual cancel.
    memset(&bike->joint_feedback[BIKE_JOINT_RIDER], 0, sizeof(dJointFeedback));
}

static void remember_positions(Bike* bike) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        const dReal* p = dBodyGetPosition(bike->bodies[i]);
        for (int k = 0; k < 3; k++) bike->last_known_positions[i][k] = float(p[k]);
    }
}

// Clears the race, robot, crash and control state and returns the bodies to the model-space
// origin. Setup values, options, assets, masses and slot are kept. The joints must exist and the
// arrays must be initialised before the first call.
void bike_reset_pose(Bike* bike) {
    place_at_rest(bike);
    bike->gates_passed = 0;
    bike->gear = 0;
    bike->last_shift_request = 0;
    grow_array_clear(&bike->gate_ticks);
    grow_array_clear(&bike->trail_a);
    grow_array_clear(&bike->trail_b);
    grow_array_clear(&bike->followed_line);
    bike->trail_flags = 0;
    memset(bike->robot_state, 0, sizeof bike->robot_state);
    bike->robot_personality = 0;
    bike->robot_launch_time = 0;
    bike->robot_smoothed_throttle = 0;
    memset(bike->recent_line_ids, 0, sizeof bike->recent_line_ids);
    // Clutch 0 is the lever pulled in, so the stopped engine starts out disengaged.
    bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
    bike->steer = bike->sit = bike->back_up = bike->lean = 0;
    bike->drive_windup = 0;
    bike->engine_speed = 0;
    bike->crash_timer = 0;
    bike->mishap = 0;
    bike->finished = 0;
    memset(bike->rider_velocity_ring, 0, sizeof bike->rider_velocity_ring);
    bike->robot_timer = -1000000;
    bike->last_bike_contact_tick = -1;
    bike->landing_damping_multiplier = 1;
    // A value no race tick has, so a reach measured in the old pose is not taken for a current
    // one.
    bike->pair_reach_tick = INT_MIN;
    // Follows place_at_rest because it reads the frame's pose. The rider is already in place by
    // then; what this adds is the joint, which a crash may have detached.
    bike_seat_rider(bike);
    remember_positions(bike);
    // The forces held here belong to the pose before the reset.
    memset(bike->joint_feedback, 0, sizeof bike->joint_feedback);
}

// All bodies shift by the same vector, so no joint is strained; rotations and velocities stay as
// they were.
void bike_translate(Bike* bike, float dx, float dy, float dz) {
    for (dBodyID b : bike->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    // A bike just placed has its new pose as the last known one: a state
    // frame applied next must not read the move as a speed.
    remember_positions(bike);
}

// Turns the bike about the world origin, not about itself, and the given rotation replaces each
// body's own instead of adding to it. It therefore belongs straight after a reset and before
// bike_translate: a bike already at (100, 0, 0), turned 90 degrees about y, would land at (0, 0,
// -100).
void bike_rotate(Bike* bike, float ax, float ay, float az, float angle) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, ax, ay, az, angle);
    for (dBodyID b : bike->bodies) {
        const dReal* p = dBodyGetPosition(b);
        dVector3 q;
        dMultiply0_331(q, r, p);
        dBodySetPosition(b, q[0], q[1], q[2]);
        dBodySetRotation(b, r);
    }
    remember_positions(bike);
}

// All seven go together because ODE wakes a disabled body that is joined to an enabled one.
void bike_disable(Bike* bike) {
    for (dBodyID b : bike->bodies) dBodyDisable(b);
}

void bike_enable(Bike* bike) {
    for (dBodyID b : bike->bodies) dBodyEnable(b);
}

// Takes the middle of the model's range for spring rates and preloads, so 300 to 500 gives 400,
// and fixed values for the riding assists. Any setup made earlier is overwritten.
void bike_init_setup_defaults(Bike* bike) {
    const BikeModelInfo* m = &bike->model;
    // The floor of 3 teeth keeps the divisor above zero. Sprockets of 48 and 13 teeth give about
    // 3.69.
    bike->final_drive = std::fmax(m->rear_sprocket_teeth, 3.0f) / std::fmax(m->front_sprocket_teeth, 3.0f);
    bike->fork_compression_damping = m->fork_compression_damping;
    bike->fork_rebound_damping = m->fork_rebound_damping;
    bike->fork_spring_rate = (m->fork_spring_rate[0] + m->fork_spring_rate[1]) * 0.5f;
    bike->fork_preload = (m->fork_preload[0] + m->fork_preload[1]) * 0.5f;
    // The air length starts at the low end of its range, not in the middle.
    bike->fork_air_length = m->fork_air_length[0];
    bike->shock_compression_damping = m->shock_compression_damping;
    bike->shock_rebound_damping = m->shock_rebound_damping;
    bike->shock_spring_rate = (m->shock_spring_rate[0] + m->shock_spring_rate[1]) * 0.5f;
    bike->shock_preload = (m->shock_preload[0] + m->shock_preload[1]) * 0.5f;
    bike->rider_vertical_spring = 0.5f;
    bike->rider_vertical_damping = 0.5f;
    bike->rider_forward_spring = 0.5f;
    bike->rider_forward_damping = 0.5f;
    bike->roll_damping = 60;
    bike->leveling = 20;
    bike->roll_limit_factor = 10;
    bike->roll_limit_angle = float(M_PI / 4);
    bike->steering_damping = 45;
    bike->steering_strength = 75;
    bike->max_steering_force = 400;
    bike->direct_steering = 1;
    bike->slow_damping_speed = 0;
    bike->slow_damping_factor = 1;
    bike->landing_damping_falloff = 0.25f;
    bike->landing_damping_factor = 2;
    bike->auto_clutch_rpms = 5000;
    bike->front_brake_torque = 250;
    bike->rear_brake_torque = 250;
    // The limits are 16 and 30, so the default sits exactly on the upper one; the lower one keeps
    // the value above the base speed.
    bike->max_dab_speed = clampv(30.0f, BIKE_DAB_BASE_SPEED + 1, BIKE_DAB_BASE_SPEED + 15);
    // 0x01 + 0x04 + 0x08: steer always, no front brake in a stoppie, front antilock. Bit 1, which
    // cuts the drive in a wheelie, is off.
    bike->options = 0x0d;
}

static CollisionShape* optional_shape(const char* name) { return name ? shape_instance(name) : nullptr; }

// Runs a second time with the model's own texture when load_assets falls back, replacing every
// pointer of the group so that its meshes belong to one texture.
static void load_bike_group(Bike* bike, const char* texture, int warn) {
    const BikeModelInfo* m = &bike->model;
    bike->frame_model = bike_load_model(m->frame_model, texture, warn);
    bike->side_plates_model = bike_load_model(m->side_plates_model, texture, warn);
    bike->fork_upper_model = bike_load_model(m->fork_upper_model, texture, warn);
    bike->front_plate_model = bike_load_model(m->front_plate_model, texture, warn);
    bike->fork_lower_model = bike_load_model(m->fork_lower_model, texture, warn);
    bike->swingarm_model = bike_load_model(m->swingarm_model, texture, warn);
}

static void load_wheels_group(Bike* bike, const char* texture) {
    bike->front_wheel_model = bike_load_model(bike->model.front_wheel_model, texture, 1);
    bike->rear_wheel_model = bike_load_model(bike->model.rear_wheel_model, texture, 1);
}

// The plate and the rider_body_fp_model may be missing without a warning, and load_assets does not
// fall back on their account.
static void load_rider_group(Bike* bike, const char* texture) {
    bike->rider_plate_model = bike_load_model(bike->model.rider_plate_model, texture, 0);
    bike->rider_body_model = bike_load_model(bike->model.rider_body_model, texture, 1);
    bike->rider_body_fp_model = bike_load_model(bike->model.rider_body_fp_model, texture, 0);
}

// The second place to look is the default texture's name with the variant part of the one in use:
// "@b/bike-red-2.y" with default "@a/bike.y" gives "@a/bike-red.foo". The extension is a filler,
// since the search cuts it off.
static void load_companion_maps(const char* in_use, const char* default_name, unsigned* normal, unsigned* specular) {
    char* second = bike_variant_model_path(default_name, in_use, ".foo");
    const char* other = second ? second : default_name;
    *normal = bike_find_normal_map(in_use, other);
    *specular = bike_find_specular_map(in_use, other);
    // Null when no variant name could be made, which free ignores.
    free(second);
}

// Tries the requested texture for each of four groups, then falls back to the model's own texture
// group by group, so a bad wheel texture leaves the rider's alone.
static void load_assets(Bike* bike, const char* rider_tex, const char* head_tex, const char* bike_tex,
                        const char* wheels_tex) {
    const BikeModelInfo* m = &bike->model;
    // A refused name becomes null, which gives texture 0 below and so leads to the fallback.
    if (!bike_texture_name_is_safe(rider_tex)) rider_tex = nullptr;
    if (!bike_texture_name_is_safe(head_tex)) head_tex = nullptr;
    if (!bike_texture_name_is_safe(bike_tex)) bike_tex = nullptr;
    if (!bike_texture_name_is_safe(wheels_tex)) wheels_tex = nullptr;
    bike->bike_texture = bike_tex ? sim_tex_load(bike_tex) : 0;
    bike->wheels_texture = wheels_tex ? sim_tex_load(wheels_tex) : 0;
    bike->rider_texture = rider_tex ? sim_tex_load(rider_tex) : 0;
    bike->head_texture = head_tex ? sim_tex_load(head_tex) : 0;

    load_bike_group(bike, bike_tex, 1);
    load_wheels_group(bike, wheels_tex);
    load_rider_group(bike, rider_tex);
    bike->head_model = bike_load_model(m->head_model, head_tex, 1);

    // Texture and frame mesh must both be there, or both are replaced. Another missing mesh of the
    // group, such as the swingarm, does not trigger the fallback.
    if (!bike->bike_texture || !bike->frame_model) {
        bike_tex = m->bike_texture;
        bike->bike_texture = sim_tex_load(bike_tex);
        load_bike_group(bike, bike_tex, 1);
    }
    if (!bike->wheels_texture || !bike->front_wheel_model || !bike->rear_wheel_model) {
        wheels_tex = m->wheels_texture;
        bike->wheels_texture = sim_tex_load(wheels_tex);
        load_wheels_group(bike, wheels_tex);
    }
    if (!bike->rider_texture || !bike->rider_body_model) {
        rider_tex = m->rider_texture;
        bike->rider_texture = sim_tex_load(rider_tex);
        load_rider_group(bike, rider_tex);
    }
    if (!bike->head_texture || !bike->head_model) {
        head_tex = m->head_texture;
        bike->head_texture = sim_tex_load(head_tex);
        bike->head_model = bike_load_model(m->head_model, head_tex, 1);
    }
    // Uses the names as they stand after the fallbacks, so that the maps match the textures really
    // in use.
    load_companion_maps(bike_tex, m->bike_texture, &bike->bike_normal_map, &bike->bike_specular_map);
    load_companion_maps(wheels_tex, m->wheels_texture, &bike->wheels_normal_map, &bike->wheels_specular_map);
    load_companion_maps(rider_tex, m->rider_texture, &bike->rider_normal_map, &bike->rider_specular_map);
    load_companion_maps(head_tex, m->head_texture, &bike->head_normal_map, &bike->head_specular_map);
}

// The bodies must be at rest when this runs: the current pose becomes angle or offset zero of each
// joint, and the stops below are measured from it.
static void create_joints(Bike* bike) {
    const BikeModelInfo* m = &bike->model;
    dBodyID* b = bike->bodies;
    // Points from the lower fork to the upper. Steering and slider share it, so the fork
    // compresses along the line it steers about.
    Vec3d steer_axis = Vec3d::from(m->fork_upper_position) - Vec3d::from(m->fork_lower_position);

    dJointID j = dJointCreateHinge(physics_world, nullptr);
    dJointAttach(j, b[BIKE_BODY_FORK_LOWER], b[BIKE_BODY_FRONT_WHEEL]);
    dJointSetHingeAnchor(j, m->front_wheel.position[0], m->front_wheel.position[1], m->front_wheel.position[2]);
    dJointSetHingeAxis(j, 1, 0, 0);
    bike->joints[BIKE_JOINT_FRONT_AXLE] = j;

    j = dJointCreateHinge(physics_world, nullptr);
    dJointAttach(j, b[BIKE_BODY_SWINGARM], b[BIKE_BODY_REAR_WHEEL]);
    dJointSetHingeAnchor(j, m->rear_wheel.position[0], m->rear_wheel.position[1], m->rear_wheel.position[2]);
    dJointSetHingeAxis(j, 1, 0, 0);
    bike->joints[BIKE_JOINT_REAR_AXLE] = j;

    j = dJointCreateHinge(physics_world, nullptr);
    dJointAttach(j, b[BIKE_BODY_FORK_UPPER], b[BIKE_BODY_FRAME]);
    dJointSetHingeAnchor(j, m->fork_upper_position[0], m->fork_upper_position[1], m->fork_upper_position[2]);
    dJointSetHingeAxis(j, steer_axis.x, steer_axis.y, steer_axis.z);
    dJointSetHingeParam(j, dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(j, dParamHiStop, M_PI / 4);
    bike->joints[BIKE_JOINT_STEERING] = j;

    j = dJointCreateSlider(physics_world, nullptr);
    dJointAttach(j, b[BIKE_BODY_FORK_UPPER], b[BIKE_BODY_FORK_LOWER]);
    dJointSetSliderAxis(j, steer_axis.x, steer_axis.y, steer_axis.z);
    dJointSetSliderParam(j, dParamBounce, 0);
    // The slider measures the upper fork relative to the lower along the upward axis, so
    // compression is negative: with a travel of 1 foot it runs from -1 to just above 0.
    dJointSetSliderParam(j, dParamLoStop, -m->fork_travel);
    dJointSetSliderParam(j, dParamHiStop, REST_STOP_MARGIN);
    bike->joints[BIKE_JOINT_FORK] = j;

    j = dJointCreateHinge(physics_world, nullptr);
    dJointAttach(j, b[BIKE_BODY_SWINGARM], b[BIKE_BODY_FRAME]);
    dJointSetHingeAnchor(j, m->swingarm_pivot[0], m->swingarm_pivot[1], m->swingarm_pivot[2]);
    dJointSetHingeAxis(j, 1, 0, 0);
    dJointSetHingeParam(j, dParamBounce, 0);
    // Compression is negative here too, but in radians.
    dJointSetHingeParam(j, dParamLoStop, -m->swingarm_travel);
    dJointSetHingeParam(j, dParamHiStop, REST_STOP_MARGIN);
    bike->joints[BIKE_JOINT_SWINGARM] = j;

    j = dJointCreateHinge2(physics_world, nullptr);
    // Stored before the next call, which fetches the joint from the bike.
    bike->joints[BIKE_JOINT_RIDER] = j;
    bike_attach_rider(bike);
    // Equal stops lock the first axis, leaving the rider only the turn about the x axis.
    dJointSetHinge2Param(j, dParamLoStop, 0);
    dJointSetHinge2Param(j, dParamHiStop, 0);

    // ODE keeps these pointers and writes to them at each world step, so the Bike must stay at its
    // address while its joints exist.
    for (int i = 0; i < BIKE_JOINT_COUNT; i++) dJointSetFeedback(bike->joints[i], &bike->joint_feedback[i]);
}

// The contact record keeps its zeros from bike_create, so wheel_touches is false until a contact
// is recorded.
static void init_wheel_state(WheelState* w, dBodyID body, const BikeWheelInfo* info) {
    w->body = body;
    w->axle[0] = 1;
    w->axle[1] = w->axle[2] = 0;
    w->ring_radius = info->ring_radius;
    w->section_radius = info->section_radius;
}

// Returns a bike at rest at the model-space origin, ready to be turned and moved. An unknown model
// name is replaced by a fallback model, and null texture names select the model's own.
Bike* bike_create(const char* model_name, int slot, const char* plate_text, const char* rider_texture,
                  const char* head_texture, const char* bike_texture, const char* wheels_texture) {
    const BikeModelInfo* info = bikemodel_lookup_or_fallback(model_name);
    Bike* bike = static_cast<Bike*>(util_xmalloc(sizeof(Bike)));
    new (bike) Bike();  // value-initialised: everything zero
    // A shallow copy: numbers can be changed per bike, but the name strings and skin_points are
    // still those of the table.
    bike->model = *info;
    const BikeModelInfo* m = &bike->model;

    bike->frame_shape = optional_shape(m->frame_shape);
    bike->fork_upper_shape = optional_shape(m->fork_upper_shape);
    bike->fork_lower_shape = optional_shape(m->fork_lower_shape);
    bike->swingarm_shape = optional_shape(m->swingarm_shape);
    bike->rider_shape = optional_shape(m->rider_shape);
    bike->front_wheel_shape = optional_shape(m->front_wheel_shape);
    bike->rear_wheel_shape = optional_shape(m->rear_wheel_shape);

    load_assets(bike, rider_texture, head_texture, bike_texture, wheels_texture);
    // Keeps at most 7 characters: "12345678" becomes "1234567".
    snprintf(bike->plate_text, sizeof bike->plate_text, "%s", plate_text ? plate_text : "");
    // The size must agree with PLATE_TEXTURE_BYTES, which bike_free passes when deleting the
    // texture.
    bike->plate_texture = sim_tex_create_text(bike->plate_text, 128, 128);

    bike->engine_inertia = m->engine_inertia;
    for (dBodyID& b : bike->bodies) b = dBodyCreate(physics_world);
    // Wheels spin far enough in one step for ODE's default small-angle update of the rotation to
    // become inaccurate; finite mode turns them by the true angle.
    dBodySetFiniteRotationMode(bike->bodies[BIKE_BODY_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(bike->bodies[BIKE_BODY_REAR_WHEEL], 1);
    place_at_rest(bike);

    bike_split_rider_mass(bike, 1.0f / 3.0f);
    bike_set_wheel_mass(bike->bodies[BIKE_BODY_FRONT_WHEEL], &m->front_wheel);
    bike_set_wheel_mass(bike->bodies[BIKE_BODY_REAR_WHEEL], &m->rear_wheel);
    init_wheel_state(&bike->front_wheel, bike->bodies[BIKE_BODY_FRONT_WHEEL], &m->front_wheel);
    init_wheel_state(&bike->rear_wheel, bike->bodies[BIKE_BODY_REAR_WHEEL], &m->rear_wheel);
    set_fork_mass(bike->bodies[BIKE_BODY_FORK_UPPER], m);
    set_fork_mass(bike->bodies[BIKE_BODY_FORK_LOWER], m);
    set_swingarm_mass(bike->bodies[BIKE_BODY_SWINGARM], m);

    create_joints(bike);

    grow_array_init(&bike->gate_ticks);
    grow_array_init(&bike->trail_a);
    grow_array_init(&bike->trail_b);
    grow_array_init(&bike->followed_line);

    bike_init_setup_defaults(bike);
    // Summed from the bodies once all masses are set, so it includes both fork bodies and both
    // swingarm boxes. A later bike_split_rider_mass does not change it.
    bike->total_mass = 0;
    for (dBodyID b : bike->bodies) {
        dMass mass;
        dBodyGetMass(b, &mass);
        bike->total_mass += float(mass.mass);
    }
    bike_reset_pose(bike);
    bike->slot = slot;
    return bike;
}

// Accepts null. The joints go while the Bike still exists, because they hold pointers to its
// feedback records.
void bike_free(Bike* bike) {
    if (!bike) return;
    for (dJointID j : bike->joints) dJointDestroy(j);
    for (dBodyID b : bike->bodies) dBodyDestroy(b);
    grow_array_free(&bike->gate_ticks);
    grow_array_free(&bike->trail_a);
    grow_array_free(&bike->trail_b);
    grow_array_free(&bike->followed_line);
    sim_tex_delete(bike->plate_texture, PLATE_TEXTURE_BYTES);
    BikePart parts[BIKE_PART_COUNT];
    bike_parts(bike, parts);
    // Covers just the shapes bike_parts lists, so a shape added to Bike has to be added there too.
    // Null shapes are ignored by free.
    for (const BikePart& part : parts) free(part.shape);
    free(bike);
}
