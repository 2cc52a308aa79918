// The rider's pose for drawing: the torso as drawn, the two-bone limbs, the
// torso bone and the head. Plain arithmetic on the bodies' transforms; the
// bodies are only read.
#include <cmath>

#include "render/bike_draw.h"
#include "sim/bike.h"
#include "sim/feet.h"
#include "sim/vec.h"

namespace {

constexpr float CLOSE_BARS = 1.25f;      // feet from chest to bar centre where the rider leans back
// The share of the torso's z axis added to its y at full lean, an angle of atan(0.375) or about 21
// degrees.
constexpr float TILT = 0.375f;
constexpr float REACH = 0.95f;
constexpr float HEAD_SPEED = 32.0f;      // feet per second
constexpr float HEAD_LIFT = 0.005833333f;
constexpr float HEAD_LIFT_SPEED = 60.0f;
constexpr float HEAD_AXIS = 0.5547002f;  // 1 / |(1.5, 1)|
constexpr float HEAD_UP_REACH = 0.5f;
constexpr float HEAD_TURN_REACH = 0.75f;

Vec3f v3(const float p[3]) { return Vec3f(p[0], p[1], p[2]); }

// A zero vector stays zero rather than becoming NaN.
Vec3f unit(const Vec3f& v) {
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}

// A BodyFrame's rotation is stored row by row, so column c is the world image of the body's axis
// c.
Vec3f column(const float R[9], int c) { return Vec3f(R[c], R[3 + c], R[6 + c]); }

void set_columns(float R[9], const Vec3f& x, const Vec3f& y, const Vec3f& z) {
    const Vec3f c[3] = {x, y, z};
    for (int k = 0; k < 3; k++) R[k] = c[k].x, R[3 + k] = c[k].y, R[6 + k] = c[k].z;
}

Vec3f world_vector(const BodyFrame& f, const Vec3f& q) {
    const float* R = f.rotation;
    return Vec3f(R[0] * q.x + R[1] * q.y + R[2] * q.z, R[3] * q.x + R[4] * q.y + R[5] * q.z,
                 R[6] * q.x + R[7] * q.y + R[8] * q.z);
}

Vec3f world_point(const BodyFrame& f, const Vec3f& q) { return v3(f.position) + world_vector(f, q); }

// A bone matrix from the world images of the rest axes.
void set_bone(RiderPose* pose, int bone, const Vec3f& position, const Vec3f& x, const Vec3f& y, const Vec3f& z) {
    // The axes are stored one after another, which is the transpose of BodyFrame's layout: the two
    // kinds of matrix cannot be exchanged.
    position.store(pose->positions[bone]);
    x.store(pose->matrices[bone]);
    y.store(pose->matrices[bone] + 3);
    z.store(pose->matrices[bone] + 6);
}

// Any unit vector at right angles to n (a unit vector).
Vec3f perpendicular(const Vec3f& n) {
    // The x axis serves unless n lies close to it, where the cross product would be nearly zero.
    const Vec3f a = std::fabs(n.x) < 0.9f ? Vec3f(1, 0, 0) : Vec3f(0, 1, 0);
    return unit(cross(n, a));
}

// On the middle plane, x = 0, level with the left shoulder; pelvis_point does the same with the
// left hip.
Vec3f chest_point(const BikeModelInfo& m) { return Vec3f(0, m.left_shoulder[1], m.left_shoulder[2]); }
Vec3f pelvis_point(const BikeModelInfo& m) { return Vec3f(0, m.left_hip[1], m.left_hip[2]); }

}  // namespace

BodyFrame body_frame(dBodyID body) {
    BodyFrame f;
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    for (int k = 0; k < 3; k++) f.position[k] = float(p[k]);
    // ODE stores a rotation as three rows of four, the fourth being padding, hence 4 * i on one
    // side and 3 * i on the other.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) f.rotation[3 * i + j] = float(r[4 * i + j]);
    return f;
}

BodyFrame rider_torso_frame(const Bike* bike) {
    const BikeModelInfo& m = bike->model;
    BodyFrame torso = body_frame(bike->bodies[BIKE_BODY_RIDER]);
    const BodyFrame fork = body_frame(bike->bodies[BIKE_BODY_FORK_UPPER]);
    const Vec3f K = world_point(torso, chest_point(m));
    const Vec3f B = world_point(fork, Vec3f(0, m.left_grip[1], m.left_grip[2]));
    // At a distance of 1 foot t is 0.25, and at 0.25 feet or less it is 1, the full lean.
    const float t = clampv(CLOSE_BARS - length(K - B), 0.0f, 1.0f);
    if (!(t > 0.0f)) return torso;
    // Taken before the rotation changes, as the shift at the end needs the old hip point.
    const Vec3f hip = world_point(torso, v3(m.left_hip));
    const Vec3f x = column(torso.rotation, 0), y = column(torso.rotation, 1), z = column(torso.rotation, 2);
    const Vec3f y1 = unit(y + z * (TILT * t));
    // y1 is no longer square to z, so the cross products rebuild right-angled axes around the
    // unchanged x.
    const Vec3f z1 = unit(cross(x, y1));
    const Vec3f y2 = cross(z1, x);
    set_columns(torso.rotation, x, y2, z1);
    // The left hip stays where it was.
    (hip - world_vector(torso, v3(m.left_hip))).store(torso.position);
    return torso;
}

void rider_ik_two_bone(const float root[3], float a, const float target[3], float b, const float pole[3],
                       float joint[3]) {
    const Vec3f R = v3(root), T = v3(target), Q = v3(pole);
    float d = length(T - R);
    // A target on the root gives no direction: the limb folds toward the pole.
    Vec3f n = d > 0.0f ? (T - R) / d : unit(Q - R);
    if (length_sq(n) == 0.0f) n = Vec3f(0, -1, 0);
    // Held short of full length so that the joint keeps a bend. With a = b = 1 and a target 3
    // away, d becomes 1.9.
    d = std::fmin(d, REACH * (a + b));
    Vec3f p = Q - R;
    // The pole's direction less its part along the limb, which is the side to bend to. It is zero
    // when the pole lies on the limb's line, and then an arbitrary side is taken.
    p = unit(p - n * dot(p, n));
    if (length_sq(p) == 0.0f) p = perpendicular(n);
    if (!(d > 0.0f)) {
        (R + p * a).store(joint);
        return;
    }
    // Law of cosines: g is the joint's distance along n and h its distance to the side. With a = b
    // = d = 1, g is 0.5 and h about 0.866.
    const float g = (a * a + d * d - b * b) / (2.0f * d);
    // Where the triangle cannot close, as with a = 2, b = 1, d = 0.5 and so g = 3.25, h is 0
    // instead of the root of a negative number.
    const float h = a * a < g * g ? 0.0f : std::sqrt(a * a - g * g);
    (R + n * g + p * h).store(joint);
}

void rider_arm_pose_from(const Bike* bike, const BodyFrame& torso, RiderPose* pose) {
    const BikeModelInfo& m = bike->model;
    const BodyFrame fork = body_frame(bike->bodies[BIKE_BODY_FORK_UPPER]);
    const Vec3f S = world_vector(torso, Vec3f(0, m.left_shoulder[1] - m.left_hip[1], m.left_shoulder[2] - m.left_hip[2]));
    const Vec3f LS = world_point(torso, v3(m.left_shoulder)), RS = world_point(torso, v3(m.right_shoulder));
    const Vec3f LG = world_point(fork, v3(m.left_grip)), RG = world_point(fork, v3(m.right_grip));
    const Vec3f s = RS - LS, g = RG - LG;
    const float* l = m.left_shoulder;
    const float* r = m.right_shoulder;
    // Pulls the elbow outward, down and toward the torso's +z, and further down when the left
    // shoulder is the lower one: s.y = 0.2 gives 1.3 instead of 1. Subtracting g moves the pole
    // outward along the bars.
    const Vec3f left_pole =
        world_point(torso, Vec3f(l[0] - 0.5f, l[1] - (std::fmax(s.y, 0.0f) * 1.5f + 1.0f), l[2] + 2.0f)) - g;
    // Mirrors the left pole, except that the throttle lowers it: a throttle of 1 gives 0.125 + 0.9
    // = 1.025.
    const Vec3f right_pole =
        world_point(torso, Vec3f(r[0] + 0.5f, r[1] - (std::fmax(-s.y, 0.0f) * 1.5f + bike->throttle * 0.125f + 0.9f),
                                 r[2] + 2.0f)) + g;
    float le[3], re[3], q[3];
    float from[3], to[3];
    LS.store(from), LG.store(to), left_pole.store(q);
    rider_ik_two_bone(from, m.upper_arm_length, to, m.forearm_length, q, le);
    RS.store(from), RG.store(to), right_pole.store(q);
    rider_ik_two_bone(from, m.upper_arm_length, to, m.forearm_length, q, re);
    const Vec3f LE = v3(le), RE = v3(re);
    // The left x runs from elbow to shoulder and the right x from shoulder to elbow, so both point
    // the same way across the rider.
    Vec3f x = unit(LS - LE), z = unit(cross(x, S));
    set_bone(pose, 2, LS, x, cross(z, x), z);
    x = unit(RE - RS), z = unit(cross(x, S));
    set_bone(pose, 3, RS, x, cross(z, x), z);
    x = unit(LE - LG);
    // x runs from grip to elbow here but from elbow to grip on the right. The bar line is reversed
    // to match, which keeps y on the same side for both arms.
    Vec3f y = unit(cross(LG - RG, x));
    set_bone(pose, 0, LE, x, y, cross(x, y));
    x = unit(RG - RE), y = unit(cross(g, x));
    set_bone(pose, 1, RE, x, y, cross(x, y));
}

void rider_leg_pose_from(const Bike* bike, const BodyFrame& torso, RiderPose* pose) {
    const BikeModelInfo& m = bike->model;
    const Vec3f LH = world_point(torso, v3(m.left_hip)), RH = world_point(torso, v3(m.right_hip));
    const Vec3f h = RH - LH;
    float feet[2][3], weights[2];
    rider_foot_points(bike, feet[0], &weights[0], feet[1], &weights[1]);
    // Half a foot outward and two feet toward the torso's -z, the side the knees bend to.
    const Vec3f poles[2] = {world_point(torso, Vec3f(m.left_hip[0] - 0.5f, m.left_hip[1], m.left_hip[2] - 2.0f)),
                            world_point(torso, Vec3f(m.right_hip[0] + 0.5f, m.right_hip[1], m.right_hip[2] - 2.0f))};
    const Vec3f hips[2] = {LH, RH};
    for (int side = 0; side < 2; side++) {
        float hip[3], pole[3], knee_out[3];
        hips[side].store(hip), poles[side].store(pole);
        rider_ik_two_bone(hip, m.thigh_length, feet[side], m.shin_length, pole, knee_out);
        const Vec3f knee = v3(knee_out), foot = v3(feet[side]), H = hips[side];
        Vec3f y = unit(H - knee), z = unit(cross(h, y));
        set_bone(pose, 6 + side, H, cross(y, z), y, z);
        y = unit(knee - foot);
        // N is the axis the knee bends about. A nearly straight leg gives no clear axis, so the
        // hip line h is used. Otherwise a weight of 0 keeps h and 1 takes N.
        const Vec3f N = cross(H - knee, foot - knee);
        const Vec3f x0 = length_sq(N) >= 0.001f ? h + (N - h) * weights[side] : h;
        z = unit(cross(x0, y));
        set_bone(pose, 4 + side, knee, cross(y, z), y, z);
    }
}

void rider_torso_bone(const Bike* bike, const BodyFrame& torso, RiderPose* pose) {
    const BikeModelInfo& m = bike->model;
    const Vec3f P = world_point(torso, pelvis_point(m));
    // Both points have x = 0 in the model, so y is square to the torso's x axis and their cross
    // product needs no normalising.
    const Vec3f y = unit(world_point(torso, chest_point(m)) - P);
    const Vec3f x = column(torso.rotation, 0);
    set_bone(pose, 8, P, x, y, cross(x, y));
}

void rider_head_pose_from(const Bike* bike, const BodyFrame& torso, float neck[3], float rotation[9]) {
    const dReal* vel = dBodyGetLinearVel(bike->bodies[BIKE_BODY_RIDER]);
    Vec3f v = Vec3f::from(vel);
    const Vec3f X = column(torso.rotation, 0), Y = column(torso.rotation, 1), Z = column(torso.rotation, 2);
    const float back = dot(v, Z);
    // Motion toward the torso's +z is dropped, so moving backwards does not turn the head round.
    if (back >= 0.0f) v -= Z * back;
    const Vec3f w = Z - v;
    const float lw = length(w);
    // L runs against the motion and leads to the head's z axis. Below HEAD_SPEED the velocity
    // counts for less: at rest L is Z, and at 15 feet per second along -Z, lw is 16 and L is 8.5
    // Z.
    const Vec3f L = lw < HEAD_SPEED ? Z - v * (lw / HEAD_SPEED) : w;
    // The height of look depends on this horizontal length: r = 30 gives 5.25 + 7.5 = 12.75, and
    // from 60 on r / 4 alone remains.
    const float r = std::sqrt(L.x * L.x + L.z * L.z);
    const Vec3f U0 = (Y * 1.5f - Z) * HEAD_AXIS, F0 = (Y * 1.5f + Z) * HEAD_AXIS;
    // Straight up or down there is no horizontal way to look: the head rests.
    Vec3f look = unit(Vec3f(L.x, std::fmax(r * (HEAD_LIFT_SPEED - r) * HEAD_LIFT, 0.0f) + r / 4.0f, L.z));
    if (length_sq(look) == 0.0f) look = F0;
    const Vec3f up(0, 1, 0);
    const Vec3f to_up = up - U0;
    // The head's up is the world's up, moved no more than HEAD_UP_REACH away from the torso's
    // resting direction U0.
    const Vec3f U = length(to_up) <= HEAD_UP_REACH ? up : U0 + unit(to_up) * HEAD_UP_REACH;
    // Triples the part of look along U0, and the last step on G cuts that part to a third. Without
    // the limit in between G comes back to look; the limit thus counts changes along U0 three
    // times as much as sideways ones.
    Vec3f G = look + U0 * (2.0f * dot(look, U0));
    const Vec3f off = G - F0;
    if (length(off) > HEAD_TURN_REACH) G = F0 + off * (HEAD_TURN_REACH / length(off));
    G = unit(G - U0 * (dot(G, U0) * (2.0f / 3.0f)));
    Vec3f Xh = unit(cross(U, G));
    if (length_sq(Xh) == 0.0f) Xh = X;  // looking along the head's up: keep the torso's right
    const Vec3f Yh = unit(cross(G, Xh));
    set_columns(rotation, Xh, Yh, G);
    world_point(torso, v3(bike->model.head_point)).store(neck);
}

void rider_head_pose(const Bike* bike, float neck[3], float rotation[9]) {
    rider_head_pose_from(bike, rider_torso_frame(bike), neck, rotation);
}

// This form works out the torso frame itself; draw_bike_and_rider uses the _from form to share one
// frame.
void rider_arm_pose(const Bike* bike, RiderPose* pose) { rider_arm_pose_from(bike, rider_torso_frame(bike), pose); }

void rider_leg_pose(const Bike* bike, RiderPose* pose) { rider_leg_pose_from(bike, rider_torso_frame(bike), pose); }
