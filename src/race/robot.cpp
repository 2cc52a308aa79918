/*
 * Rides the computer's bikes by setting their throttle, clutch, brakes, steering and seat each
 * tick. A robot follows a list of points kept on its bike: the target index moves along it as the
 * bike comes near, and when few points are left a line of the next track segment is scored, chosen
 * and joined on with a smooth bend. Around the gate drop a launch sequence has the controls
 * instead, and a robot that has lost its line is steered, then pulled, back to it. The progress of
 * all this lives in the bike's robot_state, so the order of steps in autopilot_tick matters.
 */
#include "race/robot.h"

#include <cmath>
#include <cstring>

#include "files/random.h"
#include "platform/log.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/plan.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/track.h"

namespace {

// Number, personality, bike, and rider, head, bike and wheel textures.
const RobotRosterRow roster[RACE_ROSTER_ROWS] = {
    {"20", "velmor", "kx125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"21", "velmor", "kx125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"22", "velmor", "kx125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"23", "velmor", "kx125", "@rider_body-alt1.png", nullptr, "@kx125-alt1.png", "@wheels-alt1.png"},
    {"24", "velmor", "kx125", "@rider_body-alt1.png", nullptr, nullptr, nullptr},
    {"25", "velmor", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"26", "velmor", "yz125", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"27", "velmor", "yz125", "@rider_body-alt1.png", "@rider_head-alt2.png", "@yz125-alt1.png", "@wheels-alt1.png"},
    {"28", "velmor", "yz125", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"29", "velmor", "yz125", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"30", "velmor", "cr125", "@rider_body-alt3.png", nullptr, nullptr, nullptr},
    {"31", "velmor", "cr125", "@rider_body-alt1.png", "@rider_head-alt1.png", "@cr125-alt1.png", "@wheels-alt1.png"},
    {"32", "velmor", "cr125", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"33", "velmor", "cr125", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"34", "velmor", "cr125", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"35", "velmor", "rm125", "@rider_body-alt1.png", nullptr, "@rm125-alt1.png", "@wheels-alt1.png"},
    {"36", "velmor", "rm125", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"37", "velmor", "rm125", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"38", "velmor", "rm125", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"39", "velmor", "rm125", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"40", "dusko", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"41", "dusko", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"42", "dusko", "crf250", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"43", "dusko", "crf250", nullptr, nullptr, nullptr, nullptr},
    {"44", "dusko", "crf250", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"45", "dusko", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"46", "dusko", "kx250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"47", "dusko", "kx250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"48", "dusko", "kx250f", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"49", "dusko", "kx250f", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"50", "dusko", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"51", "dusko", "rmz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "dusko", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"53", "dusko", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"54", "dusko", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"55", "dusko", "yz250f", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"56", "dusko", "yz250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"57", "dusko", "yz250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"58", "dusko", "yz250f", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"59", "dusko", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "velmor", "crf250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"61", "velmor", "crf250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"62", "velmor", "crf250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"63", "velmor", "crf250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"64", "velmor", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"65", "velmor", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"66", "velmor", "kx250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"67", "velmor", "kx250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "velmor", "kx250f", "@rider_body-alt1.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"69", "velmor", "kx250f", "@rider_body-alt2.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"70", "velmor", "rmz250", "@rider_body-alt3.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"71", "velmor", "rmz250", nullptr, "@rider_head-alt1.png", nullptr, nullptr},
    {"72", "velmor", "rmz250", "@rider_body-alt1.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"73", "velmor", "rmz250", "@rider_body-alt2.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"74", "velmor", "rmz250", "@rider_body-alt3.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"75", "velmor", "yz250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "velmor", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", nullptr, nullptr},
    {"77", "velmor", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", nullptr, nullptr},
    {"78", "velmor", "yz250f", "@rider_body-alt3.png", "@rider_head-alt3.png", nullptr, nullptr},
    {"79", "velmor", "yz250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "palen", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"81", "palen", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"82", "palen", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"83", "palen", "crf250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@crf250-alt2.png", "@wheels-alt2.png"},
    {"84", "palen", "crf250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@crf250-alt1.png", "@wheels-alt1.png"},
    {"85", "palen", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"86", "palen", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"87", "palen", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"88", "palen", "kx250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@kx250f-alt2.png", "@wheels-alt2.png"},
    {"89", "palen", "kx250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@kx250f-alt1.png", "@wheels-alt1.png"},
    {"90", "palen", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"91", "palen", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"92", "palen", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"93", "palen", "yz250f", "@rider_body-alt2.png", "@rider_head-alt2.png", "@yz250f-alt2.png", "@wheels-alt2.png"},
    {"94", "palen", "yz250f", "@rider_body-alt1.png", "@rider_head-alt1.png", "@yz250f-alt1.png", "@wheels-alt1.png"},
    {"95", "palen", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"96", "palen", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"97", "palen", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
    {"98", "palen", "rmz250", "@rider_body-alt2.png", "@rider_head-alt2.png", "@rmz250-alt2.png", "@wheels-alt2.png"},
    {"99", "palen", "rmz250", "@rider_body-alt1.png", "@rider_head-alt1.png", "@rmz250-alt1.png", "@wheels-alt1.png"},
};

// Bikes hold an index into this table, so the order of the rows counts. Row 0 is special:
// autopilot_tick leaves such a bike alone, and robot_personality falls back to it for an index out
// of range.
const RobotPersonality personalities[ROBOT_PERSONALITIES] = {
    {"empty", 0, 0, 0, 0, 0},       {"dusko", 0, 0, 1, 0.2f, 0.4f},  {"velmor", 2, 1, 10, 0.2f, 0.4f},
    {"palen", 1, 0, 10, 0, 0.1f},   {"tester", 3, 3, 1, 0.2f, 0.4f},
};

constexpr int ROBOT_OPTION_BITS =
    BIKE_FLAG_STOP_WHEELIES | BIKE_FLAG_FRONT_ANTILOCK | BIKE_FLAG_REAR_ANTILOCK | BIKE_FLAG_AUTO_SHIFT;
constexpr int PICK_WHEN_LEFT = 10;  // points left on the followed line
// How many segments ahead the path search looks, and so the size of its back table.
constexpr int PLAN_SEGMENTS = 8;
constexpr int KEEP_BEHIND = 30;     // points kept behind the target
// The first pick puts LAST_ADVANCE at 30 s. Until a first advance overwrites it, a robot stuck at
// the start is therefore not pulled before 49 s nor given another target before 70 s.
constexpr int FIRST_PICK_ADVANCE_TICKS = 30 * TICKS_PER_SECOND;
constexpr float START_PHASE_SECONDS = 5;
constexpr float RECOVERY_SLOW_LEAN = 1.0f / 6;  // radians, the ride back's lean limit below 10 ft/s

// Indices into robot_state: the segment to pick from next, the followed point aimed at, the tick
// of the last advance, and the recovery count, where 0 means normal riding and 3 means fully lost.
enum { NEXT_SEGMENT = 0, TARGET = 1, LAST_ADVANCE = 2, RECOVERY = 3 };

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// Leaves out y, so a difference in height does not count as distance from the line.
float horizontal(V3 a) { return std::sqrt(a.x * a.x + a.z * a.z); }
V3 at(const TrailPoint& p) { return {p.x, p.y, p.z}; }
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

V3 frame_pos(const Bike* bike) {
    const dReal* p = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
    return {float(p[0]), float(p[1]), float(p[2])};
}
float frame_speed(const Bike* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BIKE_BODY_FRAME]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}
// The frame body's forward axis: its -z axis in the world.
V3 forward_of(const Bike* bike) {
    // The matrix has three rows of four values, so entries 2, 6 and 10 are its third column, the
    // body's z axis.
    const dReal* r = dBodyGetRotation(bike->bodies[BIKE_BODY_FRAME]);
    return {-float(r[2]), -float(r[6]), -float(r[10])};
}
float race_seconds() { return float(race_session.tick) / TICKS_PER_SECOND; }
// Keeps 31 random bits and divides by 2 to the 31st, for a value from 0 up to 1; the rounding to
// float can turn the very highest values into 1.
float uniform() { return float(double(rng_next() & 0x7fffffffu) / 2147483648.0); }
float drive(const Bike* bike) { return bike->crash_timer ? 0.0f : 1.0f; }

// Automatic shifting has to go off too, or it could leave the gear chosen here. autopilot_tick
// switches it on at the start of each tick, so this must run after that.
void first_gear(Bike* bike) {
    bike->options &= uint8_t(~BIKE_FLAG_AUTO_SHIFT);
    bike->gear = bike->model.gear_ratios[1] > 0 ? 1 : 0;
}

// Nothing to follow: the robot stands, both brakes on.
void stand_braking(Bike* bike) {
    bike_set_throttle(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steer(bike, 0);
    bike_set_sit(bike, 1);
}

// The clutch stays at 0, the value from which the launch later raises it to 1, while the throttle
// alone is varied. A crashed rider gets neither throttle nor seat, as drive() is then 0.
void hold_on_gate(Bike* bike, float throttle) {
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steer(bike, 0);
    bike_set_sit(bike, drive(bike));
    bike_set_throttle(bike, throttle * drive(bike));
    first_gear(bike);
}

}  // namespace

void autopilot_advance_target(Bike* bike) {
    GrowArray<TrailPoint>& line = bike->followed_line;
    int& target = bike->robot_state[TARGET];
    if (target >= line.count) return;
    // A robot that is fully lost must come twice as near to a point before it counts as reached.
    const float reach = bike->robot_state[RECOVERY] == 3 ? 30.0f : 60.0f;
    const V3 p = at(line[target]);
    const float d = horizontal(p - frame_pos(bike));
    if (d >= reach) return;
    // Beyond 4 ft the bike must also face the way the line runs, or a robot riding the wrong way
    // would tick off points behind its back. Steps of 1 ft or less are too short to give a
    // direction and are not tested.
    if (d > 4 && target >= 1) {
        const V3 step = p - at(line[target - 1]);
        const V3 f = forward_of(bike);
        if (horizontal(step) > 1 && step.x * f.x + step.z * f.z < 0) return;
    }
    target++;
    bike->robot_state[LAST_ADVANCE] = race_session.tick;
    // Clearing the used-up line leaves no points ahead, which lets pick_line choose a new one in
    // the same tick.
    if (target >= line.count) {
        grow_array_clear(&line);
        target = 0;
    }
    // Three advances bring a count of 3 back to 0 and with it normal control, provided recover
    // does not set it to 3 again in between.
    if (bike->robot_state[RECOVERY] > 0) bike->robot_state[RECOVERY]--;
}

namespace {

// How far the robot leads the second rider at the second's last entry.
int lead_ticks(const Bike* bike) {
    const RaceSession& r = race_session;
    if (r.running_count < 2 || r.running_order[0].slot != bike->slot) return 0;
    const Bike* second = race_slot_bike(r.running_order[1].slot);
    if (!second) return 0;
    const int e = second->gates_passed - 1;
    const int theirs = lap_gate_time(second, e), mine = lap_gate_time(bike, e);
    // Both ticks must be known and above 0. If the second rider reached the entry at tick 5000 and
    // the robot at 4600, the lead is 400.
    return theirs >= 1 && mine >= 1 && theirs > mine ? theirs - mine : 0;
}

int line_set_of(const Bike* bike) {
    const RobotPersonality& p = personalities[bike->robot_personality];
    // A robot that is not leading has a lead of 0 here, so it is judged as one with somebody
    // close.
    return float(lead_ticks(bike)) / TICKS_PER_SECOND <= p.lead_threshold ? p.line_set_near : p.line_set_far;
}

void scores(int k, int m, float score[LINE_SLOTS_PER_SEGMENT]) {
    // One table serves all calls, so two scorings must not run at the same time.
    static LineBackTable back[PLAN_SEGMENTS];
    LinePathTable path;
    autopilot_line_dp(back, path, k, PLAN_SEGMENTS, m);
    int32_t c[LINE_SLOTS_PER_SEGMENT];
    int32_t best = LINE_PATH_NONE;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        c[i] = LINE_PATH_NONE;
        for (int n = 0; n < LINE_SLOTS_PER_SEGMENT; n++)
            if (path[i][n] < c[i]) c[i] = path[i][n];
        if (c[i] < best) best = c[i];
    }
    // A slot's cost is that of its cheapest path onward, and its score is the lowest cost of all
    // slots over its own: costs of 400 and 500 score 1 and 0.8. The test for c[i] > 0 avoids a
    // division by zero.
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) score[i] = c[i] > 0 ? float(best) / float(c[i]) : 1.0f;
}

float match_of(const Bike* bike, const LineSlot& slot) {
    const GrowArray<TrailPoint>& line = bike->followed_line;
    // Without three points there is no curve to continue, so nearness to the bike decides: a start
    // 4 ft away gives 10, one at 52 ft gives 10 * 0.5 cubed = 1.25, and from 100 ft on nothing.
    // Near the bike this outweighs the path score, which is at most 1.
    if (line.count < 3) {
        if (slot.point_count == 0) return 0;
        const float d = length(at(slot.points[0]) - frame_pos(bike));
        const float c = clampf((100 - d) / 96, 0, 1);
        return 10 * c * c * c;
    }
    if (slot.point_count < 2) return 0;
    float z[3];
    const TrailPoint* end = line.data + line.count - 3;
    // The circle through the last three points stands for the curve being ridden, and a good line
    // starts on that circle and stays on it.
    autopilot_circle_center_xz(z, end[0], end[1], end[2]);
    const V3 centre{z[0], z[1], z[2]};
    const float R = horizontal(at(end[2]) - centre), v = std::fabs(end[2].speed);
    const float d0 = horizontal(at(slot.points[0]) - centre), d1 = horizontal(at(slot.points[1]) - centre);
    // Full marks while the new line is at most 10 slower than the old one, none from 15 slower.
    // The signs are dropped because points can carry negative speeds.
    const float sf = clampf((15 + std::fabs(slot.points[0].speed) - v) / 5, 0, 1);
    // Being up to 1.5 off the circle costs nothing and 5 off rules the line out. The cube below is
    // strict with half fits: 3.25 off gives a = 0.5 and a match of 0.125 at best.
    const float a = clampf((5 - std::fabs(R - d0)) / 3.5f, 0, 1);
    const float b = clampf((3 - std::fabs(d1 - d0)) / 2, 0, 1);
    const float ab = a * b;
    return sf * ab * ab * ab;
}

void trim(Bike* bike) {
    GrowArray<TrailPoint>& line = bike->followed_line;
    int& target = bike->robot_state[TARGET];
    if (target <= KEEP_BEHIND) return;
    // With the target at 75 of 80 points, 45 are dropped, 35 stay and the target becomes 30.
    // Without this the line would grow with each segment ridden.
    const int drop = target - KEEP_BEHIND < line.count ? target - KEEP_BEHIND : line.count;
    memmove(line.data, line.data + drop, sizeof(TrailPoint) * size_t(line.count - drop));
    line.count -= drop;
    target = KEEP_BEHIND;
}

// Appends the chosen line and bends the last five points before it into a
// Hermite curve that meets the line's start along its direction.
void splice(Bike* bike, const LineSlot& chosen) {
    GrowArray<TrailPoint>& line = bike->followed_line;
    int n = line.count;
    // Room for the whole line and the five lead-in points is reserved first, so the appends below
    // need no checks of their own.
    if (!grow_array_reserve(&line, n + 5 + chosen.point_count)) return;
    if (n == 0) {
        // An empty line has nothing to bend, so five copies of the first point are put in as
        // material for the curve.
        for (int i = 0; i < 5; i++) line[line.count++] = chosen.points[0];
        n = 5;
    }
    for (int i = 0; i < chosen.point_count; i++) line[line.count++] = chosen.points[i];
    const int target = bike->robot_state[TARGET];
    // The bend starts no earlier than the target, so the point being aimed at does not jump. With
    // n = 40 and target 32, S is 35 and points 36 to 39 are moved; with target 38 only point 39
    // is.
    const int S = n - 5 > target ? n - 5 : target;
    const int L = n - S;
    if (L <= 0 || S >= line.count || line[S].speed < 0 || line[n].speed < 0) return;
    const V3 p1 = at(line[n]);
    // The curve's parameter runs from 0 to 1 over L points, so a direction measured per point is
    // multiplied by L.
    const V3 t1 = (at(line[n + 1 < line.count ? n + 1 : n]) - p1) * float(L);
    V3 p0, t0;
    if (S == 0) {
        // No earlier point gives a direction here, so the curve leaves from the bike itself, along
        // its heading, at 7.5 ft per point.
        p0 = frame_pos(bike);
        t0 = forward_of(bike) * (7.5f * float(L));
    } else {
        p0 = at(line[S]);
        t0 = (p0 - at(line[S - 1])) * float(L);
    }
    const V3 A = (p1 - p0) * 3 - t0 * 2 - t1, B = (p0 - p1) * 2 + t0 + t1;
    const float v0 = line[S].speed, v1 = line[n].speed, l0 = line[S].lean, l1 = line[n].lean;
    for (int k = S + 1; k < n; k++) {
        const float u = float(k - S) / float(L);
        const V3 p = p0 + t0 * u + A * (u * u) + B * (u * u * u);
        TrailPoint& q = line[k];
        q.x = p.x;
        q.y = p.y;
        q.z = p.z;
        // The bend may slow a point but not speed it up, and taking the lower value also preserves
        // a negative speed.
        q.speed = std::fmin(q.speed, v0 + (v1 - v0) * u);
        q.lean = l0 + (l1 - l0) * u;
    }
}

int segment_has_line(const LineSlot* slots) {
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (slots[i].point_count > 0) return 1;
    return 0;
}

void pick_line(Bike* bike) {
    const int k = bike->robot_state[NEXT_SEGMENT];
    LineSlot* slots = lines_segment(k);
    // The test for slots comes before segment_has_line, which reads them. A segment without lines
    // is asked again next tick, as NEXT_SEGMENT has not moved.
    if (bike->followed_line.count - bike->robot_state[TARGET] > PICK_WHEN_LEFT || !slots || bike->finished ||
        !segment_has_line(slots))
        return;
    const int tick = race_session.tick, j = lines_store_index(k);
    const int m = line_set_of(bike);
    float score[LINE_SLOTS_PER_SEGMENT];
    scores(k, m, score);
    const int planned = m < LINE_SET_COUNT ? autopilot_line_set_entry(m, j) : 0;
    // The planned line gains weight with race time: nothing up to 40 s, half at 50 s, all from 60
    // s. At 50 s a planned line scoring 0.6 is raised to 0.8.
    const float f = clampf((race_seconds() - 40) * 0.05f, 0, 1);
    int chosen = 0;
    float best = 0;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = slots[i];
        if (planned && s.line_id == planned) score[i] += (1 - score[i]) * f;
        // Squeezes the scores into 0.8 to 1, so that in this segment the match and the time since
        // the last pick decide more than the path.
        if (j == 0) score[i] = score[i] * 0.2f + 0.8f;
        const float match = match_of(bike, s);
        // A line just picked by some robot counts for nothing at first and regains its full score
        // over 3 s, which spreads the robots out: after 1.5 s a score of 0.8 counts as 0.4.
        const float idle = float(tick - s.tick_last_picked) / TICKS_PER_SECOND;
        const float total = score[i] * clampf(idle / 3, 0, 1) + match;
        if (total > best) {
            best = total;
            chosen = i;
        }
        if (race_session.debug_level > 0 && i == LINE_SLOTS_PER_SEGMENT - 1)
            kobl_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", chosen, score[chosen],
                     match_of(bike, slots[chosen]), float(tick - slots[chosen].tick_last_picked) / TICKS_PER_SECOND);
    }
    LineSlot& c = slots[chosen];
    if (c.point_count > 0) {
        // Lines ending within 3 ft of the chosen one's end are marked as picked too, since a robot
        // on one of them would arrive at the same spot.
        const V3 end = at(c.points[c.point_count - 1]);
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            const LineSlot& s = slots[i];
            if (i != chosen && s.point_count > 0 && length(at(s.points[s.point_count - 1]) - end) <= 3)
                slots[i].tick_last_picked = tick;
        }
    }
    // Even an empty slot is stamped before the return, so its score drops to 0 and another slot
    // can win on the next tick.
    c.tick_last_picked = tick;
    if (c.point_count == 0) return;
    // Holds the ids of the last four segments' lines, segment k overwriting that of k - 4.
    bike->recent_line_ids[k & 3] = c.line_id;
    bike->robot_state[NEXT_SEGMENT] = k + 1;
    trim(bike);
    splice(bike, c);
    if (k != 0) return;
    const GrowArray<TrailPoint>& line = bike->followed_line;
    // The copies at the start of the first line lie on one spot and give no direction, so the
    // target is the first point more than 10 ft from there. If there is none it equals the count,
    // which makes the robot stand.
    int target = line.count;
    for (int i = 1; i < line.count && target == line.count; i++)
        if (length(at(line[i]) - at(line[0])) > 10) target = i;
    bike->robot_state[TARGET] = target;
    bike->robot_state[LAST_ADVANCE] = FIRST_PICK_ADVANCE_TICKS;
}

// The gate phase and the launch; 1 when it ended the tick.
int start_phase(Bike* bike) {
    const RaceSession& r = race_session;
    const float t = race_seconds(), drop = float(r.gate_drop_tick) / TICKS_PER_SECOND;
    // One value holds the whole state: 0 is not drawn yet, a positive value is the time of the
    // next change, and a negative one means the throttle is open until that time with its sign
    // removed.
    float& launch = bike->robot_launch_time;
    if (launch == 0) launch = 2 * uniform();
    if (r.tick < r.start_phase_ticks) {
        if (launch >= 0) {
            hold_on_gate(bike, 0);
            // Opens the throttle for 0.25 to 0.75 s; the other branch then closes it for 2 to 2.5
            // s, cut short at 5 s. Changing at 1.2 s with a draw of 0.5 stores -1.7, so it is open
            // until 1.7 s.
            if (t > launch) launch = -(t + 0.25f + 0.5f * uniform());
        } else {
            hold_on_gate(bike, 1);
            if (t > -launch) launch = std::fmin(t + 2 + 0.5f * uniform(), START_PHASE_SECONDS);
        }
        return 1;
    }
    // Whatever the waiting phase left behind, also a negative value, is replaced by a time from
    // 5.125 to 5.5 s.
    if (launch <= START_PHASE_SECONDS) launch = START_PHASE_SECONDS + 0.125f + 0.375f * uniform();
    if (t < drop && launch < drop) {
        hold_on_gate(bike, 0);
        if (t > launch) {
            const RobotPersonality& p = personalities[bike->robot_personality];
            // From now on the throttle stays open until the drop plus a reaction time from the
            // personality. With a drop at 8 s and delays of 0.2 to 0.4, the robot goes between 8.2
            // and 8.4 s. As launch is no longer before the drop, this draw is not repeated.
            launch = drop + p.launch_delay_min + (p.launch_delay_max - p.launch_delay_min) * uniform();
        }
        return 1;
    }
    if (t <= launch) {
        hold_on_gate(bike, 1);
        return 1;
    }
    if (t < launch + 2) {
        autopilot_set_speed_inputs(bike, t - launch);
        return 1;
    }
    return 0;
}

int jump_near(const Bike* bike, int v) {
    const GrowArray<TrailPoint>& line = bike->followed_line;
    const int end = v + 20 < line.count ? v + 20 : line.count;
    // Two negative speeds in a row are needed; a single one is passed over. The search covers 20
    // points from v on.
    for (int j = v; j < end; j++)
        if (line[j].speed < 0 && j + 1 < line.count && line[j + 1].speed < 0) return j;
    return -1;
}

void recover(Bike* bike) {
    const int tick = race_session.tick;
    GrowArray<TrailPoint>& line = bike->followed_line;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    // Time without an advance sets the means: up to 19 s the robot rides back, then it is pulled,
    // and after 40 s it gets an arbitrary point of its line as target and rides again with a fresh
    // clock. The remainder needs a line with points, which autopilot_tick has checked.
    if (float(tick - bike->robot_state[LAST_ADVANCE]) / TICKS_PER_SECOND > 40) {
        bike->robot_state[RECOVERY] = 3;
        bike->robot_state[TARGET] = tick % line.count;
        bike->robot_state[LAST_ADVANCE] = tick;
    }
    const int v = int(autopilot_line_progress(bike));
    const int j = jump_near(bike, v);
    const V3 target = at(line[bike->robot_state[TARGET]]);
    if (float(tick - bike->robot_state[LAST_ADVANCE]) / TICKS_PER_SECOND <= 19) {
        float sit = 0, limit = 0.5f;
        const float s = frame_speed(bike);
        if (s < 10) {
            sit = 1;
            limit = RECOVERY_SLOW_LEAN;
        } else if (s < 20) {
            // Joins the two limits without a step: 1/6 at 10 ft/s, 1/3 at 15 and 1/2 at 20.
            limit = ((s - 10) / 15 + 1.0f / 3) * 0.5f;
        }
        bike_set_sit(bike, sit);
        dVector3 local;
        // In the frame's own coordinates ahead is -z, so a target in front has a negative z and x
        // is its distance to the side.
        dBodyGetPosRelPoint(frame, target.x, target.y, target.z, local);
        const float x = float(local[0]), z = float(local[2]);
        const float lean = bike_lean_angle(frame);
        float want = x >= 0 ? -limit : limit;
        // A target about straight behind keeps the bike turning the way it
        // leans: chosen by the sign of x alone, the side flips from tick to
        // tick and the bike, weaving, rides straight away from its line.
        if (z > 0 && std::fabs(x) < 0.25f * z) want = lean >= 0 ? limit : -limit;
        // Within 45 degrees of straight ahead the lean is proportional to the angle: x = 2 and z =
        // -10 want -0.1.
        if (std::fabs(x) <= -z) want = clampf(0.5f * x / z, -limit, limit);
        // The count goes back to 3 while the target is more than about 14 degrees off the nose, or
        // a jump starts within 8 points, so normal control resumes only on a well-aimed approach.
        if (-z < 4 * std::fabs(x) || (j >= v && j < v + 8)) bike->robot_state[RECOVERY] = 3;
        dVector3 w;
        const dReal* wa = dBodyGetAngularVel(frame);
        dBodyVectorFromWorld(frame, wa[0], wa[1], wa[2], w);
        // The lean error sets a wanted roll rate of at most 4, and the steering answers the
        // difference from the actual rate. With no roll and 0.1 still to lean, it gives 2 * (0 -
        // 0.4) = -0.8.
        bike_set_steer(bike, clampf(2 * (float(w[2]) - clampf(4 * (want - lean), -4, 4)), -1, 1));
        // Stopping only for a slow bike falling over, past twice the slow lean
        // limit: at the limit itself the bike, held up by the feet down at a
        // lean its wheel does not turn into, would brake and start again for
        // ever below 10 ft/s, riding straight away from its target.
        const float desired = s < 10 && std::fabs(lean) > 2 * RECOVERY_SLOW_LEAN ? 0.0f : 15.0f;
        autopilot_speed_control(bike, s, desired);
        return;
    }
    V3 to = target - frame_pos(bike);
    to.y = 0;
    const float d = horizontal(to);
    // Level motion at 5 ft/s towards the target; with no distance left the velocity is 0, which
    // avoids a division by zero.
    const V3 velocity = d > 0 ? to * (5 / d) : V3{0, 0, 0};
    body_drive_velocity(bike->bodies[BIKE_BODY_FRONT_WHEEL], 2000, Vec3d(velocity.x, velocity.y, velocity.z));
    // An upward push in proportion to the mass takes weight off the wheels while the bike is
    // pulled.
    dBodyAddForce(frame, 0, 16 * bike->total_mass, 0);
    dJointID hinge = bike->joints[BIKE_JOINT_STEERING];
    // Turns the handlebars back to straight, with the turning rate as damping. Throttle, clutch
    // and brakes are released below so that they do not work against the pull.
    bike_set_steer(bike, clampf(-float(dJointGetHingeAngle(hinge) + dJointGetHingeAngleRate(hinge)) * 0.25f, -1, 1));
    bike_set_sit(bike, drive(bike));
    bike_set_throttle(bike, 0);
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
}

// The fastest used line of a segment with at least two points, or null.
const LineSlot* fastest_line(int k) {
    const LineSlot* slots = lines_segment(k);
    const LineSlot* best = nullptr;
    if (!slots) return nullptr;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (slots[i].point_count >= 2 && (!best || slots[i].time_a < best->time_a)) best = &slots[i];
    return best;
}

void gate_centre(const Bike* bike, float out[3]) {
    // On a track without gates the bike's own position stands in.
    if (!lap_track_has_gates()) {
        const V3 p = frame_pos(bike);
        out[0] = p.x, out[1] = p.y, out[2] = p.z;
        return;
    }
    const TimingGate* gate = lap_entry_gate(bike->gates_passed);
    for (int i = 0; i < 3; i++) out[i] = gate->centre[i];
}

void put(const TrailPoint& p, float out[3]) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }

}  // namespace

// The index is used as given, so callers must keep it below RACE_ROSTER_ROWS and not negative.
const RobotRosterRow& robot_roster_row(int i) { return roster[i]; }

const RobotPersonality& robot_personality(int index) {
    return personalities[index >= 0 && index < ROBOT_PERSONALITIES ? index : 0];
}

float autopilot_line_progress(const Bike* bike) {
    const GrowArray<TrailPoint>& line = bike->followed_line;
    const int n = line.count;
    if (n == 0) return 0;
    const V3 pos = frame_pos(bike), f = forward_of(bike);
    // The signed distance ahead of the bike along its heading; an index past the end uses the last
    // point.
    const auto ahead = [&](int k) { return dot(at(line[k < n ? k : n - 1]) - pos, f); };
    const int target = bike->robot_state[TARGET] < n ? bike->robot_state[TARGET] : n;
    // Walks back from the target to the nearest point behind the bike. With point 12 at -3 and
    // point 13 at 5 the result is 13 + 3 / 8 = 13.375, its whole part being the point after the
    // one left behind. It is 0 when no point is behind.
    for (int i = target - 1; i >= 0; i--) {
        const float fi = ahead(i);
        if (fi >= 0) continue;
        const float fn = ahead(i + 1);
        const float frac = fn - fi != 0 ? clampf(-fi / (fn - fi), 0, 1) : 0.0f;
        return float(i + 1) + frac;
    }
    return 0;
}

void autopilot_set_speed_inputs(Bike* bike, float x) {
    // x is the time since the launch: the clutch comes in over 0.25 s while the rider stands up,
    // and automatic shifting takes over at 0.1875 s.
    const float a = clampf(4 * x, 0, 1);
    if (a >= 0.75f)
        bike->options |= BIKE_FLAG_AUTO_SHIFT;
    else
        first_gear(bike);
    bike_set_throttle(bike, drive(bike));
    bike_set_sit(bike, (1 - a) * drive(bike));
    bike_set_clutch(bike, a);
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, 0);
    bike_set_steer(bike, 0);
}

void autopilot_line_target(Bike* bike, float out[3], int offset) {
    if (bike->robot_personality != 0) {
        const int t = bike->robot_state[TARGET];
        if (t < bike->followed_line.count)
            put(bike->followed_line[t], out);
        else
            gate_centre(bike, out);
        return;
    }
    // Bikes without a personality have no followed line, so the fastest line of the next gate's
    // segment is used. The offset limit ends the recursion below at the gate's centre after two
    // segments.
    const LineSlot* line = offset > 1 ? nullptr : fastest_line(autopilot_segment_for_gate(bike->gates_passed) + offset);
    if (!line) return gate_centre(bike, out);
    const V3 pos = frame_pos(bike);
    int m = 0;
    for (int i = 1; i < line->point_count; i++)
        if (length(at(line->points[i]) - pos) < length(at(line->points[m]) - pos)) m = i;
    const int n = line->point_count;
    // Nearest to the last point means this segment is done, so the next one is searched afresh.
    if (m == n - 1) return autopilot_line_target(bike, out, offset + 1);
    if (m + 4 < n) return put(line->points[m + 4], out);
    const LineSlot* next = fastest_line(autopilot_segment_for_gate(bike->gates_passed) + offset + 1);
    if (!next) return put(line->points[n - 1], out);
    // Carries the four-point lead over into the next segment: nearest point 18 of 20 leads to 22,
    // so to point 2 there, or to its last point if it is shorter.
    const int k = m + 4 - n < next->point_count - 1 ? m + 4 - n : next->point_count - 1;
    put(next->points[k], out);
}

void autopilot_tick(Bike* bike) {
    if (bike->robot_personality == 0) return;
    bike->options |= ROBOT_OPTION_BITS;
    // Advancing comes before picking, so a line that ends in this tick is replaced before the
    // target is tested below.
    autopilot_advance_target(bike);
    if (g_track.line_store) pick_line(bike);
    // Past this test the target is a valid index, which recover relies on when it reads the line.
    if (bike->robot_state[TARGET] >= bike->followed_line.count) return stand_braking(bike);
    // The launch has the controls until 5 s after the drop at the latest; when start_phase returns
    // 0 the robot rides normally in the same tick.
    if (race_seconds() < float(race_session.gate_drop_tick) / TICKS_PER_SECOND + 5 && start_phase(bike)) return;
    if (bike->robot_state[RECOVERY] == 0)
        autopilot_control_step(bike);
    else
        recover(bike);
}
