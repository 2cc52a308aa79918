// The robot's control step: desired speed and aim point from the followed
// line, a look ahead for a jump and for bikes in the way, the lean that
// balances the turn toward the aim limited by the ground's slope and grip,
// steering that brings the roll rate to that lean, and the speed control.
// Feet, seconds and radians, with 32 ft/s^2 as gravity.
#include <cmath>

#include "race/lines.h"
#include "race/race.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/ground.h"
#include "sim/steering.h"
#include "sim/terrain.h"
#include "sim/tiles.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float GRAVITY = 32.0f;
// Far above the 2 and 3 second limits that the control step tests, so with no jump ahead its jump
// handling stays out of play.
constexpr float NO_JUMP = 1e6f;
constexpr float STRAIGHT_RADIUS = 1e6f;  // the turn radius of a bike at rest or upright
// 60 / (2 pi), turning radians per second into revolutions per minute.
constexpr float RPM_PER_RAD_S = 9.549296f;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct V3 {
    float x, y, z;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 v3(const float* p) { return {p[0], p[1], p[2]}; }
V3 v3(const dReal* p) { return {float(p[0]), float(p[1]), float(p[2])}; }
V3 at(const TrailPoint& p) { return {p.x, p.y, p.z}; }

V3 body_pos(dBodyID b) { return v3(dBodyGetPosition(b)); }
V3 body_vel(dBodyID b) { return v3(dBodyGetLinearVel(b)); }
V3 to_body(dBodyID b, V3 v) {
    dVector3 out;
    dBodyVectorFromWorld(b, v.x, v.y, v.z, out);
    return v3(out);
}

float lateral(V3 d, const VelocityFrame& f) { return d.x * f.x[0] + d.y * f.x[1] + d.z * f.x[2]; }
// The frame's Z points against travel, hence the minus: a positive result lies ahead of the bike.
float forward_of(V3 d, const VelocityFrame& f) { return -(d.x * f.z[0] + d.y * f.z[1] + d.z * f.z[2]); }

// Indexes off either end give the end point, so callers can look several points ahead unchecked.
// The line must hold at least one point, since with a count of 0 neither clamp yields a valid
// index.
const TrailPoint& point(const Bike* bike, int k) {
    const GrowArray<TrailPoint>& line = bike->followed_line;
    return line[k < 0 ? 0 : (k >= line.count ? line.count - 1 : k)];
}

// x = 7.25 gives a quarter of the way from point 7 to point 8. Past the end both points clamp to
// the last one, so the position stays there.
V3 line_position(const Bike* bike, float x) {
    const int i = int(x);
    const V3 a = at(point(bike, i)), b = at(point(bike, i + 1));
    return a + (b - a) * (x - float(i));
}

// A box in plan, 4 ft wide, from 4 ft behind the frame body to 4 ft plus one second of travel
// ahead: at 30 ft/s it reaches 34 ft forward. Height is zeroed, so bikes at different heights can
// still cross.
void footprint(const Bike* bike, float corners[4][3]) {
    const VelocityFrame f = autopilot_velocity_frame(bike);
    const V3 p = body_pos(bike->bodies[BIKE_BODY_FRAME]);
    const float s = length(body_vel(bike->bodies[BIKE_BODY_FRAME]));
    const float ab[4][2] = {{-2, -(4 + s)}, {-2, 4}, {2, 4}, {2, -(4 + s)}};
    for (int u = 0; u < 4; u++) {
        corners[u][0] = p.x + ab[u][0] * f.x[0] + ab[u][1] * f.z[0];
        corners[u][1] = 0;
        corners[u][2] = p.z + ab[u][0] * f.x[2] + ab[u][1] * f.z[2];
    }
}

int edges_cross(const float* a, const float* b, const float* c, const float* d) {
    return lines_segments_straddle(a, b, c, d) && lines_segments_straddle(c, d, a, b);
}

const Bike* nearest_blocker(const Bike* bike) {
    float mine[4][3];
    footprint(bike, mine);
    const VelocityFrame f = autopilot_velocity_frame(bike);
    const V3 p = body_pos(bike->bodies[BIKE_BODY_FRAME]);
    const Bike* blocker = nullptr;
    float best = 1e6f;
    for (const Bike* other : race_session.bikes) {
        if (!other || other == bike) continue;
        float theirs[4][3];
        footprint(other, theirs);
        for (int u = 0; u < 4; u++) {
            if (!edges_cross(theirs[u], theirs[(u + 1) & 3], mine[u], mine[(u + 1) & 3])) continue;
            const V3 q = body_pos(other->bodies[BIKE_BODY_FRAME]);
            const float dx = q.x - p.x, dz = q.z - p.z;
            const VelocityFrame g = autopilot_velocity_frame(other);
            const V3 zr = v3(f.z), zo = v3(g.z);
            // Of two bikes, the one with the other further ahead along its own travel gives way.
            // Swapping the bikes swaps the two sides of the strict comparison, so both can't yield
            // to each other, and on a tie neither does.
            if (dx * dx + dz * dz < best && dot(q - p, zr * -1) > dot(p - q, zo * -1)) {
                best = dx * dx + dz * dz;
                blocker = other;
            }
            // The test above doesn't depend on which edge crossed, so one crossing settles this
            // bike.
            break;
        }
    }
    return blocker;
}

// Seconds to the first jump within 20 line points (NO_JUMP without one);
// its index goes to *jump.
float time_to_jump(const Bike* bike, int i, V3 pos, float s, int* jump) {
    const int end = i + 20 < bike->followed_line.count ? i + 20 : bike->followed_line.count;
    // A jump is two successive points with negative speed; the sign is a mark, and the control
    // step takes the magnitude as the speed.
    for (int j = i; j < end; j++)
        if (point(bike, j).speed < 0 && point(bike, j + 1).speed < 0) {
            *jump = j;
            const float d = length(at(point(bike, i)) - pos);
            // Line points count as a quarter second apart, plus the time to reach point i. A jump
            // 6 points on, with point i 10 ft away at 40 ft/s, gives 1.5 + 0.25 = 1.75 s. Near
            // standstill the sum exceeds NO_JUMP, though *jump still holds the index.
            return float(j - i) * 0.25f + (s > 1e-3f ? d / s : NO_JUMP);
        }
    *jump = i;
    return NO_JUMP;
}

// Counts the points after i, 6 at most, that lie ahead within 1 ft sideways per 8 ft forward,
// stopping at the first that doesn't. Height is ignored.
int straight_count(const Bike* bike, int i, V3 pos, const VelocityFrame& f) {
    int n = 0;
    const int end = i + 7 < bike->followed_line.count ? i + 7 : bike->followed_line.count;
    for (int k = i + 1; k < end; k++) {
        V3 d = at(point(bike, k)) - pos;
        d.y = 0;
        const float fw = forward_of(d, f), lat = lateral(d, f);
        if (!(fw > 0 && std::fabs(lat) <= 0.125f * fw)) break;
        n++;
    }
    return n;
}

// The lean target held inside what the slope and grip of the ground along
// the next line points and under the front wheel allow; 1 when it was cut.
int limit_by_ground(const Bike* bike, int i, float lean, float* theta) {
    const float theta0 = *theta;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    // Runs from the farthest point to the nearest and ends with k = -1, the front wheel's place a
    // quarter second on. Later clamps override earlier ones, so the ground about to be ridden has
    // the last word.
    for (int k = 4; k >= -1; k--) {
        V3 p;
        if (k >= 0) {
            p = at(point(bike, i + k));
        } else {
            dBodyID wheel = bike->bodies[BIKE_BODY_FRONT_WHEEL];
            p = body_pos(wheel) + body_vel(wheel) * 0.25f;
        }
        float normal[3];
        terrain_ground_normal(g_terrain, p.x, p.z, normal);
        const V3 n = to_body(frame, v3(normal));
        const float beta = std::atan2(n.x, n.y);
        const float mu = terrain_tile_at(g_terrain, p.x, p.z)->friction[0];
        // Half the width of the allowed lean window: the friction angle, 45 degrees for a friction
        // of 1, capped at 67.5 degrees. The window is centred on the present lean less the ground
        // normal's sideways tilt in the bike's frame.
        const float gamma = std::fmin(std::atan(mu), 3 * PI / 8);
        *theta = clampf(*theta, lean - beta - gamma, lean - beta + gamma);
    }
    return *theta != theta0;
}

// Radius of the turn that the present lean balances, positive toward the frame's X. At 40 ft/s,
// load 1 and a lean of -45 degrees it is 1600 / 32 = 50 ft. The early return avoids dividing by a
// zero tangent.
float current_radius(float s, float load, float lean) {
    const float t = std::tan(lean);
    if (s * s < 1e-6f || std::fabs(t) < 1e-6f) return STRAIGHT_RADIUS;
    const float r = -s * s / (GRAVITY * load * t);
    return clampf(r, -STRAIGHT_RADIUS, STRAIGHT_RADIUS);
}

// Vertical contact force on both wheels as a multiple of the bike's weight.
float wheel_load(const Bike* bike) {
    const float fy = float(bike->front_wheel.contact.feedback.f1[1] + bike->rear_wheel.contact.feedback.f1[1]);
    return fy / (GRAVITY * bike->total_mass);
}

}  // namespace

VelocityFrame autopilot_velocity_frame(const Bike* bike) {
    const V3 v = body_vel(bike->bodies[BIKE_BODY_FRAME]);
    const float n = length(v);
    // A bike at rest has no direction of travel, so it gets world Z, which avoids a division by
    // zero. X is built level from Z without being rescaled, so it is shorter than 1 when the bike
    // climbs or falls.
    const V3 z = n > 0 ? v * (-1 / n) : V3{0, 0, 1};
    return VelocityFrame{{z.z, 0, -z.x}, {0, 1, 0}, {z.x, z.y, z.z}};
}

float autopilot_turn_radius(const float a3[3], const float b3[3], const VelocityFrame& f, float r) {
    const V3 d = v3(a3) - v3(b3);
    const double a = lateral(d, f), b = forward_of(d, f);
    // A target beside or behind can't be reached by the arc below, so the tightest turn toward its
    // side is asked for. Past this line b > 0, which also keeps len above zero.
    if (b <= 0) return a >= 0 ? 10.0f : -10.0f;
    const double ex = a - r, ez = b, len = std::sqrt(ex * ex + ez * ez);
    // The point of the current turning circle nearest the target. The target is then pushed out by
    // twice its miss from that point, and the result is the circle through the pushed target
    // tangent to the travel. Going straight with a target 2 ft sideways and 20 ft ahead, k is
    // about (6, 20) and the radius 436 / 12 = 36 ft. A target already on the circle gives r back.
    const double px = r + std::fabs(r) * ex / len, pz = std::fabs(r) * ez / len;
    double k1 = a + 2 * (a - px);
    const double k2 = b + 2 * (b - pz);
    if (std::fabs(k1) < 1e-6) k1 = k1 < 0 ? -1e-6 : 1e-6;
    return float((k1 * k1 + k2 * k2) / (2 * k1));
}

// Reports crossing outlines, not overlap: a footprint wholly inside the other gives 0.
int autopilot_footprints_cross(const Bike* robot, const Bike* other) {
    float mine[4][3], theirs[4][3];
    footprint(robot, mine);
    footprint(other, theirs);
    for (int u = 0; u < 4; u++)
        if (edges_cross(theirs[u], theirs[(u + 1) & 3], mine[u], mine[(u + 1) & 3])) return 1;
    return 0;
}

float autopilot_follow_speed_limit(Bike* bike, float r, const VelocityFrame& f, float s, float desired,
                                   const Bike* other) {
    const RaceSession& rs = race_session;
    const float t = std::fmin(float(rs.tick - rs.gate_drop_tick) / TICKS_PER_SECOND, 100.0f);
    // q is 0 until 3 s after the drop, 1 from 5 to 20 s, then falls to 0.2 at 100 s, where t is
    // capped. The gap follows it: 12 ft, 20 ft, then 13.6 ft.
    const float q = clampf((t - 3) / 2, 0, 1) * clampf((120 - t) / 100, 0, 1);
    const float gap = 8 * q + 12;
    const V3 me = body_pos(bike->bodies[BIKE_BODY_FRAME]), them = body_pos(other->bodies[BIKE_BODY_FRAME]);
    const float dist = length(me - them);
    const V3 centre = me + v3(f.x) * r;
    V3 radial = them - centre;
    const float rl = length(radial);
    V3 u_vec = body_vel(other->bodies[BIKE_BODY_FRAME]);
    if (rl > 0) {
        radial = radial * (1 / rl);
        // Removing the part along the radius leaves the other bike's speed along this bike's
        // turning circle. Motion against this bike's travel counts as 0 below.
        u_vec = u_vec - radial * dot(u_vec, radial);
    }
    const float u = dot(u_vec, v3(f.z)) < 0 ? length(u_vec) : 0.0f;
    if (dist < gap) {
        // Inside the gap the robot drops to the other's speed or below: with q = 1 and u = 40 it
        // is held to 30 ft/s. The limit can lower desired but not raise it.
        const float m = (1 - 0.25f * q) * u;
        return m <= desired ? m : desired;
    }
    if (u < desired) {
        const float a = (s - u) / 5;
        // -x is the distance left once speeds match at 5 ft/s^2. With s = 50, u = 40 and dist =
        // 28, matching takes 2 s and x = 90 - 108 = -18. For a 20 ft gap k is then 2/3, so a
        // desired 55 becomes 45.
        const float x = s * a - 2.5f * a * a - (u * a + dist);
        if (x > -gap) {
            const float k = clampf((x + gap) / 3, 0, 1);
            desired += (u - desired) * k;
            for (int& id : bike->recent_line_ids) id = 0;
        }
    }
    return desired;
}

void autopilot_speed_control(Bike* bike, float s, float desired) {
    const float drive = bike->crash_timer ? 0.0f : 1.0f;
    // With the rear wheel off the ground the controls serve to pitch the bike instead of holding
    // speed, and the method returns before the speed logic.
    if (bike->rear_wheel.contact.depth <= 0) {
        bike_set_front_brake(bike, 0);
        bike_set_rear_brake(bike, 0);
        bike_set_clutch(bike, 1);
        const V3 w = to_body(bike->bodies[BIKE_BODY_FRAME], v3(dBodyGetAngularVel(bike->bodies[BIKE_BODY_FRAME])));
        const float p = w.x;
        const float yf = body_pos(bike->bodies[BIKE_BODY_FRONT_WHEEL]).y;
        const float yr = body_pos(bike->bodies[BIKE_BODY_REAR_WHEEL]).y;
        if ((yr <= yf || p >= 0) && p >= -PI / 4) {
            bike_set_throttle(bike, 0);
            // Front wheel more than 1 ft above the rear and not already dropping fast: stopping
            // the rear wheel passes its spin to the bike and brings the nose down. The throttle
            // branch below does the reverse.
            if (yf > yr + 1 && p >= -PI / 8) {
                bike_set_clutch(bike, 0);
                bike_set_rear_brake(bike, 1);
            } else {
                bike_set_clutch(bike, 0.125f);
            }
        } else {
            bike_set_throttle(bike, drive);
            bike_set_clutch(bike, 0.125f);
        }
        return;
    }
    float throttle = 0, brakes = 0;
    // Full throttle until 1 ft/s short of desired, then proportional: for 40 wanted, 39.6 gives
    // 0.4 throttle and 40.3 gives 0.3 on both brakes. Throttle and brakes are not applied
    // together.
    if (s < desired - 1)
        throttle = 1;
    else if (s >= desired)
        brakes = clampf(s - desired, 0, 1);
    else
        throttle = desired - s;
    bike_set_throttle(bike, throttle * drive);
    bike_set_front_brake(bike, brakes);
    bike_set_rear_brake(bike, brakes);
    const float rpm = bike->engine_speed * RPM_PER_RAD_S;
    // In gear 0 the clutch comes in over the 1000 rpm below shift_down_rpm, so low revs don't drag
    // the engine down; higher gears keep it fully in.
    bike_set_clutch(bike, bike->gear > 0 ? 1.0f : clampf((rpm - (bike->model.shift_down_rpm - 1000)) / 1000, 0, 1));
}

void autopilot_control_step(Bike* bike) {
    const int tick = race_session.tick;
    // Once the tick in robot_state[2] is over 3 s old, the step changes state and returns without
    // touching the controls, which keep their last settings.
    if (float(tick - bike->robot_state[2]) / TICKS_PER_SECOND > 3) {
        bike->robot_state[3] = 3;
        return;
    }
    bike_set_sit(bike, 0);
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    const float v = autopilot_line_progress(bike);
    const int i = int(v);
    const float s0 = std::fabs(point(bike, i).speed), s1 = std::fabs(point(bike, i + 1).speed);
    float desired = s0 + (s1 - s0) * (v - float(i));
    const V3 pos = body_pos(frame);
    const float s = length(body_vel(frame));
    int j = i;
    const float T = time_to_jump(bike, i, pos, s, &j);
    const V3 w = to_body(frame, v3(dBodyGetAngularVel(frame)));
    const float lean = bike_lean_angle(frame);
    // A wheel load of 3 gives 2, and 2 or less gives 1. The floor of 1 keeps the divisions by load
    // valid when the wheels are in the air.
    const float load = std::fmax(wheel_load(bike) - 1, 1.0f);
    float max_rate = PI / load;
    const float r = current_radius(s, load, lean);
    const VelocityFrame f = autopilot_velocity_frame(bike);
    if (const Bike* blocker = nearest_blocker(bike))
        desired = autopilot_follow_speed_limit(bike, r, f, s, desired, blocker);

    V3 aim;
    float gain = 4;
    if (bike->gates_passed < 1) {
        aim = line_position(bike, v + 4);
    } else {
        const int n = straight_count(bike, i, pos, f);
        // n is 6 at most, so fade runs from 1 (n up to 3) down to 14/17, softening the roll
        // response a little on straight line.
        const float fade = clampf(float(20 - n) / 17, 0, 1);
        gain = 4 * fade;
        max_rate *= fade;
        if (T >= 2) {
            aim = line_position(bike, v + (n > 4 && std::fabs(lean) < PI / 8 ? 3.0f : 2.0f));
        } else {
            // From 2 s to 1.5 s before the jump the aim slides from point i + 3 to the bike's own
            // position plus the line's direction at the jump, so the bike lines up parallel to the
            // takeoff rather than chasing the line sideways.
            const float h = clampf(2 * (2 - T), 0, 1);
            const V3 p3 = at(point(bike, i + 3));
            aim = p3 + (at(point(bike, j + 3)) - at(point(bike, j)) + pos - p3) * h;
        }
    }
    const float aim3[3] = {aim.x, aim.y, aim.z}, pos3[3] = {pos.x, pos.y, pos.z};
    const float R = autopilot_turn_radius(aim3, pos3, f, r);
    // Inverse of current_radius: at 40 ft/s, R = 50 and load 1 this gives -45 degrees.
    float theta = std::atan2(-s * s / R, GRAVITY * load);
    if (limit_by_ground(bike, i, lean, &theta)) {
        // The speed at which the reduced lean still holds radius R: 30 degrees on 50 ft allows
        // about 30 ft/s. The timer makes the throttle smoothing below favour backing off for the
        // next eighth of a second.
        desired = std::fmin(desired, std::sqrt(std::tan(std::fabs(theta)) * load * std::fabs(R) * GRAVITY));
        bike->robot_timer = tick;
    }
    const float c = length(v3(bike->front_wheel.contact.point_velocity));
    float weight = clampf((16 - c) / 16, 0, 1);
    // Too slow to balance a lean, so the bike is held upright with unreduced throttle; between 7.5
    // and 10 ft/s the turning lean and the slip reduction blend in.
    if (s < 7.5f) {
        theta = 0;
        weight = 1;
    } else if (s < 10) {
        const float h = (s - 7.5f) * 0.4f;
        theta *= h;
        weight = 1 - (1 - weight) * h;
    }
    if (T < 3) {
        // From 3 s to 1 s before a jump, throttle reduction fades out, desired rises to at least
        // the present speed, replacing earlier limits, and the lean limit narrows from 90 to 11.25
        // degrees. At 2 s it is about 51 degrees.
        const float h = clampf((3 - T) / 2, 0, 1);
        weight += (1 - weight) * h;
        desired += (std::fmax(s, s0 + 2) - desired) * h;
        const float limit = PI / 2 - (7 * PI / 16) * h;
        theta = clampf(theta, -limit, limit);
        const float h2 = clampf((3 - T) / 3, 0, 1);
        max_rate += (PI / 8 - max_rate) * h2;
    }
    float e = (theta - lean) * gain;
    // Rolling back toward upright may go twice as fast as leaning further over.
    if ((lean >= 0 && e < 0) || (lean < 0 && e >= 0)) max_rate *= 2;
    e = clampf(e, -max_rate, max_rate);
    // d forms a dead band: a roll rate within 0.125 rad/s of e makes q zero, and beyond that q is
    // 4 times the excess, so an error of 0.375 gives full steer. It blends in as front contact
    // speed falls below 4 ft/s; otherwise the servo steers alone.
    const float d = clampf(e - w.z, -0.125f, 0.125f);
    const float servo = bike_steering_servo(bike, bike_front_slip_angle(bike));
    if (wheel_touches(bike->front_wheel)) {
        const float q = 4 * (w.z - e + d);
        const float b = clampf((4 - c) / 4, 0, 1);
        bike_set_steer(bike, clampf(servo + (q - servo) * b, -1, 1));
    } else {
        bike_set_steer(bike, clampf(servo, -1, 1));
    }
    // Has to run before the smoothing, which reads the throttle it sets and then replaces it.
    autopilot_speed_control(bike, s, desired);
    const float x = weight * bike->throttle;
    float& smooth = bike->robot_smoothed_throttle;
    // Normally the throttle may rise at once but falls by at most 1/32 a tick. Within an eighth of
    // a second of a lean cut by the ground it is the other way round: it drops at once and rises
    // slowly.
    if (float(tick) / TICKS_PER_SECOND >= float(bike->robot_timer) / TICKS_PER_SECOND + 0.125f)
        smooth = clampf(x, smooth - 1.0f / 32, 1);
    else
        smooth = clampf(x, 0, smooth + 1.0f / 32);
    bike_set_throttle(bike, bike->crash_timer ? 0.0f : clampf(smooth, 0, 1));
}
