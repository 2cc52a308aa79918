// Whole robot races on "rabbithill" with the shipped lines, driven through
// race_start and race_tick as the game drives them, learning off as with
// "--nolearn": the figures that tell whether racing the robots is any good.
// Each race is one draw: race start seeds its random sequence from the tick
// of the race being left, so a different tick before it gives a different
// roster, gate drop and launches. Per skill and field size it prints the
// mean lap and its spread, lap 1 against lap 2, crashes per robot-lap,
// recovery seconds per lap, the share of riding time in first gear, and, with
// every skill raced on the same draws, how often one race keeps
// expert < amateur < novice and by how much.
//
//   robot_races [--skill 0|1|2|all] [--robots N] [--laps N] [--races N]
//               [--first N] [--jobs N] [--lines DIR] [--data DIR] [--verbose]
//               [--crashes] [--trace SECONDS]
//
// --lines DIR races the "lines_*" files of DIR instead of the shipped ones;
// --data DIR the whole data set of another game folder (its track too);
// --jobs N runs races in N processes at once; --crashes prints every crash
// as it happens (several jobs print theirs in any order); --trace S prints
// every bike's place and speed twice a second for S seconds after the drop.
// --verbose adds, per store segment, the crashes, the seconds bikes touch
// one another and the share of riding in first gear.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_world.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/physics.h"
#include "sim/track.h"

namespace {

constexpr int kMaxLaps = 8;
constexpr int kSegments = 64;

struct Options {
    int skill = -1;  // -1: every skill on the same draws
    int robots = 3, laps = 2, races = 12, first = 0, jobs = 1, verbose = 0, crashes = 0;
    float trace = 0;  // seconds after the drop during which every bike's place is printed
    std::string lines, data;
};

// One robot's race, sent from a child process as plain bytes.
struct RobotFigures {
    float laps[kMaxLaps];  // seconds, 0 when not completed
    int crashes;
    int recovery_ticks;
    int pushed_ticks;      // recovery past its ride-back window
    int riding_ticks;      // on the move, not crashed, not finished
    int first_gear_ticks;
    int finished;
    int personality;
    int crash_segments[kSegments];
    int segment_riding_ticks[kSegments], segment_first_gear_ticks[kSegments];
    int segment_contact_ticks[kSegments];  // ticks touching another bike
};

struct RaceFigures {
    int skill, draw, robots, completed;
    RobotFigures robot[RACE_MAX_RIDERS];
};

const char* skill_name(int skill) { return skill == 0 ? "novice" : skill == 1 ? "amateur" : "expert"; }

void use_lines_from(const std::string& dir) {
    const std::filesystem::path to = std::filesystem::path(getenv("XDG_DATA_HOME")) / "Rutline" / "rabbithill";
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        const std::filesystem::path from = std::filesystem::path(dir) / lines_file_name(skill);
        std::filesystem::copy_file(from, to / lines_file_name(skill), std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec) fprintf(stderr, "robot_races: can't copy %s\n", from.c_str());
    }
}

void end_race() {
    race_free_riders();
    demo_close_all();
    lines_store_empty();
    if (g_track.name) track_free();
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
    race_session = RaceSession{};
}

float frame_speed(const Bike* b) {
    const dReal* v = dBodyGetLinearVel(b->bodies[BIKE_BODY_FRAME]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

RaceFigures run_race(const Options& o, int skill, int draw) {
    RaceFigures out{};
    out.skill = skill;
    out.draw = draw;
    out.robots = o.robots;
    bench_world_create();
    if (!o.data.empty()) {
        setenv("RL_HOME", o.data.c_str(), 1);
        vfs_reset();
    }
    static int lines_copied = 0;
    if (!o.lines.empty() && !lines_copied) use_lines_from(o.lines), lines_copied = 1;
    race_session.no_learn = 1;
    static RaceHooks hooks{};
    hooks.chosen_track = [](void*) -> const char* { return "rabbithill"; };
    race_hooks_install(&hooks);
    race_install_sim_hooks();
    // The tick of the race being left seeds the new race's draws.
    race_session.tick = 1000 + 7919 * draw;
    int lineup[RACE_MAX_RIDERS] = {};
    for (int i = 0; i < o.robots; i++) lineup[i] = 2;
    if (!race_start(lineup, 0, 0, 0, o.laps, skill)) {
        fprintf(stderr, "robot_races: no race on rabbithill\n");
        exit(1);
    }
    RaceSession& r = race_session;
    const int bound = r.gate_drop_tick + (o.laps * 360 + 60) * TICKS_PER_SECOND;
    int was_crashed[RACE_MAX_RIDERS] = {};
    while (!r.results_final && r.tick < bound) {
        race_tick();
        if (r.tick <= r.gate_drop_tick) continue;
        if (r.tick - r.gate_drop_tick <= o.trace * TICKS_PER_SECOND && r.tick % 32 == 0)
            for (int i = 0; i < o.robots; i++)
                if (const Bike* b = r.bikes[i]) {
                    const dReal* p = dBodyGetPosition(b->bodies[BIKE_BODY_FRAME]);
                    printf("trace: draw %d t %.2f slot %d x %.2f z %.2f v %.1f crashed %d\n", draw,
                           double(r.tick - r.gate_drop_tick) / TICKS_PER_SECOND, i, p[0], p[2], frame_speed(b),
                           b->crash_timer > 0);
                }
        for (int i = 0; i < o.robots; i++) {
            const Bike* b = r.bikes[i];
            if (!b || b->finished) continue;
            RobotFigures& f = out.robot[i];
            const int crashed = b->crash_timer > 0;
            if (crashed && !was_crashed[i]) {
                f.crashes++;
                const int k = lines_store_index(autopilot_segment_for_gate(b->gates_passed));
                if (k >= 0 && k < kSegments) f.crash_segments[k]++;
                if (o.crashes) {
                    const dReal* p = dBodyGetPosition(b->bodies[BIKE_BODY_FRAME]);
                    const int v = int(autopilot_line_progress(b));
                    const float want = v < b->followed_line.count ? b->followed_line[v].speed : 0;
                    printf("crash: %s draw %d slot %d segment %d at %.1f s, x %.0f z %.0f, %.1f ft/s (line %.1f), gear %d,"
                           " %.2f s after touching a bike\n",
                           skill_name(skill), draw, i, k, double(r.tick - r.gate_drop_tick) / TICKS_PER_SECOND, p[0], p[2],
                           frame_speed(b), want, b->gear + 1, double(r.tick - b->last_bike_contact_tick) / TICKS_PER_SECOND);
                }
            }
            was_crashed[i] = crashed;
            if (b->last_bike_contact_tick == r.tick - 1) {
                const int k = lines_store_index(autopilot_segment_for_gate(b->gates_passed));
                if (k >= 0 && k < kSegments) f.segment_contact_ticks[k]++;
            }
            if (b->robot_state[3] > 0) {
                f.recovery_ticks++;
                if (r.tick - b->robot_state[2] > 19 * TICKS_PER_SECOND) f.pushed_ticks++;
            }
            if (!crashed && frame_speed(b) > 5) {
                f.riding_ticks++;
                f.first_gear_ticks += b->gear == 0;
                const int k = lines_store_index(autopilot_segment_for_gate(b->gates_passed));
                if (k >= 0 && k < kSegments) {
                    f.segment_riding_ticks[k]++;
                    f.segment_first_gear_ticks[k] += b->gear == 0;
                }
            }
        }
    }
    out.completed = r.results_final;
    for (int i = 0; i < o.robots; i++) {
        const Bike* b = r.bikes[i];
        if (!b) continue;
        RobotFigures& f = out.robot[i];
        f.finished = b->finished;
        f.personality = b->robot_personality;
        for (int n = 1; n <= o.laps && n <= kMaxLaps; n++) f.laps[n - 1] = lap_time(b, n);
    }
    end_race();
    return out;
}

struct Summary {
    std::vector<float> laps, lap1, lap2;
    double crashes = 0, robot_laps = 0, recovery_ticks = 0, pushed_ticks = 0;
    int races = 0, races_pushed = 0, unfinished = 0;
    std::vector<float> first_gear;  // share per robot
    int crash_segments[kSegments] = {};
    double segment_riding_ticks[kSegments] = {}, segment_first_gear_ticks[kSegments] = {};
    double segment_contact_ticks[kSegments] = {};
};

double mean(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += x;
    return v.empty() ? 0 : s / double(v.size());
}
double sd(const std::vector<float>& v) {
    const double m = mean(v);
    double s = 0;
    for (float x : v) s += (x - m) * (x - m);
    return v.size() < 2 ? 0 : std::sqrt(s / double(v.size() - 1));
}

double race_mean(const RaceFigures& r, int laps) {
    double s = 0;
    int n = 0;
    for (int i = 0; i < r.robots; i++)
        for (int k = 0; k < laps && k < kMaxLaps; k++)
            if (r.robot[i].laps[k] > 0) s += r.robot[i].laps[k], n++;
    return n ? s / n : 0;
}

void add(Summary& s, const RaceFigures& r, int laps) {
    s.races++;
    int pushed = 0;
    for (int i = 0; i < r.robots; i++) {
        const RobotFigures& f = r.robot[i];
        for (int k = 0; k < laps && k < kMaxLaps; k++)
            if (f.laps[k] > 0) {
                s.laps.push_back(f.laps[k]);
                (k == 0 ? s.lap1 : s.lap2).push_back(f.laps[k]);
            }
        s.unfinished += !f.finished;
        s.crashes += f.crashes;
        s.robot_laps += laps;
        s.recovery_ticks += f.recovery_ticks;
        s.pushed_ticks += f.pushed_ticks;
        pushed |= f.pushed_ticks > 0;
        if (f.riding_ticks > 0) s.first_gear.push_back(float(f.first_gear_ticks) / float(f.riding_ticks));
        for (int k = 0; k < kSegments; k++) {
            s.crash_segments[k] += f.crash_segments[k];
            s.segment_riding_ticks[k] += f.segment_riding_ticks[k];
            s.segment_first_gear_ticks[k] += f.segment_first_gear_ticks[k];
            s.segment_contact_ticks[k] += f.segment_contact_ticks[k];
        }
    }
    s.races_pushed += pushed;
}

void print_race(const RaceFigures& r, int laps) {
    printf("%-7s draw %3d: mean %6.1f s  laps", skill_name(r.skill), r.draw, race_mean(r, laps));
    for (int i = 0; i < r.robots && i < 6; i++) {
        printf(" [");
        for (int k = 0; k < laps && k < kMaxLaps; k++) printf("%s%.1f", k ? " " : "", r.robot[i].laps[k]);
        printf("]");
    }
    int crashes = 0, recovery = 0, pushed = 0;
    for (int i = 0; i < r.robots; i++)
        crashes += r.robot[i].crashes, recovery += r.robot[i].recovery_ticks, pushed += r.robot[i].pushed_ticks;
    printf("  crashes %d  recovery %.1f s  pushed %.1f s%s\n", crashes, double(recovery) / TICKS_PER_SECOND,
           double(pushed) / TICKS_PER_SECOND, r.completed ? "" : "  NOT FINAL");
}

void print_summary(const char* name, const Summary& s, int robots, int verbose) {
    const double lap_count = s.robot_laps > 0 ? s.robot_laps : 1;
    float fg_lo = 1, fg_hi = 0;
    for (float x : s.first_gear) fg_lo = std::min(fg_lo, x), fg_hi = std::max(fg_hi, x);
    printf("%-7s x%-2d %2d races: mean lap %6.1f s  sd %5.1f  lap1 %6.1f  lap2 %6.1f (x%.2f)  crashes/robot-lap %.3f"
           "  recovery/lap %5.1f s  pushed in %d races  first gear %.0f %% (%.0f-%.0f)  unfinished %d\n",
           name, robots, s.races, mean(s.laps), sd(s.laps), mean(s.lap1), mean(s.lap2),
           mean(s.lap2) > 0 ? mean(s.lap1) / mean(s.lap2) : 0.0, s.crashes / lap_count,
           s.recovery_ticks / TICKS_PER_SECOND / lap_count, s.races_pushed, 100 * mean(s.first_gear), 100 * fg_lo,
           100 * fg_hi, s.unfinished);
    if (!verbose) return;
    printf("        crashes by store segment:");
    for (int k = 0; k < kSegments; k++)
        if (s.crash_segments[k]) printf(" %d:%d", k, s.crash_segments[k]);
    printf("\n        seconds touching another bike by store segment, per race:");
    for (int k = 0; k < kSegments; k++)
        if (s.segment_contact_ticks[k] > 0) printf(" %d:%.1f", k, s.segment_contact_ticks[k] / TICKS_PER_SECOND / s.races);
    printf("\n        first gear by store segment (share of its riding, its seconds per robot):");
    for (int k = 0; k < kSegments; k++)
        if (s.segment_riding_ticks[k] > 0)
            printf(" %d:%.0f%%/%.1fs", k, 100 * s.segment_first_gear_ticks[k] / s.segment_riding_ticks[k],
                   s.segment_riding_ticks[k] / TICKS_PER_SECOND / (double(s.races) * robots));
    printf("\n");
}

int parse(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--verbose" || a == "--crashes") {
            (a == "--verbose" ? o->verbose : o->crashes) = 1;
            continue;
        }
        if (!v) return 0;
        i++;
        if (a == "--skill")
            o->skill = std::string(v) == "all" ? -1 : atoi(v);
        else if (a == "--robots")
            o->robots = atoi(v);
        else if (a == "--laps")
            o->laps = atoi(v);
        else if (a == "--races")
            o->races = atoi(v);
        else if (a == "--first")
            o->first = atoi(v);
        else if (a == "--jobs")
            o->jobs = atoi(v);
        else if (a == "--lines")
            o->lines = v;
        else if (a == "--data")
            o->data = v;
        else if (a == "--trace")
            o->trace = float(atof(v));
        else
            return 0;
    }
    return o->skill >= -1 && o->skill < LINE_SKILLS && o->robots >= 1 && o->robots <= RACE_MAX_RIDERS &&
           o->laps >= 1 && o->laps <= kMaxLaps && o->races >= 1 && o->jobs >= 1;
}

// Every race of the run, in the order skill-major within each draw; with
// several jobs the races are shared out and their figures piped back.
std::vector<RaceFigures> run_all(const Options& o) {
    std::vector<std::pair<int, int>> todo;  // (skill, draw)
    for (int d = 0; d < o.races; d++)
        for (int skill = 0; skill < LINE_SKILLS; skill++)
            if (o.skill < 0 || o.skill == skill) todo.push_back({skill, o.first + d});
    std::vector<RaceFigures> out(todo.size());
    const int jobs = std::min<int>(o.jobs, int(todo.size()));
    if (jobs <= 1) {
        for (size_t i = 0; i < todo.size(); i++) {
            out[i] = run_race(o, todo[i].first, todo[i].second);
            print_race(out[i], o.laps);
            fflush(stdout);
        }
        return out;
    }
    std::vector<int> pipes(jobs);
    std::vector<pid_t> pids(jobs);
    for (int j = 0; j < jobs; j++) {
        int fd[2];
        if (pipe(fd) != 0) exit(1);
        fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            for (size_t i = size_t(j); i < todo.size(); i += size_t(jobs)) {
                const RaceFigures f = run_race(o, todo[i].first, todo[i].second);
                if (write(fd[1], &f, sizeof f) != ssize_t(sizeof f)) _exit(1);
            }
            fflush(stdout);
            _exit(0);
        }
        close(fd[1]);
        pipes[j] = fd[0];
        pids[j] = pid;
    }
    for (size_t i = 0; i < todo.size(); i++) {
        const int j = int(i % size_t(jobs));
        size_t got = 0;
        char* p = reinterpret_cast<char*>(&out[i]);
        while (got < sizeof(RaceFigures)) {
            const ssize_t n = read(pipes[j], p + got, sizeof(RaceFigures) - got);
            if (n <= 0) {
                fprintf(stderr, "robot_races: a job died\n");
                exit(1);
            }
            got += size_t(n);
        }
        print_race(out[i], o.laps);
        fflush(stdout);
    }
    for (int j = 0; j < jobs; j++) {
        close(pipes[j]);
        waitpid(pids[j], nullptr, 0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        fprintf(stderr,
                "usage: robot_races [--skill 0|1|2|all] [--robots N] [--laps N] [--races N] [--first N] [--jobs N]"
                " [--lines DIR] [--data DIR] [--verbose] [--crashes] [--trace SECONDS]\n");
        return 2;
    }
    if (!o.lines.empty()) o.lines = std::filesystem::absolute(o.lines).string();
    if (!o.data.empty()) o.data = std::filesystem::absolute(o.data).string();
    const std::vector<RaceFigures> races = run_all(o);
    Summary per_skill[LINE_SKILLS];
    for (const RaceFigures& r : races) add(per_skill[r.skill], r, o.laps);
    printf("\n");
    for (int skill = 0; skill < LINE_SKILLS; skill++)
        if (per_skill[skill].races) print_summary(skill_name(skill), per_skill[skill], o.robots, o.verbose);
    if (o.skill >= 0) return 0;
    // Per draw: the three skills' race means in order, and the smaller of
    // the two neighbouring gaps.
    int kept = 0, kept_apart = 0;
    double smallest = 1e9;
    printf("\nper draw (novice / amateur / expert mean lap, smaller gap):\n");
    for (size_t i = 0; i + 2 < races.size(); i += 3) {
        const double n = race_mean(races[i], o.laps), a = race_mean(races[i + 1], o.laps),
                     e = race_mean(races[i + 2], o.laps);
        const double gap = std::min(n / a - 1, a / e - 1);
        const int in_order = e < a && a < n;
        kept += in_order;
        kept_apart += in_order && gap >= 0.06;
        smallest = std::min(smallest, gap);
        printf("  draw %3d: %6.1f %6.1f %6.1f  %+5.1f %%%s\n", races[i].draw, n, a, e, 100 * gap,
               in_order ? "" : "  OUT OF ORDER");
    }
    printf("order kept in %d of %d draws, %d of them with >= 6 %% between neighbours; smallest gap %+.1f %%\n", kept,
           o.races, kept_apart, 100 * smallest);
    return 0;
}
