// rabbithill's learned lines, made by riding: a path-following rider of the
// generator's own rides the track in the game's own simulation along the
// designed centre line at a novice's, an amateur's and an expert's pace, and
// race control's line recorder learns its laps as it learns a player's. The
// rider looks ahead along the loop for the speed it can hold through the
// turns, aims at a point ahead on the line, and asks the bike for the lean
// that carries it there. It still falls now and then; a race stops at its
// rider's first mishap, keeping what it taught, and races are ridden until
// every segment has its lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "datagen.h"
#include "files/vfs.h"
#include "rabbithill.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/steering.h"
#include "sim/track.h"

namespace {

struct Pace {
    float grip;  // share of the turns' grip-limited speed
    float top;   // ft/s
};

// Novice, amateur, expert.
const Pace kPaces[LINE_SKILLS] = {{0.55f, 30}, {0.68f, 34}, {0.78f, 37}};
// The whoops are ridden slowly at every pace, and so are the fallen starting
// gates on the laps after the first (their grates throw a fast bike over);
// the jumps at no more than a novice's top speed, from 10 ft before a
// take-off to 80 ft after it, past the landing: faster, the rider lands
// leaning and goes down in the turns that follow.
constexpr float kWhoopsFrom = 2090, kWhoopsTo = 2240, kWhoopsSpeed = 20;
constexpr float kGatesBefore = 15, kGatesAfter = 25;
constexpr float kJumpSpeed = 30, kJumpBefore = 10, kJumpAfter = 80;
constexpr int kLaps = 3;  // the third lap's start teaches the second lap's last segment
// Races per pace, each starting from the lines the last one saved, until
// every segment holds this many lines (two races' first laps).
constexpr int kLinesWanted = 2;
constexpr int kMaxRaces = 12;
constexpr float kBraking = 12;  // ft/s^2 the rider plans to slow down by

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Signed curvature of the loop at arc length s (1/ft).
float curvature(float s) {
    const RabbitHillPoint a = rabbithill_at(s - 6), b = rabbithill_at(s + 6);
    return (a.fx * b.fz - a.fz * b.fx) / 12;
}

float corner_speed(float s, const Pace& pace) {
    const RabbitHill& d = rabbithill_design();
    const float u = std::fmod(s, d.length);
    if (u >= kWhoopsFrom && u < kWhoopsTo) return kWhoopsSpeed;
    if (u >= d.gate_s - kGatesBefore && u < d.gate_s + kGatesAfter) return kWhoopsSpeed;
    for (const TrackFace& f : d.faces)
        if (f.rise > 0 && u >= f.from - kJumpBefore && u < f.to + kJumpAfter) return std::fmin(pace.top, kJumpSpeed);
    const float k = std::fabs(curvature(s));
    return k > 1e-5f ? pace.grip * std::sqrt(32 / k) : pace.top;
}

// The speed the rider wants at s: what it can still slow down from for
// every turn of the next 100 ft.
float wanted_speed(float s, const Pace& pace) {
    float v = pace.top;
    for (float d = 0; d <= 100; d += 4) {
        const float c = corner_speed(s + d, pace);
        v = std::fmin(v, std::sqrt(c * c + 2 * kBraking * d));
    }
    return v;
}

// Steering that rolls the bike toward a lean: the roll rate asked for grows
// with the lean still missing, and the front wheel is turned under the bike
// to get it (steering into its own track when the rate is right).
float steer_to_lean(const Bike* bike, float target) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    const dReal* wa = dBodyGetAngularVel(frame);
    dVector3 w;
    dBodyVectorFromWorld(frame, wa[0], wa[1], wa[2], w);
    const float roll_rate = float(w[2]);
    const float rate = clampf((target - bike_lean_angle(frame)) * 4, -3.14159f, 3.14159f);
    const float own_track = bike_steering_servo(bike, bike_front_slip_angle(bike));
    if (!wheel_touches(bike->front_wheel)) return clampf(own_track, -1, 1);
    const float push = 4 * (roll_rate - rate + clampf(rate - roll_rate, -0.125f, 0.125f));
    const float* slip = bike->front_wheel.contact.point_velocity;
    const float sliding = std::sqrt(slip[0] * slip[0] + slip[1] * slip[1] + slip[2] * slip[2]);
    const float grip = clampf((4 - sliding) / 4, 0, 1);
    return clampf(own_track + (push - own_track) * grip, -1, 1);
}

// In the air the rider levels the bike: the rear brake lifts a rising
// nose back down, the throttle raises a falling one.
void level_in_the_air(Bike* bike) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    const dReal* wa = dBodyGetAngularVel(frame);
    dVector3 w;
    dBodyVectorFromWorld(frame, wa[0], wa[1], wa[2], w);
    const float front = float(dBodyGetPosition(bike->bodies[BIKE_BODY_FRONT_WHEEL])[1]);
    const float rear = float(dBodyGetPosition(bike->bodies[BIKE_BODY_REAR_WHEEL])[1]);
    const int nose_up = front > rear + 0.5f || w[0] > 0.2;
    bike_set_front_brake(bike, 0);
    bike_set_rear_brake(bike, nose_up ? 1.0f : 0.0f);
    bike_set_throttle(bike, nose_up ? 0.0f : 1.0f);
}

struct PathRider {
    Pace pace;
    float s;  // arc length reached, unwrapped

    void find_place(const dReal* p) {
        float best = 1e30f, at = s;
        for (float d = -20; d <= 40; d += 0.5f) {
            const RabbitHillPoint q = rabbithill_at(s + d);
            const float dx = q.x - float(p[0]), dz = q.z - float(p[2]);
            if (dx * dx + dz * dz < best) {
                best = dx * dx + dz * dz;
                at = s + d;
            }
        }
        s = at;
    }

    void ride(Bike* bike, int riding) {
        dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
        const dReal* p = dBodyGetPosition(frame);
        const dReal* vel = dBodyGetLinearVel(frame);
        const float v = float(std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]));
        find_place(p);
        if (!riding) {
            bike_set_clutch(bike, 0);
            bike_set_front_brake(bike, 1);
            bike_set_rear_brake(bike, 1);
            bike_set_throttle(bike, 0);
            return;
        }
        const float look = 12 + 0.5f * v;
        const RabbitHillPoint aim = rabbithill_at(s + look);
        dVector3 local;
        dBodyGetPosRelPoint(frame, aim.x, p[1], aim.z, local);
        const float x = float(local[0]), ahead = -float(local[2]);
        const float dist = std::fmax(std::sqrt(x * x + ahead * ahead), 1.0f);
        const float bend = 2 * x / (dist * dist);  // the arc through the aim point
        const float lean = v < 8 ? 0.0f : clampf(-std::atan(v * v * bend / 32), -0.8f, 0.8f);
        bike_set_steer(bike, steer_to_lean(bike, lean));
        const float gap = wanted_speed(s, pace) - v;
        bike_set_clutch(bike, 1);
        bike_set_sit(bike, 0);
        if (!wheel_touches(bike->rear_wheel)) return level_in_the_air(bike);
        bike_set_throttle(bike, gap > 2 ? 1.0f : clampf(0.2f + gap / 2, 0, 1));
        const float brake = clampf(-gap / 6, 0, 1);
        bike_set_front_brake(bike, brake);
        bike_set_rear_brake(bike, brake);
    }
};

// The track folder copied into a home folder of the generator's own, where
// the game looks for a track and saves its lines; no lines of an earlier
// build go with it.
int prepare_home(DataSet& set, const std::string& home) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    const std::filesystem::path to = home + "/Rutline/rabbithill";
    std::filesystem::create_directories(to, ec);
    for (const auto& entry : std::filesystem::directory_iterator(dataset_file(set, "rabbithill"), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lines_", 0) == 0) continue;
        std::filesystem::copy_file(entry.path(), to / name, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            fprintf(stderr, "datagen: can't copy '%s'\n", entry.path().c_str());
            return 0;
        }
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    vfs_reset();
    return 1;
}

// A crash counts from its first tick: the mishap it leads to can be cleared
// by a gate reached in the same tick.
int fell(const Bike* bike) { return bike_had_mishap(bike) || bike->crash_timer > 0; }

// Laps of one pace, learned by the recorder as they are ridden, up to the
// rider's first mishap (a fall, a part of the bike or rider on the ground, a
// stop). The recorder leaves out the segment of a mishap, but the line of the
// segment before it, stored when the fallen segment ends, would count the
// fall in its second time; and a rider who lost the track skips gates. So
// the race stops there, before that line is stored. 0 when the race could not
// be ridden or its laps were not done in time.
int ride_laps(int skill) {
    int lineup[RACE_MAX_RIDERS] = {1};
    if (!race_start(lineup, 0, 0, 0, kLaps, skill)) return 0;
    RaceSession& r = race_session;
    Bike* bike = r.bikes[0];
    if (!bike) return 0;
    bike_set_auto_shift(bike, 1);
    bike_set_auto_dab(bike, 1);
    bike_set_stop_wheelies(bike, 3);
    PathRider rider{kPaces[skill], rabbithill_design().gate_s};
    const int limit = r.gate_drop_tick + kLaps * 240 * TICKS_PER_SECOND;
    while (!bike->finished && r.tick < limit && !fell(bike)) {
        rider.ride(bike, r.tick >= r.gate_drop_tick);
        race_tick();
    }
    if (bike->finished || fell(bike)) return 1;
    fprintf(stderr, "datagen: the %s rider did not finish its laps\n", lines_file_name(skill));
    return 0;
}

// The fewest lines any segment of the store holds.
int fewest_lines() {
    int fewest = LINE_SLOTS_PER_SEGMENT;
    for (int k = 0; k < lines_segment_count(); k++) {
        const LineSlot* slots = lines_segment(k);
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += slots[i].point_count > 0;
        fewest = std::min(fewest, n);
    }
    return fewest;
}

// Races of one pace until every segment has its lines; robots cannot ride a
// segment without one.
int ride_pace(int skill) {
    for (int race = 0; race < kMaxRaces; race++) {
        if (!ride_laps(skill)) return 0;
        if (fewest_lines() >= kLinesWanted) return 1;
    }
    const int fewest = fewest_lines();
    fprintf(stderr, "datagen: after %d races of the %s rider a segment has %d lines\n", kMaxRaces,
            lines_file_name(skill), fewest);
    return fewest > 0;
}

}  // namespace

int datagen_rabbithill_lines(DataSet& set) {
    const std::string saved_home = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    if (!prepare_home(set, set.stage_dir + "/lines-home")) return 0;
    dInitODE2(0);
    physics_world_create();
    static const RaceHooks hooks = [] {
        RaceHooks h{};
        h.chosen_track = [](void*) -> const char* { return "rabbithill"; };
        return h;
    }();
    race_hooks_install(&hooks);
    race_install_sim_hooks();
    int ok = 1;
    for (int skill = 0; skill < LINE_SKILLS && ok; skill++) {
        ok = ride_pace(skill);
        const std::string path = dataset_file(set, std::string("rabbithill/") + lines_file_name(skill));
        ok = ok && lines_write_file(path.c_str());
        lines_store_empty();  // the next pace starts from no lines
    }
    race_free_riders();
    if (g_track.name) track_free();
    race_session = RaceSession{};
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
    setenv("XDG_DATA_HOME", saved_home.c_str(), 1);
    vfs_reset();
    return ok;
}
