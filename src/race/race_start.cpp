/*
 * Sets up a race from a lineup: the previous race is closed, the clock restarted, a track chosen
 * and loaded with its learned lines, and each lineup code turned into a bike standing at its gate.
 * Everything works on the one race_session record, so the order of the steps matters: what the old
 * race left is used before it is reset, and bikes are built only once the track is there. A time
 * trial takes the same path with a fixed lineup and is then moved to just before the finish.
 * Freeing a slot also keeps the running order free of slots without a bike.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/message.h"
#include "files/random.h"
#include "files/util.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/results.h"
#include "race/robot.h"
#include "race/series.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_collide.h"
#include "sim/bike_settings.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/roost.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

namespace {

// Codes from 6 to 999 match none of these and leave their slot empty. From 1000 on the remainder
// is the rider number, so 1007 asks for robot "7".
enum {
    LINEUP_EMPTY = 0,
    LINEUP_PLAYER = 1,
    LINEUP_ROBOT = 2,
    LINEUP_ROBOT_125 = 3,
    LINEUP_ROBOT_250 = 4,
    LINEUP_REMOTE = 5,
    LINEUP_NUMBERED_ROBOT = 1000,
};

constexpr int START_PHASE_TICKS = 5 * TICKS_PER_SECOND;
constexpr float ROW_SPACING = 10.0f;       // riders beyond the gate count line up in rows behind
constexpr float FIRST_ROW_BEHIND = 0.0625f;  // in rows: the first row 0.625 ft behind its gate
constexpr float PLACE_STEP = 0.25f;
// A damaged height field may touch a bike at every height: the placement
// gives up 1024 ft up.
constexpr int PLACE_MAX_STEPS = 4096;
constexpr int LINE_NEVER_PICKED = -1000000;

struct Look {
    RiderLook rider;
    const char* personality;  // robots only
};

// Step of the shuffled roster: the robots of a race take its rows in order.
void shuffle_roster() {
    RaceSession& r = race_session;
    for (int i = 0; i < RACE_ROSTER_ROWS; i++) r.roster[i] = i;
    // The seed is the tick the previous race ended on, so this must run before begin_clock sets
    // the tick to 0.
    rng_seed(uint32_t(r.tick));
    for (int i = RACE_ROSTER_ROWS - 1; i >= 1; i--) {
        // j stays below i, so each step swaps two different rows, and the loop ends at i = 1
        // because a modulus of 0 is undefined.
        const int j = int((rng_next() >> 16) % uint32_t(i));
        const int t = r.roster[i];
        r.roster[i] = r.roster[j];
        r.roster[j] = t;
    }
    r.roster_position = 0;
}

// The first row from the far end of the roster that fits is swapped into the
// current position; none fits: the current row stays.
template <class Fits>
void bring_forward(Fits fits) {
    RaceSession& r = race_session;
    // Rows before the position already belong to robots of this race, so the search stops short of
    // them and no row is used twice.
    const int at = r.roster_position;
    if (at >= RACE_ROSTER_ROWS) return;
    for (int k = RACE_ROSTER_ROWS - 1; k > at; k--)
        if (fits(robot_roster_row(r.roster[k]))) {
            const int t = r.roster[k];
            r.roster[k] = r.roster[at];
            r.roster[at] = t;
            return;
        }
}

// Only looks at the current roster row; build_rider moves the position on once the robot has a
// bike, so a failed build leaves the row to the next robot. The look may point into plate, which
// the caller must keep as long as the look.
int robot_look(int code, Look* look, char* plate) {
    RaceSession& r = race_session;
    if (r.roster_position >= RACE_ROSTER_ROWS) return 0;
    if (code == LINEUP_ROBOT_125 || code == LINEUP_ROBOT_250) {
        const char* size = code == LINEUP_ROBOT_125 ? "125" : "250";
        bring_forward([size](const RobotRosterRow& row) { return strstr(row.model, size) != nullptr; });
    } else if (code >= LINEUP_NUMBERED_ROBOT) {
        // Twelve bytes hold the longest result, ten digits and the terminator. The rider shows
        // this number even when no roster row has it; the rest of the look then comes from the
        // current row.
        snprintf(plate, 12, "%d", code - LINEUP_NUMBERED_ROBOT);
        bring_forward([plate](const RobotRosterRow& row) { return strcmp(row.number, plate) == 0; });
    }
    const RobotRosterRow& row = robot_roster_row(r.roster[r.roster_position]);
    look->rider = RiderLook{code >= LINEUP_NUMBERED_ROBOT ? plate : row.number, row.model,
                            row.rider_texture, row.head_texture, row.bike_texture, row.wheel_texture};
    look->personality = row.personality;
    return 1;
}

// The look and kind a lineup code gives; 0 for a slot that stays empty.
int slot_look(int slot, int code, int* demo_rider, Look* look, RiderKind* kind, char* plate) {
    const DemoSession& d = race_session.demo;
    // Online the own rider and the remote ones look as the server has them.
    if (race_online() && (code == LINEUP_PLAYER || code == LINEUP_REMOTE)) {
        if (!race_net_rider_look(slot, &look->rider)) return 0;
        *kind = code == LINEUP_PLAYER ? RIDER_LOCAL : RIDER_REPLAYED;
        return 1;
    }
    if (code == LINEUP_PLAYER) {
        look->rider = race_player_look();
        *kind = RIDER_LOCAL;
        return 1;
    }
    if (code == LINEUP_EMPTY) {
        // Empty slots take the demo's riders in header order. The rider counts as taken here, even
        // if its bike then cannot be built, so the following slots still get the right ones.
        if (*demo_rider >= d.riders_per_frame) return 0;
        look->rider = demo_rider_look(d.riders[(*demo_rider)++]);
        *kind = RIDER_REPLAYED;
        return 1;
    }
    const int robot = (code >= LINEUP_ROBOT && code <= LINEUP_ROBOT_250) || code >= LINEUP_NUMBERED_ROBOT;
    if (!robot || !robot_look(code, look, plate)) return 0;
    *kind = RIDER_ROBOT;
    return 1;
}

void gate_position(int g, float* x, float* z, float* heading) {
    // With no starting gates the modulo and division below would be by zero. The riders then stand
    // 5 ft apart along x, starting from half the terrain's extent.
    if (g_track.start_gate_count <= 0) {
        const float half = g_terrain->extent / 2;
        *x = 5.0f * float(g) + half;
        *z = half;
        *heading = 0;
        return;
    }
    const StartGate& gate = g_track.start_gates[g % g_track.start_gate_count];
    // With 20 gates, g = 25 gives gate 5 in the second row: 10 * (1 + 0.0625) = 10.625 ft behind
    // it. Backwards is (+sin, +cos) of the heading, so heading 0 faces towards -z.
    const float behind = ROW_SPACING * (float(g / g_track.start_gate_count) + FIRST_ROW_BEHIND);
    *heading = gate.heading;
    *x = gate.x + behind * std::sin(gate.heading);
    *z = gate.z + behind * std::cos(gate.heading);
}

// Online the own rider takes the gate of its start position (of its slot in
// the warm-up) and everyone else is parked in a row at the edge until their
// states pose them.
void rider_position(int slot, int code, float* x, float* z, float* heading) {
    if (!race_online()) return gate_position(slot, x, z, heading);
    if (code == LINEUP_PLAYER) {
        // A start position outside 0..39, such as the 40 of the warm-up, falls back to the slot
        // number.
        const int start = race_net_start_position();
        return gate_position(start >= 0 && start < RACE_MAX_RIDERS ? start : slot, x, z, heading);
    }
    *x = 5.0f * float(slot);
    *z = 5.0f;
    *heading = 0;
}

// Raised from the ground height of the grid cell in quarter feet until it
// touches no ground.
void place_bike(Bike* bike, float x, float z, float heading) {
    const Terrain* t = g_terrain;
    float y = terrain_grid_height(t, int(x / t->spacing), int(z / t->spacing));
    for (int i = 0; i < PLACE_MAX_STEPS; i++) {
        // Every try starts again from the reset pose, since y is the full height and not a step to
        // add to the last try.
        bike_reset_pose(bike);
        bike_rotate(bike, 0, 1, 0, heading);
        bike_translate(bike, x, y, z);
        y += PLACE_STEP;
        const int touching = collide_bike_terrain(bike);
        // Contact joints from a rejected height must not stay in the group, or the next world step
        // would act on them.
        dJointGroupEmpty(contact_group);
        if (!touching) return;
    }
}

void build_rider(int slot, int code, int* demo_rider) {
    RaceSession& r = race_session;
    Look look{};
    RiderKind kind = RIDER_REPLAYED;
    char plate[12] = "";
    // Set before anything can fail, so that a slot left empty counts as replayed and not as a
    // racer.
    r.kinds[slot] = RIDER_REPLAYED;
    const int record = *demo_rider;
    if (!slot_look(slot, code, demo_rider, &look, &kind, plate)) return;
    Bike* bike = race_create_bike(slot, look.rider);
    if (!bike) return;
    // slot_look advances the demo rider only when it hands one out, so a changed value tells that
    // this slot took one. Without a bike the entry is not written.
    if (*demo_rider != record) r.demo.record_slots[record] = slot;  // this slot replays that demo rider
    r.bikes[slot] = bike;
    r.kinds[slot] = kind;
    race_engine_voice_init(slot, bike);
    float x, z, heading;
    rider_position(slot, code, &x, &z, &heading);
    place_bike(bike, x, z, heading);
    // A replayed bike takes its pose from demo frames or network states, so it is disabled while
    // local riders and robots are enabled.
    if (kind == RIDER_REPLAYED)
        bike_disable(bike);
    else
        bike_enable(bike);
    if (kind == RIDER_ROBOT) {
        bike_set_autopilot_personality(bike, r.practice ? "tester" : look.personality);
        r.roster_position++;
    }
}

// The chosen track loaded, unless it is loaded already (and, for a network
// race, its ground unchanged since); 0 when it fails.
int load_track(const char* folder, int network) {
    RaceSession& r = race_session;
    if (!folder) return 0;
    // Interned names are equal exactly when their pointers are, which the comparison with
    // track_folder relies on.
    folder = util_str_intern(folder);
    // Offline, ground changed in an earlier race is kept when the same track is raced again; a
    // network race loads it afresh.
    if (r.track_loaded && r.track_folder == folder && !(network && g_terrain->modified)) return 1;
    if (r.track_loaded) track_free();
    // Cleared before loading, because track_folder takes the new name even when the load fails;
    // otherwise the next start would take the track as present.
    r.track_loaded = 0;
    race_cache_new_generation();
    r.track_folder = folder;
    g_track.name = folder;
    if (!track_load()) return 0;
    r.track_loaded = 1;
    return 1;
}

// Which slot the player watches: the first code given (with a demo's riders
// a replayed one), an empty lineup gets one robot, and the player's own slot
// wins.
void choose_viewed_slot(int* lineup) {
    int first = RACE_NO_SLOT;
    for (int s = 0; s < RACE_MAX_RIDERS && first == RACE_NO_SLOT; s++)
        if (lineup[s] != LINEUP_EMPTY) first = s;
    if (race_session.demo.riders_per_frame > 0)
        race_set_viewed_slot(first == RACE_NO_SLOT ? 0 : first);
    else if (first == RACE_NO_SLOT)
        lineup[0] = LINEUP_ROBOT;
    else
        race_set_viewed_slot(first);
    int player = 0;
    for (int s = 0; s < RACE_MAX_RIDERS; s++) {
        if (lineup[s] != LINEUP_PLAYER) continue;
        if (player) lineup[s] = LINEUP_EMPTY;
        if (!player) race_set_viewed_slot(s);
        player = 1;
    }
}

// Ticks restart with the race, so a pick time from an earlier one could lie ahead of the clock.
// The value put in is far before tick 0, and needs the store that lines_race_start filled.
void forget_line_picks() {
    const int slots = (g_track.first_splits + g_track.normal_splits) * LINE_SLOTS_PER_SEGMENT;
    if (!g_track.line_store) return;
    for (int i = 0; i < slots; i++) g_track.line_store[i].tick_last_picked = LINE_NEVER_PICKED;
}

void settle_lap_counts() {
    RaceSession& r = race_session;
    if (r.time_limit == 0) {
        r.final_lap = r.laps;
        // The half is rounded up: 5 laps give 3, 4 laps give 2. The 64-bit sum keeps the largest
        // lap count from overflowing.
        r.half_lap = int((int64_t(r.laps) + 1) / 2);
    } else {
        r.final_lap = RACE_LAP_UNSET;
        r.half_lap = RACE_LAP_UNSET;
    }
}

// The lines are closed while their track is still loaded, since load_track may free it afterwards.
void close_previous_race() {
    track_loading_screen("Resetting...");
    shuffle_roster();
    track_loading_screen("Remembering lines...");
    if (race_session.track_loaded) lines_race_close();
    demo_close_all();
    track_loading_screen("Cleaning up...");
    race_free_riders();
}

void begin_clock(int time_limit, int laps, int time_trial) {
    RaceSession& r = race_session;
    r.tick = 0;
    r.time_limit = time_limit;
    r.laps = laps;
    r.start_phase_ticks = START_PHASE_TICKS;
    // u lies in 0 up to but not including 1, so the drop falls on ticks 1664 to 1919; u = 0.5
    // gives 14 * 128 = 1792. A network race replaces it with the server's tick.
    const double u = double(rng_next() & 0x7fffffffu) / 2147483648.0;
    r.gate_drop_tick = int((13 + 2 * u) * TICKS_PER_SECOND);  // between 13 s and 15 s
    r.time_trial = time_trial;
}

// Runs after the results are updated, because a viewed slot without a bike is replaced by the
// first of the running order.
void view_the_race() {
    RaceSession& r = race_session;
    int viewed = race_viewed_slot();
    if (!race_slot_bike(viewed) && r.running_count > 0) {
        viewed = r.running_order[0].slot;
        race_set_viewed_slot(viewed);
    }
    Bike* bike = race_slot_bike(viewed);
    if (!bike) return;
    if (r.kinds[viewed] == RIDER_LOCAL) race_apply_handling_settings(bike);
    const dReal* p = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
    const float at[3] = {float(p[0]), float(p[1]) + 5.0f, float(p[2])};
    race_free_camera_at(at);
}

}  // namespace

const char* race_model_name(const char* name) {
    static const char* const renamed[][2] = {
        {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"}};
    if (!name) return name;
    // Only whole names match, so a name that already ends in "(2008)" passes through unchanged.
    for (const auto& row : renamed)
        if (strcmp(name, row[0]) == 0) return row[1];
    return name;
}

Bike* race_create_bike(int slot, const RiderLook& look) {
    return bike_create(race_model_name(look.model), slot, look.plate, look.rider_texture, look.head_texture,
                       look.bike_texture, look.wheel_texture);
}

// The slot must be within 0..39; it is not tested here. An empty slot may be freed again.
void race_free_slot(int slot) {
    RaceSession& r = race_session;
    race_engine_voice_free(slot);
    if (r.bikes[slot]) bike_free(r.bikes[slot]);
    r.bikes[slot] = nullptr;
    r.kinds[slot] = RIDER_REPLAYED;
    // The running order never names a slot without a bike.
    int n = 0;
    // Entries are moved down in place, which keeps the remaining riders in their order.
    for (int i = 0; i < r.running_count; i++)
        if (r.running_order[i].slot != slot) r.running_order[n++] = r.running_order[i];
    r.running_count = n;
}

void race_free_riders() {
    kobl_log("Deallocating bikes\n");
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) race_free_slot(slot);
    race_session.running_count = 0;
    kobl_log("Finished deallocating bikes\n");
}

Bike* race_slot_bike(int slot) { return slot >= 0 && slot < RACE_MAX_RIDERS ? race_session.bikes[slot] : nullptr; }

int race_slot_is_local(int slot) { return race_slot_bike(slot) && race_session.kinds[slot] == RIDER_LOCAL; }

int race_running_slots(int slots[RACE_MAX_RIDERS]) {
    const RaceSession& r = race_session;
    for (int i = 0; i < r.running_count; i++) slots[i] = r.running_order[i].slot;
    return r.running_count;
}

void race_install_sim_hooks() {
    sim_race_hooks.tick = [] { return race_session.tick; };
    sim_race_hooks.check_finished = lap_check_finished;
    sim_race_hooks.line_target = autopilot_line_target;
}

int race_start(const int* lineup, int playback, int record, int time_limit, int laps, int robot_skill) {
    // Called before the session is touched, while it still holds the previous race.
    series_record_event();
    RaceSession& r = race_session;
    close_previous_race();
    begin_clock(time_limit, laps, lineup == nullptr);
    NetRaceStart net{};
    const int network = race_net_race_start(lineup, &net);
    if (network) r.gate_drop_tick = net.drop_tick;
    const char* folder = network ? net.track : race_chosen_track();
    // Must follow close_previous_race, which closes any open demo. A demo that opens decides the
    // track; if it does not, the race goes on with the folder already chosen.
    if (playback && demo_open_reader(race_playback_file())) folder = r.demo.track;
    // On failure the previous race is already gone, its bikes freed and the clock reset.
    if (!load_track(folder, network)) {
        demo_close_all();
        return 0;
    }
    // The ground of a network race is the server's: nobody edits it. An
    // offline race on the same ground may change it again.
    g_terrain->read_only = network;
    lines_race_start(robot_skill);
    track_loading_screen("Analyzing lines...");
    lines_analyze();
    // Slot 0 is the player and the rest are 0, which is the whole lineup of a time trial.
    int working[RACE_MAX_RIDERS] = {LINEUP_PLAYER};
    if (r.time_trial) {
        r.demo.best_lap = r.demo.last_lap = 0;
        r.tick = RACE_TIME_TRIAL_START_TICK;
    } else {
        memcpy(working, lineup, sizeof working);
    }
    choose_viewed_slot(working);
    track_loading_screen("Loading bikes...");
    int demo_rider = 0;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) build_rider(slot, working[slot], &demo_rider);
    // The writer fixes its list of riders when it opens, so the bikes must exist by now.
    if (record) demo_open_writer();
    roost_reset();
    forget_line_picks();
    msg_printf("%d MB texture memory used\n", int(sim_tex_bytes() >> 20));
    // Waits until the track and bikes have asked for their textures and models, so that only
    // leftovers of earlier races go.
    race_cache_purge_unused();
    settle_lap_counts();
    for (float& raise : r.gate_raise) raise = 1.0f;
    if (r.time_trial) race_reset_time_trial();
    // The first frame is read before the results and the view are settled, so both start from the
    // riders' demo poses.
    demo_write_frame();
    demo_read_frame();
    r.results_final = 0;
    race_update_results();
    dJointGroupEmpty(contact_group);
    view_the_race();
    kobl_log("Race start on \"%s\": %d riders, gates drop at %.2f s\n", g_track.name, r.running_count,
             double(r.gate_drop_tick) / TICKS_PER_SECOND);
    return 1;
}

void race_reset_time_trial() {
    RaceSession& r = race_session;
    demo_close_all();
    r.demo.last_lap_fresh = 0;  // the attempt in progress is given up
    for (int slot = 1; slot < RACE_MAX_RIDERS; slot++) race_free_slot(slot);
    Bike* bike = r.bikes[0];
    if (!bike || !lap_track_has_gates()) return;
    const int first = g_track.first_lap_length;
    // The second last entry of the first lap, never below 0: a first lap of 12 entries gives 10.
    const int c = first - 2 > 0 ? first - 2 : 0;
    const TimingGate* gate = lap_entry_gate(c);
    // With heading 0 facing -z, negating both parts turns the bike along the gate's vector.
    const float heading = std::atan2(-gate->vector[0], -gate->vector[2]);
    place_bike(bike, gate->centre[0], gate->centre[2], heading);
    dJointGroupEmpty(contact_group);
    // The bike was moved, not ridden here, so its count is set to match the place; the results
    // below are worked out from it.
    lap_set_gates_passed(bike, c);
    r.demo.last_lap = 0;
    race_update_results();
}
