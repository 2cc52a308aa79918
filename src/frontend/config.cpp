/*
 * Saves and loads the settings through one table of records, each tying a key to the variable,
 * slider, choice, text field, history slot or key binding that holds its value. A load passes each
 * line from next_line to read_line, which splits it and finds the record, and on to read_entry,
 * which stores the value according to which pointer the record holds. A save walks the same table
 * through write_entry, so the table order is also the file order, and the side effects of reading
 * "stability" and "bike" depend on it. A value that can't be parsed leaves its target as it was.
 * The stability preset and the transfer into a bike work on the same global settings.
 */
#include "frontend/config.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "race/race.h"
#include "sim/bike_settings.h"
#include "sim/vec.h"

namespace {

// The leading '@' belongs to the stream name and not to the file name, so report_unsaved drops it
// before showing the name.
const char* const CONFIG_FILE = "@config";
// A longer line is no line of the file: the rest of it is passed over.
constexpr int LINE_CHARS = 1023;

// One line of the file: the key and the one record it saves.
struct CfgEntry {
    std::string key;
    // Exactly one of the pointers below is set in a record. read_entry and write_entry test them
    // in the same order, and write_entry reaches binding without a test, so a record with no
    // pointer must not enter the table.
    int* number = nullptr;
    // Inclusive bounds, used only with number. A value outside them is refused, while a slider
    // clamps to its own limits.
    int lo = 0, hi = 0;
    MenuSlider* slider = nullptr;
    MenuChoice* choice = nullptr;
    MenuTextField* field = nullptr;
    // Points at a buffer of NET_SERVER_TEXT bytes inside net_session, the size read_entry writes
    // with.
    char* history = nullptr;
    MenuKeyBinding* binding = nullptr;
};

// The keys use "%02d", so index 3 gives "slot03". The longest key made here, "server_name_hist"
// and two digits, has 18 characters and fits the 32 bytes.
std::string numbered_key(const char* format, int n) {
    char key[32];
    snprintf(key, sizeof key, format, n);
    return key;
}

// Every key in the order of the file.
std::vector<CfgEntry> build_table() {
    // The records hold addresses of the global settings and no values, so one table serves every
    // read and write however the settings change in between.
    std::vector<CfgEntry> t;
    auto number = [&t](const char* key, int* v, int lo, int hi) {
        CfgEntry e;
        e.key = key;
        e.number = v;
        e.lo = lo;
        e.hi = hi;
        t.push_back(e);
    };
    auto real = [&t](const std::string& key, MenuSlider* s) {
        CfgEntry e;
        e.key = key;
        e.slider = s;
        t.push_back(e);
    };
    auto option = [&t](const std::string& key, MenuChoice* c) {
        CfgEntry e;
        e.key = key;
        e.choice = c;
        t.push_back(e);
    };
    auto text = [&t](const char* key, MenuTextField* f) {
        CfgEntry e;
        e.key = key;
        e.field = f;
        t.push_back(e);
    };
    auto binding = [&t](const char* key, MenuKeyBinding* b) {
        CfgEntry e;
        e.key = key;
        e.binding = b;
        t.push_back(e);
    };
    // A size no window can have is refused, so it never reaches a later start.
    number("xres", &run_options.xres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
    // The two sizes are checked one by one: a refused yres leaves an accepted xres in place.
    number("yres", &run_options.yres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
    number("draw_fps", &run_options.draw_fps, 0, 1);
    number("draw_time", &run_options.draw_time, 0, 1);
    number("draw_ping", &run_options.draw_ping, 0, 1);
    number("spy", &app_context.spy, 0, 1);
    option("record", &setting_record);
    option("skill", &setting_skill);
    real("minutes", &setting_minutes);
    real("laps", &setting_laps);
    // One key per gate setting, "slot00" upwards. Changing the format would orphan the lines in
    // existing files, since find_entry compares whole keys.
    for (int i = 0; i < GATE_SETTINGS; i++) option(numbered_key("slot%02d", i), &setting_gates[i]);
    real("ghost_fade_distance", &setting_ghost_fade_distance);
    option("time_trial_abort", &setting_time_trial_abort);
    // Stays ahead of the texture keys: a recognised bike runs bike_skin_list_rebuild, and a
    // texture label can only be matched against the list as it stands when its line is read.
    option("bike", &setting_bike);
    text("name", &setting_name);
    text("number", &setting_number);
    option("rider_texture", &setting_rider_texture);
    option("head_texture", &setting_head_texture);
    option("bike_texture", &setting_bike_texture);
    option("wheel_texture", &setting_wheel_texture);
    // Must stay ahead of the twelve keys from "leveling" to "land_damping_factor". Reading it
    // overwrites all twelve, so a hand-tuned value read earlier would be lost.
    real("stability", &setting_stability);
    real("leveling", &setting_leveling);
    real("roll_damping", &setting_roll_damping);
    real("roll_limit_angle", &setting_roll_limit_angle);
    real("roll_limit_factor", &setting_roll_limit_factor);
    real("steering_damping", &setting_steering_damping);
    real("steering_strength", &setting_steering_strength);
    real("max_steering_force", &setting_max_steering_force);
    real("direct_steering", &setting_direct_steering);
    real("slow_damping_speed", &setting_slow_damping_speed);
    real("slow_damping_factor", &setting_slow_damping_factor);
    real("land_damping_falloff", &setting_land_damping_falloff);
    real("land_damping_factor", &setting_land_damping_factor);
    option("arcade", &setting_arcade);
    option("front_brake", &setting_front_brake);
    option("rear_brake", &setting_rear_brake);
    option("stop_wheelies", &setting_stop_wheelies);
    option("auto_shift", &setting_auto_shift);
    option("auto_dab", &setting_auto_dab);
    option("sticky_dab", &setting_sticky_dab);
    option("reverse_steering", &setting_reverse_steering);
    option("lean_indicator", &setting_lean_indicator);
    real("auto_clutch_rpms", &setting_auto_clutch_rpms);
    real("brake_torque", &setting_brake_torque);
    real("rear_brake_torque", &setting_rear_brake_torque);
    real("max_dab_speed", &setting_max_dab_speed);
    real("front_sprocket_adjustment", &setting_front_sprocket_adjustment);
    real("rear_sprocket_adjustment", &setting_rear_sprocket_adjustment);
    real("fork_compression_adjustment", &setting_fork_compression_adjustment);
    real("fork_rebound_adjustment", &setting_fork_rebound_adjustment);
    real("fork_spring_rate_adjustment", &setting_fork_spring_rate_adjustment);
    real("fork_preload_adjustment", &setting_fork_preload_adjustment);
    real("fork_oil_level_adjustment", &setting_fork_oil_level_adjustment);
    real("shock_compression_adjustment", &setting_shock_compression_adjustment);
    real("shock_rebound_adjustment", &setting_shock_rebound_adjustment);
    real("shock_spring_rate_adjustment", &setting_shock_spring_rate_adjustment);
    real("shock_preload_adjustment", &setting_shock_preload_adjustment);
    real("rider_yspring", &setting_rider_yspring);
    real("rider_ydamping", &setting_rider_ydamping);
    real("rider_zspring", &setting_rider_zspring);
    real("rider_zdamping", &setting_rider_zdamping);
    real("rider_mass_distribution", &setting_rider_mass_distribution);
    option("video_mode", &setting_video_mode);
    text("server_name", &setting_server_name);
    // Each slot gets its line even when empty: "server_name_hist02=" reads back as an empty text
    // and clears that slot.
    for (int i = 0; i < NET_SERVER_HISTORY; i++) {
        CfgEntry e;
        e.key = numbered_key("server_name_hist%02d", i);
        e.history = net_session.server_history[i];
        t.push_back(e);
    }
    real("ground_detail", &setting_ground_detail);
    real("ground_texture_detail", &setting_ground_texture_detail);
    option("ground_texture_dim", &setting_ground_texture_dim);
    option("ground_mipmaps", &setting_ground_mipmaps);
    option("use_fbo", &setting_use_fbo);
    option("use_shader", &setting_use_shader);
    real("roost_density", &setting_roost_density);
    option("lens_flare", &setting_lens_flare);
    option("hide_rider", &setting_hide_rider);
    option("rigid_camera", &setting_rigid_camera);
    real("model_detail", &setting_model_detail);
    real("model_texture_detail", &setting_model_texture_detail);
    real("fov", &setting_fov);
    real("first_person_height", &setting_first_person_height);
    real("first_person_angle", &setting_first_person_angle);
    real("volume", &setting_volume);
    option("playback_mode", &setting_playback_mode);
    // The console's "bbopt" command accepts the same range, so a value set there is accepted again
    // when the file is next read.
    number("billboard_optimize_lookahead", &billboard_optimize_lookahead, 0, BILLBOARD_LOOKAHEAD_MAX);
    binding("throttle_key", &setting_throttle_key);
    binding("front_brake_key", &setting_front_brake_key);
    binding("rear_brake_key", &setting_rear_brake_key);
    binding("left_key", &setting_left_key);
    binding("right_key", &setting_right_key);
    binding("clutch_key", &setting_clutch_key);
    binding("upshift_key", &setting_upshift_key);
    binding("downshift_key", &setting_downshift_key);
    binding("dab_key", &setting_dab_key);
    binding("back_up_key", &setting_back_up_key);
    binding("lean_forward_key", &setting_lean_forward_key);
    binding("lean_backward_key", &setting_lean_backward_key);
    binding("pause_key", &setting_pause_key);
    binding("step_key", &setting_step_key);
    binding("rewind_key", &setting_rewind_key);
    binding("skip_key", &setting_skip_key);
    binding("prev_key", &setting_prev_key);
    binding("next_key", &setting_next_key);
    binding("console_key", &setting_console_key);
    binding("screenshot_key", &setting_screenshot_key);
    return t;
}

// Built on the first call and not changed afterwards, so the pointers handed out by find_entry
// stay valid for the rest of the run.
const std::vector<CfgEntry>& cfg_table() {
    static const std::vector<CfgEntry> table = build_table();
    return table;
}

// The comparison is exact, with case and spaces counting, so " xres" finds nothing. When the file
// repeats a key, each line is applied in turn and the last usable one stands.
const CfgEntry* find_entry(const std::string& key) {
    for (const CfgEntry& e : cfg_table())
        if (e.key == key) return &e;
    return nullptr;
}

// The "%d" reading, refused outside [lo, hi].
int parse_int(const char* text, int lo, int hi, int* out) {
    char* end;
    // strtol sets errno on overflow but doesn't clear it on success, so an ERANGE left by an
    // earlier call would make a good number look refused.
    errno = 0;
    long v = strtol(text, &end, 10);
    // end == text means no digits were found. Text after the number is ignored, so "12abc" reads
    // as 12, and *out is written only after every test has passed.
    if (end == text || errno == ERANGE || v < lo || v > hi) return 0;
    *out = int(v);
    return 1;
}

// The "%f" reading, refused when not finite in single precision.
int parse_real(const char* text, float* out) {
    char* end;
    float v = strtof(text, &end);
    // strtof also accepts "inf" and "nan", and turns an overflow such as "1e50" into infinity. The
    // test stops these before a clamp or a later calculation sees them.
    if (end == text || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

// A number beyond the slider's range is pulled to the nearer end: on a slider from 0 to 100, "150"
// is stored as 100.
void read_real(MenuSlider* s, const char* value) {
    float v;
    if (parse_real(value, &v)) s->value = clampv(v, float(s->minimum), float(s->maximum));
}

// The file holds the label and not the index, so a saved choice survives a reordering of its list.
// An unknown label, or a list not yet built, returns 0 and keeps the index.
int read_option(MenuChoice* c, const char* value) {
    for (int i = 0; c->options && i < c->count; i++)
        if (strcmp(c->options[i], value) == 0) {
            c->index = i;
            return 1;
        }
    return 0;
}

// Needs max_length + 1 bytes in f->text, and cuts longer input to max_length characters. Going
// through "%s" keeps a '%' in the value from being taken as a format.
void read_text(MenuTextField* f, const char* value) {
    snprintf(f->text, size_t(f->max_length) + 1, "%s", value);
}

// The parsers' results are mostly dropped, because a refused value has already left its target
// alone.
void read_entry(const CfgEntry& e, const char* value) {
    if (e.number) {
        parse_int(value, e.lo, e.hi, e.number);
    } else if (e.slider) {
        // The preset is taken from the slider after clamping and not from the text, with the
        // fraction cut off: 59.9 applies the preset for 59.
        read_real(e.slider, value);
        // The advanced keys follow and replace what the preset gives.
        if (e.slider == &setting_stability) cfg_apply_stability_preset(int(setting_stability.value));
    } else if (e.choice == &setting_bike) {
        // Tested before the general choice branch, which would neither pass the text through
        // race_model_name nor rebuild the skin list. The rebuild runs only when a label matched,
        // as otherwise the bike hasn't changed.
        if (read_option(&setting_bike, race_model_name(value))) bike_skin_list_rebuild();
    } else if (e.choice) {
        read_option(e.choice, value);
    } else if (e.field) {
        read_text(e.field, value);
    } else if (e.history) {
        // A line the history cannot hold whole is no entry of it.
        if (strlen(value) < NET_SERVER_TEXT) snprintf(e.history, NET_SERVER_TEXT, "%s", value);
    } else if (e.binding) {
        cfg_parse_binding(e.binding, value);
    }
}

// The next line of at most LINE_CHARS characters, without its line end, in
// `line`; 0 at the end. A longer line comes back empty.
int next_line(DataStream* s, char (&line)[LINE_CHARS + 1]) {
    if (!dfile_gets(s, line, sizeof line)) return 0;
    // Without a '\n' in the buffer, one more character tells three cases apart: a line of exactly
    // 1023 characters whose '\n' comes next, a last line with no line end (-1), and a longer line.
    // The first two are kept.
    if (!strchr(line, '\n')) {
        int c = dfile_getc(s);
        if (c != -1 && c != '\n') {
            while (c != -1 && c != '\n') c = dfile_getc(s);
            // The start of an overlong line must not be used as if it were whole. An empty line
            // has no '=', so read_line ignores it, and the return of 1 lets the reading go on.
            line[0] = '\0';
        }
    }
    return 1;
}

// A failed write shows in dfile_close.
void write_entry(DataStream* s, const CfgEntry& e) {
    const char* k = e.key.c_str();
    if (e.number) {
        dfile_printf(s, "%s=%d\n", k, *e.number);
    } else if (e.slider) {
        // "%f" writes six decimals, so 0.125 is saved as 0.125000 and finer steps are rounded
        // away.
        dfile_printf(s, "%s=%f\n", k, e.slider->value);
    } else if (e.choice) {
        const MenuChoice* c = e.choice;
        // A choice whose list was never built has no label to save.
        if (c->options && c->index >= 0 && c->index < c->count) dfile_printf(s, "%s=%s\n", k, c->options[c->index]);
    } else if (e.field) {
        dfile_printf(s, "%s=%s\n", k, e.field->text);
    } else if (e.history) {
        dfile_printf(s, "%s=%s\n", k, e.history);
    } else if (e.binding->key_name) {
        // The "(k)" marks a key name, so that one beginning with '(' isn't mistaken for an axis
        // range. A binding with neither a key nor an axis name writes no line at all.
        dfile_printf(s, "%s=(k)%s\n", k, e.binding->key_name);
    } else if (e.binding->axis_name) {
        const MenuKeyBinding* b = e.binding;
        dfile_printf(s, "%s=(%f,%f)%s\n", k, b->axis_min, b->axis_max, b->axis_name);
    }
}

void report_unsaved(const char* name) {
    const char* shown = name[0] == '@' ? name + 1 : name;
    // The message line gets at most 900 characters of the name, standard error the whole of it.
    msg_printf("Can't save the settings to '%.900s'", shown);
    fprintf(stderr, "Can't save the settings to '%s'\n", shown);
}

// One handling slider with its values at six stability marks, 20 apart. cfg_apply_stability_preset
// interpolates between neighbouring marks.
struct PresetRow {
    MenuSlider* slider;
    float points[6];  // at Stability 0, 20, 40, 60, 80, 100
};

void read_line(const char* line) {
    // Only the first '=' separates, so a value may contain more of them: "name=a=b" gives the key
    // "name" and the value "a=b".
    const char* eq = strchr(line, '=');
    if (!eq) return;
    const CfgEntry* e = find_entry(std::string(line, size_t(eq - line)));
    if (!e) return;
    // The line still carries its '\n', and a '\r' before it if the file was saved with such line
    // ends. Left on, they would keep a label from matching in read_option and end up in names.
    std::string value(eq + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    read_entry(*e, value.c_str());
}

}  // namespace

// Returns 1 once the stream has opened, even if no line in it was usable. Keys missing from the
// file keep their current values.
int cfg_read_from(const char* name) {
    DataStream* s = dfile_open_new(name, "rb");
    if (!s) return 0;
    char line[LINE_CHARS + 1];
    while (next_line(s, line)) read_line(line);
    dfile_close(s);
    return 1;
}

void cfg_read() { cfg_read_from(CONFIG_FILE); }

int cfg_write_to(const char* name) {
    DataStream* s = dfile_open_new(name, "wb");
    if (!s) {
        report_unsaved(name);
        return 0;
    }
    for (const CfgEntry& e : cfg_table()) write_entry(s, e);
    if (!dfile_close(s)) {
        report_unsaved(name);
        return 0;
    }
    return 1;
}

void cfg_write() { cfg_write_to(CONFIG_FILE); }

// Parses into locals and touches *binding only after the last check, which is how every return of
// 0 leaves the old binding whole. "(-1,1)stick" gives the range -1 to 1 and the axis name "stick";
// "(k)space" and "space" both give the key "space".
int cfg_parse_binding(MenuKeyBinding* binding, const char* value) {
    while (isspace(static_cast<unsigned char>(*value))) value++;
    const char* close = strchr(value, ')');
    float lo = 0.0f, hi = 1.0f;
    const char* axis_name = nullptr;
    // sscanf already returns 2 when both numbers are read, whether or not the ')' follows, so the
    // bracket is searched for separately. The axis name begins right after it.
    if (value[0] == '(' && close && sscanf(value, "(%f,%f)", &lo, &hi) == 2) {
        if (!std::isfinite(lo) || !std::isfinite(hi)) return 0;
        axis_name = close + 1;
        if (!*axis_name) return 0;
    }
    const char* key_name = nullptr;
    if (!axis_name) {
        // Whatever isn't an axis range is taken as a key name, including text with an unknown
        // bracket form.
        key_name = strncmp(value, "(k)", 3) == 0 ? value + 3 : value;
        if (!*key_name) return 0;
    }
    *binding = MenuKeyBinding{binding->label, nullptr, 0, nullptr, nullptr, 0.0f, 1.0f};
    // The reset above cleared the key code and the axis handle along with the names. Only names
    // are filled in here; controls_bind_setting has to run before the binding reacts to input.
    if (axis_name) {
        // The text belongs to the caller, and read_line's copy is gone when it returns, so the
        // binding keeps an interned string instead of a pointer into it.
        binding->axis_name = util_str_intern(axis_name);
        binding->axis_min = lo;
        binding->axis_max = hi;
    } else {
        binding->key_name = util_str_intern(key_name);
    }
    return 1;
}

void cfg_apply_stability_preset(int stability) {
    static const PresetRow rows[] = {
        {&setting_leveling, {20, 20, 20, 20, 20, 20}},
        {&setting_roll_damping, {40, 50, 60, 70, 75, 80}},
        {&setting_roll_limit_angle, {90, 45, 45, 40, 35, 35}},
        {&setting_roll_limit_factor, {0, 5, 10, 32, 32, 32}},
        {&setting_steering_damping, {45, 45, 45, 45, 45, 45}},
        {&setting_steering_strength, {75, 75, 75, 75, 75, 75}},
        {&setting_direct_steering, {1, 1, 1, 1, 1, 0}},
        {&setting_max_steering_force, {400, 400, 400, 400, 400, 400}},
        {&setting_slow_damping_speed, {40, 40, 40, 40, 40, 40}},
        {&setting_slow_damping_factor, {1, 1, 1.5f, 2, 2, 2}},
        {&setting_land_damping_falloff, {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f}},
        {&setting_land_damping_factor, {1, 1.5f, 2, 2, 2, 2}},
    };
    // Turns 0..100 into a position on the six marks, one unit per 20. Stability 50 gives x = 2.5,
    // i = 2 and f = 0.5, so roll damping becomes 60 + 0.5 * (70 - 60) = 65.
    const float x = clampv(float(double(stability) * 5 * 0.01), 0.0f, 5.0f);
    // At 100, x is 5; holding i at 4 makes f = 1, which yields the last point without reading past
    // the end of the row.
    const int i = clampv(int(std::floor(x)), 0, 4);
    const float f = x - float(i);
    for (const PresetRow& r : rows) r.slider->value = r.points[i] + f * (r.points[i + 1] - r.points[i]);
}

void cfg_apply_handling_settings(Bike* bike) {
    auto v = [](const MenuSlider& s) { return float(s.value); };
    bike_set_leveling(bike, v(setting_leveling));
    bike_set_roll_damping(bike, v(setting_roll_damping));
    // The slider is in degrees and the setter gets radians: 90 becomes about 1.571.
    bike_set_roll_limit_angle(bike, float(setting_roll_limit_angle.value * M_PI / 180));
    bike_set_roll_limit_factor(bike, v(setting_roll_limit_factor));
    bike_set_steering_damping(bike, v(setting_steering_damping));
    bike_set_steering_strength(bike, v(setting_steering_strength));
    bike_set_max_steering_force(bike, v(setting_max_steering_force));

    // Indexed by the menu choice: "Yes" sets both bits and "Front Only" just the higher one. The
    // order must follow the choice's labels.
    static const int wheelie_stop_bits[] = {0, 3, 2};  // "No", "Yes", "Front Only"
    bike_set_arcade(bike, setting_arcade.index);
    bike_set_front_antilock(bike, setting_front_brake.index);
    bike_set_rear_antilock(bike, setting_rear_brake.index);
    // The clamp keeps any index inside the three-entry table.
    bike_set_stop_wheelies(bike, wheelie_stop_bits[clampv(setting_stop_wheelies.index, 0, 2)]);
    bike_set_auto_shift(bike, setting_auto_shift.index);
    bike_set_auto_dab(bike, setting_auto_dab.index);

    bike_set_direct_steering(bike, v(setting_direct_steering));
    bike_set_slow_damping_speed(bike, v(setting_slow_damping_speed));
    bike_set_slow_damping_factor(bike, v(setting_slow_damping_factor));
    bike_set_land_damping_falloff(bike, v(setting_land_damping_falloff));
    bike_set_land_damping_factor(bike, v(setting_land_damping_factor));
    bike_set_auto_clutch_rpms(bike, v(setting_auto_clutch_rpms));
    bike_set_front_brake_torque(bike, v(setting_brake_torque));
    bike_set_rear_brake_torque(bike, v(setting_rear_brake_torque));
    // 22/15 is the factor from miles per hour to feet per second, so a slider at 15 passes 22.
    bike_set_max_dab_speed(bike, float(setting_max_dab_speed.value * 22 / 15));
    // The casts cut towards zero, so a slider between two whole steps counts as the one nearer 0.
    bike_set_sprockets(bike, int(setting_front_sprocket_adjustment.value), int(setting_rear_sprocket_adjustment.value));

    // damping maps 0..100 to 0.5..1.5, so a slider at 50 is a factor of 1, while share maps the
    // same 50 to 0.5. Swapping the two would shift a setup value by a half.
    auto damping = [](const MenuSlider& s) { return float(s.value * 0.01 + 0.5); };
    auto share = [](const MenuSlider& s) { return float(s.value * 0.01); };
    bike_set_fork_setup(bike, damping(setting_fork_compression_adjustment), damping(setting_fork_rebound_adjustment),
                        share(setting_fork_spring_rate_adjustment), share(setting_fork_preload_adjustment),
                        share(setting_fork_oil_level_adjustment));
    bike_set_shock_setup(bike, damping(setting_shock_compression_adjustment), damping(setting_shock_rebound_adjustment),
                         share(setting_shock_spring_rate_adjustment), share(setting_shock_preload_adjustment));
    bike_set_rider_springs(bike, share(setting_rider_yspring), share(setting_rider_zspring));
    bike_set_rider_damping(bike, share(setting_rider_ydamping), share(setting_rider_zdamping));
    bike_set_rider_mass_distribution(bike, v(setting_rider_mass_distribution));
}
