// rabbithill's learned lines, made by riding. A rider of the generator's own
// rides the track in the game's own simulation at a novice's, an amateur's
// and an expert's pace, and race control's line recorder learns its laps as
// it learns a player's. The rider is the robots' own control step following
// a planned line: one of three lanes along the track's centre line (from its
// starting gate across the start pad into the gate's lane), straight over
// the jumps, with the speed a rider of the skill holds there (its top speed,
// the lean it dares against the berms, braking ahead of the turns, each jump
// at a speed it lands from, the whoops and the fallen starting gates at a
// speed it rides them at), sampled a quarter second apart as the lines are.
// So a robot following a recorded line asks for what the recording rider
// did, and its throttle, clutch and gears are the recording rider's. Where
// the rider falls, the plan is slowed there and ridden again; then whole
// laps in every lane at two paces and every gate's start are learned.
// Robots race on the lines with learning on, so that the lines carry their
// runs and failures; where those robots fall with no other bike near, the
// plan is slowed there and the lines are made and raced again. Each skill
// rides in a process of its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "datagen.h"
#include "files/vfs.h"
#include "rabbithill.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/track.h"

namespace {

constexpr float kGravity = 32;
enum { kTarget = 1, kLastAdvance = 2, kRecovery = 3 };  // a rider's robot state

struct Skill {
    float lean;     // corner speed = lean x sqrt(32 R)
    float top;      // ft/s
    float braking;  // ft/s^2 planned
    float whoops;   // ft/s through the whoops
    float jump;     // share of a tabletop's clearing speed at take-off
    float double_jump;  // and of a double's
    float gates;        // ft/s over the fallen starting gates
    float throttle;     // share of the bike's acceleration asked for
};

// Novice, amateur, expert. The amateur keeps a lower top speed than the
// expert but brakes late and skims the whoops, so that it rides most of a
// lap above first gear; the expert dares more lean against the berms and
// crosses the fallen gates faster, which keeps a clear gap between them.
const Skill kSkills[LINE_SKILLS] = {
    {0.76f, 52, 9, 14, 0.80f, 0.90f, 22, 0.55f},
    {1.00f, 55, 12, 20, 0.95f, 0.98f, 25, 1.00f},
    {1.10f, 95, 32, 30, 1.00f, 1.00f, 40, 1.00f},
};

constexpr float kStep = 1;            // ft between plan samples
constexpr float kPointSeconds = 0.25f;  // a line point per quarter second, as recorded
constexpr float kBin = 50;            // ft of the lap per calibration bin
constexpr float kWhoopsFrom = 2100, kWhoopsTo = 2245;
constexpr float kGatesBefore = 20, kGatesAfter = 25;
constexpr float kLaunchDelay = 0.3f;  // s after the drop, as a robot's
constexpr int kCalibrationRides = 16;
// The starts: the gates' spread kept at this share over the wide run from
// kRunFrom to kRunTo, then into the gate's lane by kLaneFrom.
constexpr float kRunShare = 0.85f, kRunFrom = 390, kRunTo = 515, kLaneFrom = 760;
// Robot races per round of the lines, their robots and laps; rounds at most,
// and the falls of a round's races below which the lines stand.
constexpr int kRobotRaces = 4, kRobots = 6, kRaceLaps = 3, kRounds = 3;
constexpr int kLoneFallsAllowed = 1;  // falls with no other bike near
constexpr int kRaceSeed = 90001;
constexpr const char* kRiderModel = "kx250f";
constexpr float kChordBefore = 40, kChordAfter = 5;  // ft: the straight path over a jump
constexpr int kChordBlend = 25;                      // samples (ft) of the blend at its ends

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float smooth01(float t) {
    t = clampf(t, 0, 1);
    return t * t * (3 - 2 * t);
}
float lap_position(float s) {
    const float L = rabbithill_design().length;
    return std::fmod(std::fmod(s, L) + L, L);
}

// The lateral place across the start pad of starting gate g (to the left
// of the direction of travel), as the track's gates stand.
float gate_offset(int g) { return (float(g % RABBITHILL_START_GATES) - (RABBITHILL_START_GATES - 1) / 2.0f) * 3.4f; }

// A jump: its take-off face, and the speed at its lip that carries a bike
// over its table or gap onto the landing.
struct Jump {
    float from, lip, speed, lands;
    int gap;  // a double: landing short is landing in its gap
};

std::vector<Jump> jumps() {
    std::vector<Jump> out;
    const RabbitHill& d = rabbithill_design();
    for (size_t i = 0; i < d.faces.size(); i++) {
        const TrackFace& f = d.faces[i];
        if (f.rise < 4) continue;
        // The landing: the next face down that ends lower.
        float land = f.to + 30;
        int gap = 0;
        for (size_t k = i + 1; k < d.faces.size(); k++) {
            if (d.faces[k].rise > 0) gap = 1;
            if (d.faces[k].rise < -3) {
                land = 0.5f * (d.faces[k].from + d.faces[k].to);
                break;
            }
        }
        const float angle = std::atan(f.rise / (f.to - f.from - 6));
        const float range = land - f.to;
        out.push_back({f.from, f.to, std::sqrt(range * kGravity / std::sin(2 * angle)), land, gap});
    }
    return out;
}

struct Plan {
    int skill, gate;
    float lane;                // ft to the left of the centre line
    float pace;                // share of the skill's speeds
    std::vector<float> slow;   // per lap bin: share kept after falls there
    float from, to;            // arc length, unwrapped
};

struct Sample {
    float s, x, y, z, v;
    int air;
};

// The planned path and speeds every foot from the gate to the plan's end.
std::vector<Sample> plan_samples(const Plan& p) {
    const Skill& k = kSkills[p.skill];
    const RabbitHill& d = rabbithill_design();
    const std::vector<Jump> js = jumps();
    std::vector<Sample> out;
    const float across = gate_offset(p.gate);
    for (float s = p.from; s <= p.to; s += kStep) {
        const RabbitHillPoint c = rabbithill_at(s);
        // Straight ahead from the gate, then a little in, so that a full
        // field crosses the wide run over the first jump abreast, then into
        // the lane.
        float o = p.lane;
        if (s < d.length) {
            const float run = across * kRunShare;
            o = s < kRunFrom ? across + (run - across) * smooth01((s - (d.gate_s + 40)) / (kRunFrom - (d.gate_s + 40)))
                             : run + (p.lane - run) * smooth01((s - kRunTo) / (kLaneFrom - kRunTo));
        }
        Sample q{s, c.x + c.fz * o, c.height - c.bank * o + 2.5f, c.z - c.fx * o, k.top * p.pace, 0};
        out.push_back(q);
    }
    const int n = int(out.size());
    // Jumps are ridden straight: the bike flies straight, so the path runs
    // on the chord from before the take-off to the landing, met smoothly.
    for (const Jump& j : js)
        for (float lap = 0; lap < p.to; lap += d.length) {
            const float a = lap + j.lip - kChordBefore, b = lap + j.lands + kChordAfter;
            const int ia = int((a - p.from) / kStep), ib = int((b - p.from) / kStep);
            if (ia - kChordBlend < 0 || ib + kChordBlend >= n) continue;
            const Sample A = out[size_t(ia)], B = out[size_t(ib)];
            for (int i = ia - kChordBlend; i <= ib + kChordBlend; i++) {
                const float t = clampf(float(i - ia) / float(ib - ia), 0, 1);
                const float w = i < ia ? smooth01(float(i - (ia - kChordBlend)) / kChordBlend)
                                       : i > ib ? smooth01(float(ib + kChordBlend - i) / kChordBlend) : 1.0f;
                Sample& q = out[size_t(i)];
                q.x += (A.x + (B.x - A.x) * t - q.x) * w;
                q.z += (A.z + (B.z - A.z) * t - q.z) * w;
            }
        }
    // Turns: the lean the skill dares, from the path's own curvature.
    std::vector<float> corner(size_t(n), 1e9f);
    for (int i = 0; i < n; i++) {
        const int a = std::max(i - 8, 0), b = std::min(i + 8, n - 1);
        if (b - a < 4) continue;
        const int m = (a + b) / 2;
        const float ax = out[m].x - out[a].x, az = out[m].z - out[a].z, bx = out[b].x - out[m].x, bz = out[b].z - out[m].z;
        const float la = std::hypot(ax, az), lb = std::hypot(bx, bz);
        const float turn = std::fabs(std::asin(clampf((ax * bz - az * bx) / (la * lb), -1, 1)));
        const float k_turn = turn / (0.5f * (la + lb));
        // A berm leans the ground into the turn: the lean the skill dares
        // is taken against the berm's face.
        const float t = k.lean * k.lean, berm = std::tan(std::fabs(rabbithill_at(out[size_t(i)].s).bank));
        const float tan_lean = (t + berm) / std::fmax(1 - t * berm, 0.2f);
        if (k_turn > 1e-5f) corner[size_t(i)] = p.pace * std::sqrt(tan_lean * kGravity / k_turn);
    }
    for (int i = 0; i < n; i++) {
        float v = out[size_t(i)].v;
        for (int j = std::max(i - 10, 0); j <= std::min(i + 10, n - 1); j++) v = std::fmin(v, corner[size_t(j)]);
        const float u = lap_position(out[size_t(i)].s);
        if (u >= kWhoopsFrom && u < kWhoopsTo) v = std::fmin(v, k.whoops * p.pace);
        if (out[size_t(i)].s > d.length && u >= d.gate_s - kGatesBefore && u < d.gate_s + kGatesAfter)
            v = std::fmin(v, k.gates);
        for (const Jump& j : js) {
            const float share = j.gap ? k.double_jump : k.jump;
            if (u >= j.from - 60 && u < j.lip) v = std::fmin(v, j.speed * share * p.pace);
            if (u >= j.lip && u < j.lands) {
                v = std::fmin(v, j.speed * share * p.pace);
                out[size_t(i)].air = 1;
            }
        }
        v *= p.slow[size_t(u / kBin)];
        out[size_t(i)].v = v;
    }
    // Braking ahead of the turns, then what the bike can gain from a
    // standing start.
    for (int i = n - 2; i >= 0; i--)
        out[size_t(i)].v = std::fmin(out[size_t(i)].v, std::sqrt(out[size_t(i + 1)].v * out[size_t(i + 1)].v + 2 * k.braking * kStep));
    out[0].v = 0;
    for (int i = 1; i < n; i++) {
        const float v0 = out[size_t(i - 1)].v;
        const float a = k.throttle * std::fmax(24 - 0.28f * v0, 4.0f);
        out[size_t(i)].v = std::fmin(out[size_t(i)].v, std::sqrt(v0 * v0 + 2 * a * kStep));
    }
    return out;
}

// The plan as a line: a point a quarter second apart along it; points
// where the bike is planned in the air carry negative speeds.
std::vector<TrailPoint> plan_line(const std::vector<Sample>& samples, std::vector<float>* arc) {
    std::vector<TrailPoint> line;
    float t = 0, next = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        const Sample& q = samples[i];
        if (t >= next) {
            line.push_back({q.x, q.y, q.z, q.air ? -std::fmax(q.v, 1.0f) : q.v, 0});
            arc->push_back(q.s);
            next += kPointSeconds;
        }
        t += kStep / std::fmax(q.v, 2.0f);
    }
    return line;
}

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

void hold_on_gate(Bike* bike, float throttle) {
    bike_set_clutch(bike, 0);
    bike_set_front_brake(bike, 1);
    bike_set_rear_brake(bike, 1);
    bike_set_steer(bike, 0);
    bike_set_sit(bike, 1);
    bike_set_throttle(bike, throttle);
    bike->options &= uint8_t(~BIKE_FLAG_AUTO_SHIFT);
    bike->gear = bike->model.gear_ratios[1] > 0 ? 1 : 0;
}

// One ride of a plan, learned by the recorder as it is ridden (unless
// learning is off), up to the rider's first mishap (a fall, a part of the
// bike or rider on the ground, a stop, no progress): the line of the
// segment before a fallen one would count the fall in its second time. The
// result is the arc length of the mishap, or a negative number when the
// plan was ridden to its end.
float ride(const Plan& p, int laps) {
    int lineup[RACE_MAX_RIDERS] = {};
    lineup[p.gate] = 1;
    if (!race_start(lineup, 0, 0, 0, laps, p.skill)) return 0;
    RaceSession& r = race_session;
    Bike* bike = r.bikes[p.gate];
    if (!bike) return 0;
    std::vector<float> arc;
    const std::vector<TrailPoint> line = plan_line(plan_samples(p), &arc);
    for (const TrailPoint& q : line) grow_array_push(&bike->followed_line, q);
    const float drop = float(r.gate_drop_tick) / TICKS_PER_SECOND, launch = drop + kLaunchDelay;
    const int limit = r.gate_drop_tick + int(arc.size()) * TICKS_PER_SECOND;
    while (r.tick < limit) {
        const float t = float(r.tick) / TICKS_PER_SECOND;
        bike->options |= BIKE_FLAG_STOP_WHEELIES | BIKE_FLAG_FRONT_ANTILOCK | BIKE_FLAG_REAR_ANTILOCK | BIKE_FLAG_AUTO_SHIFT;
        // The segment of the start is learned from the drop on, not from
        // the wait on the gate.
        if (r.tick == r.gate_drop_tick) {
            grow_array_clear(&bike->trail_a);
            grow_array_clear(&bike->trail_b);
        }
        autopilot_advance_target(bike);
        const int target = bike->robot_state[kTarget];
        if (target + 1 >= int(line.size())) return -1;
        if (t <= launch) {
            hold_on_gate(bike, t < drop - 1.5f ? 0.0f : 1.0f);
            bike->robot_state[kLastAdvance] = r.tick;
        } else if (t < launch + 2) {
            autopilot_set_speed_inputs(bike, t - launch);
            bike->robot_state[kLastAdvance] = r.tick;
        } else {
            autopilot_control_step(bike);
        }
        race_tick();
        if (fell(bike) || bike->robot_state[kRecovery] != 0) {
            const int v = int(autopilot_line_progress(bike));
            return arc[size_t(std::min<int>(v, int(arc.size()) - 1))];
        }
        if (bike->finished) return -1;
    }
    return arc.back();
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


// The whole laps of one skill: its plan slowed where it falls until a ride
// of two laps is clean, then learned from every gate.
// Three lanes across the track, apart by more than the 3 ft within which
// lines ending together are taken as one: robots reaching a segment's end
// together spread over them. The gates' starts lead into the lanes in
// their order across the pad, a third of them into each.
const float kLanes[] = {-3.5f, 0, 3.5f};
constexpr int kLaneCount = 3;
const float kPaces[] = {1.0f, 0.95f};
const int kLapGates[kLaneCount] = {3, 4, 5};  // the whole laps' gates, one into each lane

Plan lap_plan(int skill, int gate, const std::vector<float>& slow) {
    const RabbitHill& d = rabbithill_design();
    // Two laps and the third's first segments: the line of a lap's last
    // segment is stored when the next segment ends, and the rider's target
    // runs up to 60 ft ahead of it.
    return Plan{skill, gate, kLanes[gate % kLaneCount], 1.0f, slow, d.gate_s,
                d.length * 2 + d.checkpoint_s[4] + 100};
}

// The skill's plan slowed where its rider falls until it rides two laps
// cleanly twice running; 0 when it never does.
int calibrate(int skill, std::vector<float>* slow) {
    race_session.no_learn = 1;
    int clean = 0;
    for (int n = 0; n < kCalibrationRides && clean < 2; n++) {
        const Plan p = lap_plan(skill, kLapGates[n % kLaneCount], *slow);
        const float at = ride(p, 3);
        if (at < 0) {
            clean++;
            continue;
        }
        clean = 0;
        const float u = lap_position(at);
        for (float b = u - 150; b <= u + 20; b += kBin) (*slow)[size_t(lap_position(b) / kBin)] *= 0.93f;
    }
    return clean >= 2;
}

// The arc length of the centre line nearest a point.
float arc_of(float x, float z) {
    const RabbitHill& d = rabbithill_design();
    size_t best = 0;
    float nearest = 1e30f;
    for (size_t i = 0; i < d.x.size(); i++) {
        const float dx = d.x[i] - x, dz = d.z[i] - z;
        if (dx * dx + dz * dz < nearest) nearest = dx * dx + dz * dz, best = i;
    }
    return d.s[best];
}

// Robot races on the store's lines, learning on: the race control's own
// crediting gives the lines their runs and failures. Every robot is the
// "tester", whose exploration spreads the runs over the lines. The result
// is where robots fell that no other bike had touched in the second
// before.
void robot_races(int skill, int first_race, std::vector<float>* falls) {
    race_session.no_learn = 0;
    for (int n = 0; n < kRobotRaces; n++) {
        race_session.practice = 1;
        race_session.tick = kRaceSeed + 7 * (first_race + n);
        int lineup[RACE_MAX_RIDERS] = {};
        // Half the races start from the other gates.
        for (int i = 0; i < kRobots; i++) lineup[(n % 2) * kRobots + i] = 2;
        if (!race_start(lineup, 0, 0, 0, kRaceLaps, skill)) break;
        race_session.practice = 0;
        RaceSession& r = race_session;
        int crashed[RACE_MAX_RIDERS] = {};
        const int bound = r.gate_drop_tick + kRaceLaps * 240 * TICKS_PER_SECOND;
        while (!r.results_final && r.tick < bound) {
            race_tick();
            for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
                const Bike* b = r.bikes[slot];
                if (!b || b->finished) continue;
                if (b->crash_timer > 0 && !crashed[slot] && r.tick - b->last_bike_contact_tick > TICKS_PER_SECOND) {
                    const dReal* p = dBodyGetPosition(b->bodies[BIKE_BODY_FRAME]);
                    falls->push_back(arc_of(float(p[0]), float(p[2])));
                }
                crashed[slot] = b->crash_timer > 0;
            }
        }
    }
}

// The skill's lines learned afresh from rides of its plan: whole laps in
// every lane at the skill's paces, and every other
// gate's start into its lane, to the end of the segment after it.
void learn_lines(int skill, const std::vector<float>& slow) {
    const RabbitHill& d = rabbithill_design();
    lines_store_empty();
    std::error_code ec;
    std::filesystem::remove(std::string(getenv("XDG_DATA_HOME")) + "/Rutline/rabbithill/" + lines_file_name(skill), ec);
    race_session.no_learn = 0;
    for (int lane = 0; lane < kLaneCount; lane++)
        for (float pace : kPaces) {
            Plan p = lap_plan(skill, kLapGates[lane], slow);
            p.pace = pace;
            ride(p, 3);
        }
    for (int g = 0; g < RABBITHILL_START_GATES; g++) {
        if (std::find(kLapGates, kLapGates + kLaneCount, g) != kLapGates + kLaneCount) continue;
        Plan p = lap_plan(skill, g, slow);
        p.to = d.checkpoint_s[4] + 100;
        ride(p, 1);
    }
}

int ride_skill(int skill) {
    const RabbitHill& d = rabbithill_design();
    std::vector<float> slow(size_t(d.length / kBin) + 1, 1.0f);
    if (!calibrate(skill, &slow)) {
        fprintf(stderr, "datagen: the %s rider never rode two clean laps\n", lines_file_name(skill));
        return 0;
    }
    // Where the robots following the lines fall, the plan is slowed, and
    // the lines are made again and raced again.
    for (int round = 0;; round++) {
        learn_lines(skill, slow);
        if (fewest_lines() == 0) return 0;
        std::vector<float> falls;
        robot_races(skill, round * kRobotRaces, &falls);
        if (round + 1 >= kRounds || int(falls.size()) <= kLoneFallsAllowed) break;
        for (float at : falls) {
            const float u = lap_position(at);
            for (float b = u - 150; b <= u + 20; b += kBin) slow[size_t(lap_position(b) / kBin)] *= 0.96f;
        }
    }
    return 1;
}

// One skill's lines, in a process of its own: its own home folder, physics
// world and race session, so that the skills ride at once and each file is
// the same whichever finishes first.
int skill_lines(DataSet& set, int skill) {
    if (!prepare_home(set, set.stage_dir + "/lines-home-" + std::to_string(skill))) return 0;
    dInitODE2(0);
    physics_world_create();
    static const RaceHooks hooks = [] {
        RaceHooks h{};
        h.chosen_track = [](void*) -> const char* { return "rabbithill"; };
        // The recording rider rides a four-stroke of the robots' roster.
        h.player_look = [](void*, RiderLook* look) { look->model = kRiderModel; };
        return h;
    }();
    race_hooks_install(&hooks);
    race_install_sim_hooks();
    const std::string path = dataset_file(set, std::string("rabbithill/") + lines_file_name(skill));
    return ride_skill(skill) && lines_write_file(path.c_str());
}

}  // namespace

int datagen_rabbithill_lines(DataSet& set) {
    fflush(stdout);
    fflush(stderr);
    pid_t children[LINE_SKILLS];
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        children[skill] = fork();
        if (children[skill] == 0) {
            const int ok = skill_lines(set, skill);
            fflush(stderr);
            _exit(ok ? 0 : 1);
        }
        if (children[skill] < 0) fprintf(stderr, "datagen: can't start the %s rider\n", lines_file_name(skill));
    }
    int ok = 1;
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        int status = 1;
        if (children[skill] < 0 || waitpid(children[skill], &status, 0) != children[skill] || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            ok = 0;
    }
    return ok;
}
