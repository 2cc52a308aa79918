/*
 * Fills a terrain's tile table from either of two text formats and gives each stored type its
 * composition code. One reader gathers keyword lines in a pending record that starts from
 * defaults, and stores it at "addtile"; the other makes one type of each non-blank line. Both
 * start the table over at count 0, stop when it is full and keep a list of names parallel to it.
 * The codes wait until reading has ended, because a name may refer to tiles listed later.
 */
#include "sim/tiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/datastream.h"
#include "files/message.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"

namespace {

const float kMinCurveSpeed = 1.0f / 1048576.0f;  // 2^-20: a point at speed 0 would end its curve

// The byte a file's number stands for: the low byte of its integer part, for
// any magnitude (a float-to-int conversion of a huge value is undefined).
unsigned char low_byte(double v) {
    if (!std::isfinite(v)) return 0;
    // fmod keeps the sign of its input, so negatives are shifted up by 256: -2.7 becomes -2, then
    // 254, which reads as -2 again once cast to signed char.
    double m = std::fmod(std::trunc(v), 256.0);
    if (m < 0) m += 256.0;
    return (unsigned char)m;
}

float at_least(float v, float lo) { return v > lo ? v : lo; }  // NaN gives lo

// Base name of a texture file name: after the last "/", without a leading "@".
std::string tile_name_of(const char* file_name) {
    const char* slash = strrchr(file_name, '/');
    const char* base = slash ? slash + 1 : file_name;
    if (*base == '@') base++;
    return base;
}

void compute_compositions(Terrain* t, const std::vector<std::string>& names) {
    std::vector<const char*> list;
    for (const std::string& n : names) list.push_back(n.c_str());
    // Index i means the same tile in both lists, since the readers add one name per stored type. A
    // tile without a known first part counts as made of itself on both sides: tile 3 gets 3 << 16
    // | 3 << 8, or 197376.
    for (int i = 0; i < t->tile_count; i++) {
        int code = terrain_parse_tile_name(list[i], list.data(), int(list.size()));
        t->tiles[i].composition = code == -1 ? (i << 16 | i << 8) : code;
    }
}

// A tile type being assembled from "tileinfo" lines.
struct PendingTile {
    TileType type;
    // The counts start at 0 although the type already holds a default point on each curve, so the
    // first line read overwrites that default and a type without such lines keeps it.
    int friction_points = 0;
    int roll_points = 0;
    int roost_count = 0;
    std::string texture_name;
};

void pending_reset(PendingTile* p) {
    tile_type_default(&p->type);
    p->friction_points = 0;
    p->roll_points = 0;
    p->roost_count = 0;
    p->texture_name.clear();
}

void add_friction(PendingTile* p, const char* value) {
    float mu, speed;
    if (sscanf(value, "%f %f", &mu, &speed) < 2) return msg_print("tileinfo warning: bad friction parameters\n");
    if (p->friction_points >= TILE_CURVE_POINTS) return msg_print("tileinfo warning: too many friction points\n");
    // The slots behind this one still have speed 0 from the defaults, so the curve ends right
    // after the last point added.
    p->type.friction[p->friction_points] = at_least(mu, 0.0f);
    p->type.friction_speed[p->friction_points] = at_least(speed, kMinCurveSpeed);
    p->friction_points++;
}

void add_roll_resist(PendingTile* p, const char* value) {
    float a, b, speed;
    if (sscanf(value, "%f %f %f", &a, &b, &speed) < 3)
        return msg_print("tileinfo warning: bad roll_resist parameters\n");
    if (p->roll_points >= TILE_CURVE_POINTS) return msg_print("tileinfo warning: too many roll_resist points\n");
    p->type.roll_resist[p->roll_points][0] = at_least(a, 0.0f);
    p->type.roll_resist[p->roll_points][1] = at_least(b, 0.0f);
    p->type.roll_resist_speed[p->roll_points] = at_least(speed, kMinCurveSpeed);
    p->roll_points++;
}

// Splits a "roost" value into its parameters: blanks separate them, double
// quotes group (and are dropped).
std::vector<std::string> roost_tokens(const char* value) {
    std::vector<std::string> tokens;
    std::string current;
    // any tells a started parameter from a run of blanks, so an empty pair of quotes still counts
    // as one. Quotes may open inside a word: texture="wet mud.png" stays one parameter. An
    // unclosed quote takes in the rest of the line.
    bool quoted = false, any = false;
    for (const char* c = value; *c; c++) {
        if (*c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && strchr(" \f\n\r\t\b", *c)) {
            if (any) tokens.push_back(current);
            current.clear();
            any = false;
        } else {
            current += *c;
            any = true;
        }
    }
    if (any) tokens.push_back(current);
    return tokens;
}

// The number at the start of a parameter's value; 0 (and a warning) when
// there is none.
float roost_number(const char* text, const char* field) {
    float v;
    // "nan" is no number: it would reach the particles' arithmetic.
    if (sscanf(text, "%f", &v) == 1 && !std::isnan(v)) return v;
    // The 0 replaces the field's default: an unreadable size ends as 0, not as 0.25.
    msg_printf("tileinfo warning: bad %s\n", field);
    return 0.0f;
}

void apply_roost_parameter(RoostType* r, const std::string& token) {
    struct FloatField {
        const char* key;
        float RoostType::*field;
    };
    static const FloatField floats[] = {
        {"count", &RoostType::count},           {"dig", &RoostType::dig},
        {"slip_threshold", &RoostType::slip_threshold}, {"slow_angle", &RoostType::slow_angle},
        {"fast_angle", &RoostType::fast_angle}, {"slow_speed", &RoostType::slow_speed},
        {"fast_speed", &RoostType::fast_speed}, {"size", &RoostType::size},
        {"grow", &RoostType::grow},             {"drag", &RoostType::drag},
        {"vscale", &RoostType::vscale},         {"randomize", &RoostType::randomize},
    };
    struct ByteField {
        const char* key;
        unsigned char* colour;
        signed char* fade;
    };
    // Built anew on each call, unlike the table above, because its entries point into the record
    // being filled.
    const ByteField bytes[] = {
        {"r", &r->r, nullptr},       {"g", &r->g, nullptr},       {"b", &r->b, nullptr},
        {"a", &r->a, nullptr},       {"fade_r", nullptr, &r->fade_r}, {"fade_g", nullptr, &r->fade_g},
        {"fade_b", nullptr, &r->fade_b}, {"fade_a", nullptr, &r->fade_a},
    };
    // The key must be followed at once by "=", so "r" does not take "randomize=3".
    auto value_of = [&token](const char* key) -> const char* {
        size_t n = strlen(key);
        return token.compare(0, n, key) == 0 && token.size() > n && token[n] == '=' ? token.c_str() + n + 1
                                                                                  : nullptr;
    };
    if (const char* v = value_of("texture")) {
        r->texture = sim_tex_load(v);
        return;
    }
    if (const char* v = value_of("splash")) {
        float splash;
        // add_roost has already set ROOST_THROWN, so a 0 or an unreadable number leaves the kind
        // as it is.
        if (sscanf(v, "%f", &splash) == 1 && splash != 0) r->kind = ROOST_SPLASH;
        return;
    }
    for (const FloatField& f : floats)
        if (const char* v = value_of(f.key)) {
            r->*f.field = roost_number(v, f.key);
            return;
        }
    for (const ByteField& b : bytes)
        if (const char* v = value_of(b.key)) {
            // A colour keeps the low byte, so 300 ends as 44. A fade of -256 per second is divided
            // by 128 and stored as -2; one between -128 and 128 is cut to 0.
            float n = roost_number(v, b.key);
            // Fades are given per second and stored per tick.
            if (b.colour) *b.colour = low_byte(n);
            else *b.fade = (signed char)low_byte(double(n) / 128.0);
            return;
        }
    msg_printf("tileinfo warning: unknown roost parameter '%.40s'\n", token.c_str());
}

void add_roost(PendingTile* p, const char* value) {
    if (p->roost_count >= TILE_ROOST_TYPES) return msg_print("tileinfo warning: too many roost types\n");
    // Slots fill from the front and the unused ones keep ROOST_NONE, which ends the list.
    // Parameters the line leaves out keep the slot's defaults.
    RoostType* r = &p->type.roost[p->roost_count++];
    r->kind = ROOST_THROWN;
    for (const std::string& token : roost_tokens(value)) apply_roost_parameter(r, token);
}

// Sorts the first n points of each curve by ascending speed, each value
// staying with its speed: every later point with a smaller speed is swapped in.
void sort_curves(TileType* t, int friction_points, int roll_points) {
    // Only points read from lines take part: the unused slots have speed 0 and would otherwise
    // move to the front and end the curve at once. Speeds 30, 10, 20 become 10, 30, 20 in the
    // first round and 10, 20, 30 in the second.
    for (int i = 0; i < friction_points; i++)
        for (int j = i + 1; j < friction_points; j++)
            if (t->friction_speed[j] < t->friction_speed[i]) {
                std::swap(t->friction_speed[i], t->friction_speed[j]);
                std::swap(t->friction[i], t->friction[j]);
            }
    for (int i = 0; i < roll_points; i++)
        for (int j = i + 1; j < roll_points; j++)
            if (t->roll_resist_speed[j] < t->roll_resist_speed[i]) {
                std::swap(t->roll_resist_speed[i], t->roll_resist_speed[j]);
                std::swap(t->roll_resist[i][0], t->roll_resist[j][0]);
                std::swap(t->roll_resist[i][1], t->roll_resist[j][1]);
            }
}

}  // namespace

RoostType roost_type_default() {
    RoostType r{};
    r.kind = ROOST_NONE;
    // The picture is asked for on every call, so pending_reset does it once per tile type, while
    // the texturelist reader calls this once and copies the result.
    r.texture = sim_tex_load("@roost.png");
    r.count = 10;
    r.dig = 1;
    r.slip_threshold = 4;
    r.slow_angle = float(M_PI / 2);
    r.fast_angle = float(M_PI / 16);
    r.slow_speed = 0;
    r.fast_speed = 64;
    r.size = 0.25f;
    r.grow = 4;
    r.drag = 0.5f;
    r.vscale = 1;
    r.randomize = 15;
    r.r = r.g = r.b = r.a = 255;
    r.fade_r = r.fade_g = r.fade_b = 0;
    r.fade_a = -2;
    return r;
}

namespace {

// A tile type of one friction point and one rolling-resistance point, both at
// 1 ft/s (every slot holding the values), and four copies of the roost type.
void tile_type_flat(TileType* type, float friction, float a, float b, const RoostType& roost) {
    *type = TileType{};
    for (int i = 0; i < TILE_CURVE_POINTS; i++) {
        type->friction[i] = friction;
        type->roll_resist[i][0] = a;
        type->roll_resist[i][1] = b;
    }
    // The other speeds stay 0 from the clearing above, which ends the curve after this one point.
    type->friction_speed[0] = 1;
    type->roll_resist_speed[0] = 1;
    for (RoostType& r : type->roost) r = roost;
}

}  // namespace

void tile_type_default(TileType* type) { tile_type_flat(type, 1, 5, 15, roost_type_default()); }

int terrain_read_tileinfo(Terrain* t, DataStream* stream) {
    PendingTile pending;
    pending_reset(&pending);
    std::vector<std::string> names;
    t->tile_count = 0;
    char line[1024];
    while (t->tile_count < TERRAIN_MAX_TILE_TYPES && dfile_gets(stream, line, sizeof line)) {
        char* key = line + strspn(line, " \t\r\n");
        if (!*key) continue;
        char* value = key + strcspn(key, " \t\r\n");
        // The key is cut off in place, and stop remembers what stood there. If the key ended the
        // string, value stays on the terminator and is an empty text instead of pointing past it.
        char stop = *value;
        *value = '\0';
        if (stop) {
            value++;
            value += strspn(value, " \t");
            value[strcspn(value, "\r\n")] = '\0';
        }
        if (strcmp(key, "texture") == 0) {
            pending.type.texture = sim_tex_load(value);
            pending.texture_name = value;
        } else if (strcmp(key, "friction") == 0) {
            add_friction(&pending, value);
        } else if (strcmp(key, "roll_resist") == 0) {
            add_roll_resist(&pending, value);
        } else if (strcmp(key, "roost") == 0) {
            add_roost(&pending, value);
        } else if (strcmp(key, "addtile") == 0) {
            // Lines may give the points in any order, as sorting waits for the whole type. Types
            // are stored in file order, and that position is the number the tile map refers to.
            sort_curves(&pending.type, pending.friction_points, pending.roll_points);
            t->tiles[t->tile_count++] = pending.type;
            names.push_back(tile_name_of(pending.texture_name.c_str()));
            pending_reset(&pending);
        } else {
            msg_printf("tileinfo warning: Unknown identifier '%.950s'\n", key);
        }
    }
    compute_compositions(t, names);
    return 1;
}

void terrain_read_texturelist(Terrain* t, DataStream* stream) {
    std::vector<std::string> names;
    RoostType roost = roost_type_default();
    t->tile_count = 0;
    char line[1023];
    while (t->tile_count < TERRAIN_MAX_TILE_TYPES && dfile_gets(stream, line, sizeof line)) {
        char* text = line + strspn(line, " \t\n\v\f\r");
        if (!*text) continue;
        float friction, a, b;
        int used = 0;
        const char* name = text;
        // %n is not counted in the result and gives the offset of the name behind the blanks: 9
        // for "0.8 4 12 mud.png". Adding the three numbers tests them all for NaN at once. If the
        // test fails, the whole line is the name.
        if (sscanf(text, "%f %f %f %n", &friction, &a, &b, &used) >= 3 && !std::isnan(friction + a + b)) {
            name = text + used;
        } else {
            friction = 1;
            a = 5;
            b = 15;
        }
        std::string file(name);
        if (!file.empty() && file.back() == '\n') file.pop_back();
        TileType* type = &t->tiles[t->tile_count++];
        tile_type_flat(type, friction, a, b, roost);
        // Only the first of the four copies is switched on; the others stay ROOST_NONE and end the
        // list.
        type->roost[0].kind = ROOST_THROWN;
        type->texture = sim_tex_load(("@" + file).c_str());
        names.push_back(tile_name_of(file.c_str()));
    }
    compute_compositions(t, names);
}

namespace {

// The tile whose name, up to its first ".", is the n characters at part.
int find_tile(const char* part, size_t n, const char* const* names, int count) {
    for (int i = 0; i < count; i++) {
        const char* dot = strchr(names[i], '.');
        // Comparing the length as well keeps "dirt" from matching "dirt2.png", whose dot is at 5,
        // not 4. Names without a dot never match, and of two equal names the first wins.
        if (dot && size_t(dot - names[i]) == n && strncmp(names[i], part, n) == 0) return i;
    }
    return -1;
}

}  // namespace

// Takes names of the form A-B-corners apart. With dirt.png, mud.png and dirt-mud-0110.png as tiles
// 0, 1 and 2, the last gives 0 << 16 | 1 << 8 | 6, or 262.
int terrain_parse_tile_name(const char* name, const char* const* names, int count) {
    const char* dash = strchr(name, '-');
    if (!dash) return -1;
    int a = find_tile(name, size_t(dash - name), names, count);
    if (a < 0) return -1;
    const char* rest = dash + 1;
    // "dirt-alt2.png" gets the pair (dirt, dirt) with no corner bits, the same code as plain dirt.
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9') return a << 16 | a << 8;
    const char* dash2 = strchr(rest, '-');
    if (!dash2) return -256;
    int b = find_tile(rest, size_t(dash2 - rest), names, count);
    if (b < 0) return -256;
    const char* corners = dash2 + 1;
    int bits = 0;
    for (int i = 0; i < 4; i++) {
        // The string's terminator fails this test too, so a short corner part is not read beyond
        // its end. Corner bits gathered so far are dropped.
        if (corners[i] != '0' && corners[i] != '1') return a << 16 | b << 8;
        bits = bits << 1 | (corners[i] - '0');
    }
    return a << 16 | b << 8 | bits;
}
