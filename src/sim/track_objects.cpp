/*
 * Places billboards and statues on the loaded terrain, reads and saves their lists, and finds the
 * statues close enough to a point to be tested for contact. Everything works on g_track.objects
 * and takes ground heights from g_terrain, so the terrain must be loaded before an object is
 * added. The readers pass each entry to the add functions, which derive y from the ground; the
 * writers save the height above ground instead, so a list still fits after the ground has changed.
 * Adding a statue does not file it in the grid: objgrid_insert or objgrid_rebuild must follow
 * before objgrid_statues_near can return it.
 */
#include "sim/track_objects.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "sim/ground.h"
#include "sim/shape.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/vec.h"

namespace {

TrackObjects& objects() { return g_track.objects; }

// "#rrggbb#" before a texture name tints the billboard.
bool tint_prefix(const char* name, unsigned char rgb[3]) {
    if (strlen(name) <= 7 || name[0] != '#' || name[7] != '#') return false;
    // Checking the digits first keeps strtoul from accepting a sign, a space or "0x".
    // "#ff8000#tree.png" gives 255, 128, 0; rgb stays untouched when the prefix does not match.
    for (int i = 1; i < 7; i++)
        if (!isxdigit((unsigned char)name[i])) return false;
    unsigned v = unsigned(strtoul(std::string(name + 1, 6).c_str(), nullptr, 16));
    rgb[0] = (unsigned char)(v >> 16);
    rgb[1] = (unsigned char)(v >> 8);
    rgb[2] = (unsigned char)v;
    return true;
}

// The companion map of kind ("_norm", "_spec") for the name with the part
// from its last `from` character replaced; 0 without such a character.
unsigned companion_from(const char* name, char from, const std::string& kind) {
    const char* cut = strrchr(name, from);
    return cut ? sim_tex_load_companion(name, size_t(cut - name), kind.c_str()) : 0;
}

// A normal or specular map (kind "_norm" or "_spec") beside the statue's
// texture, else beside its model.
unsigned companion_map(const char* texture_name, const char* model_name, const char* kind) {
    const bool repeat = util_ends_with(texture_name, "-repeat.png") || util_ends_with(texture_name, "-repeat.ppm") ||
                        util_ends_with(texture_name, "-repeat.seq");
    // The "-repeat" ending has to stay last in the companion's name: "fence-repeat.png" is cut to
    // "fence" and asks for kind "_norm-repeat".
    if (repeat) {
        if (unsigned t = companion_from(texture_name, '-', std::string(kind) + "-repeat")) return t;
    } else {
        // A texture name without a dot ends the search here; the model's name is not tried either.
        if (!strchr(texture_name, '.')) return 0;
        if (unsigned t = companion_from(texture_name, '.', kind)) return t;
    }
    return companion_from(model_name, '.', kind);
}

// Maps the middle three quarters of the terrain to 0..8 and clamps to 0..7. With an extent of
// 1000, p = 300 gives 1.87 and so cell 1, p = 50 gives -1 and so cell 0, p = 1000 gives 9 and so
// cell 7. The clamp comes before the conversion to int, so NaN ends in cell 0 too.
float grid_cell_value(float p) {
    const float e = g_terrain->extent;
    return clampv(std::floor((p / e - 0.125f) * (4.0f / 3.0f) * 8.0f), 0.0f, float(OBJGRID_SIDE - 1));
}

}  // namespace

int track_add_billboard(float x, float height, float z, float size, float width_factor, const char* texture_name) {
    TrackObjects& o = objects();
    Billboard b{};
    b.r = b.g = b.b = b.a = 255;
    if (texture_name) {
        unsigned char rgb[3];
        if (tint_prefix(texture_name, rgb)) {
            b.r = rgb[0];
            b.g = rgb[1];
            b.b = rgb[2];
            // Skips the eight characters of "#rrggbb#", so that the name loaded and kept is the
            // plain one; the writer puts the prefix back from the colour.
            texture_name += 8;
        }
        b.texture = sim_tex_load(texture_name);
        // Interned because the reader passes a stack buffer that it refills for each entry.
        b.texture_name = util_str_intern(texture_name);
    }
    b.x = x;
    b.z = z;
    b.height = height;
    b.y = terrain_height_at(g_terrain, x, z) + height;
    b.size = size;
    b.width_factor = width_factor;
    // Both lists grow together, or neither does.
    if (!grow_array_reserve(&o.billboard_sort, o.billboard_sort.count + 2) ||
        !grow_array_reserve(&o.billboards, o.billboards.count + 1))
        return -1;
    grow_array_push(&o.billboard_sort, 0);
    grow_array_push(&o.billboard_sort, 0);
    return grow_array_push(&o.billboards, b);
}

int track_add_statue(float x, float height, float z, float heading, const char* model_name, const char* texture_name,
                     const char* shape_name) {
    Statue s{};
    s.texture = sim_tex_load(texture_name);
    s.model_name = model_name ? util_str_intern(model_name) : nullptr;
    s.texture_name = texture_name ? util_str_intern(texture_name) : nullptr;
    s.shape_name = shape_name ? util_str_intern(shape_name) : nullptr;
    if (!sim_shaders_lack_units(2)) s.normal_map = companion_map(texture_name, model_name, "_norm");
    if (!sim_shaders_lack_units(3)) s.specular_map = companion_map(texture_name, model_name, "_spec");
    s.model = sim_model_get(model_name);
    if (shape_name) {
        s.shape = shape_instance(shape_name);
        // The statue is still added, without collision, and keeps its shape name for the writer.
        if (!s.shape) {
            msg_printf("Warning: missing shape file %.900s", shape_name);
        }
    }
    s.x = x;
    s.z = z;
    s.height = height;
    s.heading = heading;
    track_resnap_statue(&s);
    int index = grow_array_push(&objects().statues, s);
    // No list entry took over the private shape instance, so it is released here.
    if (index < 0) free(s.shape);
    return index;
}

// Needs only x, z, height and heading. The grid stays valid afterwards, since cells depend on x, z
// and the shape's radius, not on y or the orientation.
void track_resnap_statue(Statue* statue) {
    statue->y = terrain_height_at(g_terrain, statue->x, statue->z) + statue->height;
    terrain_ground_frame(statue->orientation, statue->x, statue->z, statue->heading);
}

unsigned track_try_companion_texture(const char* name, const char* suffix, const char* replacement) {
    char* companion = util_replace_suffix(name, suffix, replacement);
    if (!companion) return 0;
    unsigned t = sim_tex_load(companion);
    free(companion);
    return t;
}

void terrain_ground_frame(float out[9], float x, float z, float heading) {
    const float h = terrain_height_at(g_terrain, x, z);
    // The normal comes from the height differences one unit along x and z: ground rising by 1 per
    // unit in x gives (-1, 1, 0) before scaling.
    Vec3f up(-(terrain_height_at(g_terrain, x + 1, z) - h), 1, -(terrain_height_at(g_terrain, x, z + 1) - h));
    up = up / length(up);
    // The level right-hand direction of the heading, crossed with up, gives a forward that lies in
    // the ground plane. Up has a positive y, so the two are never parallel, but on a slope the
    // product can be shorter than 1 and needs scaling.
    Vec3f forward = cross(Vec3f(std::cos(heading), 0, -std::sin(heading)), up);
    forward = forward / length(forward);
    // Right is derived again so that all three axes are perpendicular: on the slope above with
    // heading 0 it becomes (0.71, 0.71, 0), pointing uphill.
    Vec3f right = cross(up, forward);
    const Vec3f columns[3] = {right, up, forward};
    for (int c = 0; c < 3; c++) {
        out[0 + c] = columns[c].x;
        out[3 + c] = columns[c].y;
        out[6 + c] = columns[c].z;
    }
}

int objgrid_cell(float p) { return int(grid_cell_value(p)); }

// Files the statue in each cell its bounding square touches, so one index can stand in several
// cells. Cells stay ascending only if statues are inserted in index order, each once; a statue
// that was moved needs objgrid_rebuild, as its old cells would still list it.
void objgrid_insert(int statue) {
    TrackObjects& o = objects();
    const Statue& s = o.statues[statue];
    if (!s.shape) return;
    const float r = shape_bound_radius(s.shape);
    for (int row = objgrid_cell(s.z - r); row <= objgrid_cell(s.z + r); row++)
        for (int column = objgrid_cell(s.x - r); column <= objgrid_cell(s.x + r); column++)
            grow_array_push(&o.grid[row][column], statue);
}

void objgrid_rebuild() {
    TrackObjects& o = objects();
    for (auto& row : o.grid)
        for (GrowArray<int>& cell : row) grow_array_clear(&cell);
    for (int i = 0; i < o.statues.count; i++) objgrid_insert(i);
}

namespace {

// out = the union of the ascending lists a and b, each index once.
void merge_ascending(const GrowArray<int>& a, const GrowArray<int>& b, GrowArray<int>* out) {
    // Cleared before the inputs are read, so out must be neither a nor b. The lists 2, 5 and 5, 7
    // give 2, 5, 7.
    grow_array_clear(out);
    int i = 0, j = 0;
    while (i < a.count || j < b.count) {
        int next;
        if (j >= b.count || (i < a.count && a[i] < b[j]))
            next = a[i++];
        else if (i >= a.count || b[j] < a[i])
            next = b[j++];
        else {
            next = a[i++];  // in both lists: taken once
            j++;
        }
        grow_array_push(out, next);
    }
}

}  // namespace

const GrowArray<int>& objgrid_statues_near(float x, float z) {
    TrackObjects& o = objects();
    const int c0 = objgrid_cell(x - 6), c1 = objgrid_cell(x + 6);
    const int r0 = objgrid_cell(z - 6), r1 = objgrid_cell(z + 6);
    // Usual for a point well inside a cell: the cell's own list is returned without copying, so
    // the caller must not change the grid while walking it.
    if (c0 == c1 && r0 == r1) return o.grid[r0][c0];
    // Merged cell by cell, alternating between the two scratch lists.
    int current = 0;
    grow_array_clear(&o.merge[0]);
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            // The result so far is read from one scratch list and written to the other. A square
            // over two rows and two columns takes four merges and ends in merge[0].
            merge_ascending(o.merge[current], o.grid[r][c], &o.merge[1 - current]);
            current = 1 - current;
        }
    return o.merge[current];
}

void track_read_billboards(const char* path) {
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    float x, height, z, size, width;
    char name[1024];
    // Reading stops at the first entry that does not yield all six fields; those before it stay
    // added. The width 1023 leaves room for the terminating zero.
    while (dfile_scanf(s, "[ %f %f %f ] %f %f %1023s ", &x, &height, &z, &size, &width, name) == 6)
        track_add_billboard(x, height, z, size, width, name);
    dfile_close(s);
}

void track_read_statues(const char* path) {
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    float x, height, z, heading;
    char model[1024], texture[1024], shape[1024];
    while (dfile_scanf(s, "[ %f %f %f ] %f %1023s %1023s %1023s ", &x, &height, &z, &heading, model, texture, shape) ==
           7)
        track_add_statue(x, height, z, heading, model, texture, strcmp(shape, "null") == 0 ? nullptr : shape);
    dfile_close(s);
}

int track_write_billboards(const char* folder) {
    DataStream* s = track_open_writer(folder, "billboards");
    if (!s) return 0;
    const TrackObjects& o = objects();
    for (int i = o.first_editable_billboard; i < o.billboards.count; i++) {
        const Billboard& b = o.billboards[i];
        // The billboard's own name: one whose picture failed to load keeps it.
        const char* name = b.texture_name;
        // Without a name the entry would lack its sixth field, and the reader would stop or
        // misread there.
        if (!name || !*name) continue;
        dfile_printf(s, "[%f %f %f] %f %f ", b.x, b.height, b.z, b.size, b.width_factor);
        // White counts as untinted, so a name given as "#ffffff#tree.png" is saved as plain
        // "tree.png".
        if (b.r == 255 && b.g == 255 && b.b == 255)
            dfile_printf(s, "%s\n", name);
        else
            dfile_printf(s, "#%02x%02x%02x#%s\n", b.r, b.g, b.b, name);
    }
    return track_close_writer(s, "billboards");
}

int track_write_statues(const char* folder) {
    DataStream* s = track_open_writer(folder, "statues");
    if (!s) return 0;
    const TrackObjects& o = objects();
    for (int i = o.first_editable_statue; i < o.statues.count; i++) {
        const Statue& st = o.statues[i];
        // The statue's own names, also for a model, texture or shape that did not load.
        const char* texture = st.texture_name;
        const char* model = st.model_name;
        if (!texture || !model) continue;
        dfile_printf(s, "[%f %f %f] %f %s %s %s\n", st.x, st.height, st.z, st.heading, model, texture,
                     st.shape_name ? st.shape_name : "null");
    }
    return track_close_writer(s, "statues");
}

int track_save_billboards() {
    std::string folder;
    // The folder is checked first; when that fails, no file is opened and the result is 0.
    return track_writable_folder("billboards", &folder) && track_write_billboards(folder.c_str());
}

int track_save_statues() {
    std::string folder;
    return track_writable_folder("statues", &folder) && track_write_statues(folder.c_str());
}
