// "flaggers" (the start flagger, the lap flagger and the course flaggers
// beside the timing gates) and "lighting" (sun, ambient light, sky, lens
// flares and fog).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/datastream.h"
#include "files/message.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

namespace {

// Reads a texture name and loads it; 0 when the record ends here.
int read_texture(DataStream* s, unsigned* texture) {
    char name[1024];
    if (dfile_scanf(s, " %1023s ", name) != 1) return 0;
    *texture = sim_tex_load(name);
    return 1;
}

// With 10 gates, 15 becomes 9 and -4 becomes -1. With no gates every number becomes -1, so the
// timing gates have to be read before the flaggers.
int limit_gate(int gate) {
    if (gate < -1) return -1;
    return gate < g_track.gate_count - 1 ? gate : g_track.gate_count - 1;
}

// The rest of a start or lap flagger's record: the name of its billboard,
// which is also its first texture, then its other textures.
int read_flagger_pictures(DataStream* s, const float at[3], float size, float width, int* billboard,
                          unsigned* textures, int count) {
    char name[1024];
    if (dfile_scanf(s, " %1023s ", name) != 1) return 0;
    *billboard = track_add_billboard(at[0], at[1], at[2], size, width, name);
    textures[0] = sim_tex_load(name);
    // The billboard has been added by now, so a record that breaks off here still leaves it on the
    // track, though the caller sees 0.
    for (int i = 1; i < count; i++)
        if (!read_texture(s, &textures[i])) return 0;
    return 1;
}

// The && keeps the pictures from being read unless all nine numbers matched. The billboard is
// placed at the start position; end and move_duration are only stored here.
int read_start_flagger(DataStream* s) {
    StartFlagger* f = &g_track.start_flagger;
    float size, width;
    return dfile_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f ", &f->start[0], &f->start[1], &f->start[2],
                       &f->end[0], &f->end[1], &f->end[2], &size, &width, &f->move_duration) == 9 &&
           read_flagger_pictures(s, f->start, size, width, &f->billboard, f->textures, 5);
}

int read_lap_flagger(DataStream* s) {
    LapFlagger* f = &g_track.lap_flagger;
    float p[3], size, width;
    return dfile_scanf(s, " [ %f %f %f ] %f %f ", &p[0], &p[1], &p[2], &size, &width) == 5 &&
           read_flagger_pictures(s, p, size, width, &f->billboard, f->textures, 4);
}

// Reads the whole record, both texture names included, before it adds anything, so an incomplete
// one leaves neither a billboard nor a flagger behind.
int read_course_flagger(DataStream* s) {
    Flagger f{};
    float p[3], size, width;
    char name[1024];
    if (dfile_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &p[0], &p[1], &p[2], &size, &width, &f.gates[0], &f.gates[1],
                    &f.gates[2], &f.gates[3]) != 9 ||
        dfile_scanf(s, " %1023s ", name) != 1 || !read_texture(s, &f.textures[1]))
        return 0;
    // Gate numbers from the file may not exist on this track; after this each is -1 or a valid
    // index.
    for (int& gate : f.gates) gate = limit_gate(gate);
    f.billboard = track_add_billboard(p[0], p[1], p[2], size, width, name);
    f.textures[0] = sim_tex_load(name);
    grow_array_push(&g_track.flaggers, f);
    return 1;
}

// Gives the values that hold for each keyword the file leaves out. The sky textures go to 0, which
// finish_lighting takes as the sign to load the standard ones.
void lighting_defaults(TrackLighting* l) {
    const float sun[3] = {1, 1, 1}, ambient[3] = {0.5f, 0.5f, 0.5f}, global[3] = {0.2f, 0.2f, 0.2f};
    memcpy(l->sun_vector, sun, sizeof sun);
    memcpy(l->sun_colour, sun, sizeof sun);
    memcpy(l->ambient, ambient, sizeof ambient);
    memcpy(l->global_ambient, global, sizeof global);
    for (unsigned& t : l->sky) t = 0;
    l->sky_env = 0;
    // Drops the flares of an earlier load, as the lines of the file only append.
    grow_array_free(&l->flares);
    grow_array_init(&l->flares);
    l->fog_density = 0;
}

// Unused elements are white and of size 1 instead of zero; element_count starts at 0, so the first
// element read takes slot 0.
LensFlare new_flare() {
    LensFlare f{};
    for (LensFlareElement& e : f.elements) {
        e.colour[0] = e.colour[1] = e.colour[2] = 1;
        e.size = 1;
    }
    return f;
}

// Components that do not match keep their old value: "[ 0.5 ]" changes only out[0] and leaves the
// other two at their defaults.
void read_vector(const char* value, float out[3]) { sscanf(value, " [ %f %f %f ] ", &out[0], &out[1], &out[2]); }

// One "lighting" line; 0 when its keyword is unknown (the reading ends).
int apply_lighting_line(TrackLighting* l, LensFlare* pending, const char* keyword, const char* value) {
    // The order is that of l->sky and must match sky_files in finish_lighting, which fills gaps by
    // the same index.
    static const char* const sky_keys[SKY_TEXTURES] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
    // The comma makes each of these returns yield 1 after the assignment, whatever the value held:
    // only the keyword decides whether reading goes on.
    if (strcmp(keyword, "sun_vector") == 0) return read_vector(value, l->sun_vector), 1;
    if (strcmp(keyword, "sun_color") == 0) return read_vector(value, l->sun_colour), 1;
    if (strcmp(keyword, "ambient") == 0) return read_vector(value, l->ambient), 1;
    if (strcmp(keyword, "global_ambient") == 0) return read_vector(value, l->global_ambient), 1;
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (strcmp(keyword, sky_keys[i]) == 0) return l->sky[i] = sim_tex_load(value), 1;
    if (strcmp(keyword, "sky_env") == 0) return l->sky_env = sim_tex_load(value), 1;
    // Elements collect in pending until a flare_point or flare_vector line closes the flare. One
    // that is malformed or beyond the limit is skipped without ending the reading.
    if (strcmp(keyword, "flare_element") == 0) {
        LensFlareElement e{};
        char name[1024];
        if (sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &e.placement[0], &e.placement[1], &e.colour[0],
                   &e.colour[1], &e.colour[2], &e.size, name) == 7 &&
            pending->element_count < LENS_FLARE_MAX_ELEMENTS) {
            e.texture = sim_tex_load(name);
            pending->elements[pending->element_count++] = e;
        }
        return 1;
    }
    if (strcmp(keyword, "flare_point") == 0 || strcmp(keyword, "flare_vector") == 0) {
        read_vector(value, pending->point);
        pending->kind = strcmp(keyword, "flare_vector") == 0;
        // The finished flare is stored and pending starts afresh, so later elements belong to the
        // next flare. Elements with no closing line after them are never stored.
        grow_array_push(&l->flares, *pending);
        *pending = new_flare();
        return 1;
    }
    if (strcmp(keyword, "fog") == 0) {
        float c[3], density;
        // Read into locals first, so an incomplete fog line leaves the colour and density as they
        // were.
        if (sscanf(value, " [ %f %f %f ] %f ", &c[0], &c[1], &c[2], &density) == 4) {
            memcpy(l->fog_colour, c, sizeof c);
            l->fog_density = density;
        }
        return 1;
    }
    msg_printf("Error reading lighting: Unknown identifier '%.950s'\n", keyword);
    return 0;
}

void finish_lighting(TrackLighting* l) {
    static const char* const sky_files[SKY_TEXTURES] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                                        "@sky-u.ppm"};
    float* v = l->sun_vector;
    float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as !(n > 0) so that NaN is caught as well as zero.
    if (!(n > 0) || !std::isfinite(n)) {
        // A sun without a direction would put NaN into every shading value.
        msg_print("Error reading lighting: bad sun_vector, using [1 1 1]\n");
        v[0] = v[1] = v[2] = 1;
        n = std::sqrt(3.0f);
    }
    // [0 3 4] has length 5 and becomes [0 0.6 0.8].
    for (int i = 0; i < 3; i++) v[i] /= n;
    // Covers both a missing keyword and a named picture that gave no texture, since both leave 0.
    for (int i = 0; i < SKY_TEXTURES; i++)
        if (!l->sky[i]) l->sky[i] = sim_tex_load(sky_files[i]);
    if (!l->sky_env) l->sky_env = sim_tex_load("@sky-env.ppm");
    // Also called with density 0, so the hook is told about a track without fog.
    track_fog_set(l->fog_colour, l->fog_density);
}

}  // namespace

void track_load_flaggers(const char* path) {
    g_track.start_flagger = StartFlagger{};
    // -1 marks a flagger without a billboard, as 0 is a valid index. Set before opening, so it
    // holds when the file is missing.
    g_track.start_flagger.billboard = -1;
    g_track.start_flagger.move_duration = 1;
    g_track.lap_flagger = LapFlagger{};
    g_track.lap_flagger.billboard = -1;
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    // The records carry no titles; their order alone tells them apart. Unless the start and lap
    // flaggers are both complete, no course flagger is read.
    if (read_start_flagger(s) && read_lap_flagger(s))
        while (read_course_flagger(s)) {
        }
    dfile_close(s);
}

void track_load_lighting(const char* path) {
    TrackLighting* l = &g_track.lighting;
    lighting_defaults(l);
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    // Lives outside the loop because one flare is spread over several lines.
    LensFlare pending = new_flare();
    char line[1024];
    while (dfile_gets(s, line, sizeof line)) {
        char* keyword = line + strspn(line, " \t");
        // Only a last line without a line feed can be empty here.
        if (!*keyword) continue;
        // A keyword ends at a blank; with none it keeps the line's line feed,
        // so a blank line is an unknown keyword that ends the reading.
        char* value = keyword + strcspn(keyword, " \t");
        // Cuts the line in two in place: "fog  [ 1 1 1 ] 0.5" becomes "fog" and "[ 1 1 1 ] 0.5",
        // without the line feed, which would otherwise end up in texture names.
        if (*value) {
            *value++ = '\0';
            value += strspn(value, " \t");
            value[strcspn(value, "\n")] = '\0';
        }
        // Stopping early keeps what was applied so far, and finish_lighting still completes it.
        if (!apply_lighting_line(l, &pending, keyword, value)) break;
    }
    dfile_close(s);
    finish_lighting(l);
}
