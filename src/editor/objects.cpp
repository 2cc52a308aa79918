// The object tools: timing gates, billboards, statues, decals and the tile
// map, edited in the live track lists. None of it enters the undo ring.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "files/random.h"
#include "render/ground_textures.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

constexpr float PI = 3.14159265358979f;

Terrain* terrain() { return editor.terrain; }
TrackObjects& objects() { return g_track.objects; }

// The result is a squared distance, so callers compare it with a squared reach: 25 stands for 5
// units and 0.25 for half a unit.
float distance2(float ax, float az, float bx, float bz) { return (ax - bx) * (ax - bx) + (az - bz) * (az - bz); }

void cursor(float* x, float* z) { editor_cursor(x, z); }

// The point 4 units in front of an object turned by heading.
void heading_handle(float x, float z, float heading, float* hx, float* hz) {
    *hx = x - 4 * std::sin(heading);
    *hz = z - 4 * std::cos(heading);
}

// Scales 0..32767 onto -PI..PI: a draw of 0 gives -PI and 32767 gives PI. The divisor has to match
// the mask in editor_rand.
float random_heading() { return float(editor_rand()) * (1.0f / 32767) * 2 * PI - PI; }

// Appends a copy of billboard `from` at (x, z) and returns its index, or -1 when the add failed.
// It passes the height, not the y, of the original.
int copy_billboard_at(int from, float x, float z) {
    GrowArray<Billboard>& list = objects().billboards;
    // Taken by value, because the add below appends to the same list and a reference into it might
    // not outlive that.
    const Billboard b = list[from];
    // The copy takes the original's size and width factor as they are.
    const int index = track_add_billboard(x, b.height, z, b.size, b.width_factor, b.texture_name);
    if (index < 0) return -1;
    Billboard& copy = list[index];
    // The colour is not among the arguments of the add, so it is carried over afterwards.
    copy.r = b.r;
    copy.g = b.g;
    copy.b = b.b;
    return index;
}

// The tile type's material at the corners: bit 1 +x+z, 2 -x+z, 4 +x-z, 8 -x-z.
void tile_corners(const Terrain* t, int type, int out[4]) {
    // Three bytes are packed here: material a, material b and the corner mask. For 0x010205, a is
    // 1, b is 2 and the mask has bits 0 and 2 set, so out becomes {2, 1, 2, 1}.
    const int code = t->tiles[type].composition;
    const int a = code >> 16 & 0xff, b = code >> 8 & 0xff, mask = code & 0xff;
    for (int k = 0; k < 4; k++) out[k] = (mask >> k & 1) ? b : a;
}

// Returns 1 when the tile was stored and 0 when the cell is off the map or the terrain is
// read-only. The row-major map holds one byte per cell, so a type has to fit in 0..255.
int write_tile(int column, int row, int type) {
    Terrain* t = terrain();
    const int side = terrain_tiles_per_side(t);
    if (column < 0 || row < 0 || column >= side || row >= side || t->read_only) return 0;
    t->tile_map[row * side + column] = (unsigned char)type;
    t->modified = 1;
    return 1;
}

// A base type names itself as both materials, so all four corners have its own index as material
// whatever the mask says. Type 3 qualifies with 3 in both material bytes.
int is_base_type(const Terrain* t, int type) {
    const int code = t->tiles[type].composition;
    return (code >> 16 & 0xff) == type && (code >> 8 & 0xff) == type;
}

// A moved or turned decal back into the grid; where a cell has no room for
// it, it goes back as it was (the cells it left still have its room).
void regrid_decal(Terrain* t, int i, const Decal& was) {
    // Expects that the caller has already taken decal i out of the grid and written its new
    // placement into the list.
    if (decal_grid_insert(t, i)) return;
    // The old record must be back in the list before the second insert, which is given only the
    // index.
    t->decals[i] = was;
    decal_grid_insert(t, i);
    editor.status = "No room for a decal!";
}

}  // namespace

// Keeps the low 15 bits, so the result lies in 0..32767 and is never negative, which makes it
// usable with % as an index.
int editor_rand() { return int(rng_next() & 0x7fff); }

// ---- Timing gates ----

void editor_gate_pick() {
    // Gates are tried in list order, the centre before the handle, and the first hit within 5
    // units wins. Drag state 1 then moves the centre, and 2 turns and resizes the gate.
    EditorState& e = editor;
    float cx, cz;
    cursor(&cx, &cz);
    e.selected_gate = 0;
    for (int i = 0; i < g_track.gate_count; i++) {
        const TimingGate& g = g_track.gates[i];
        if (distance2(cx, cz, g.centre[0], g.centre[2]) < 25) {
            e.drag_state = 1;
            e.selected_gate = i;
            return;
        }
        const float len = std::hypot(g.vector[0], g.vector[2]);
        // A gate without a horizontal direction has no handle. Skipping it avoids a division by
        // zero, and it can still be picked by its centre.
        if (len <= 0) continue;
        // The handle lies at the gate's radius along its vector. With centre (10, 20), vector (3,
        // 4) and radius 10, the length is 5 and the handle is at (16, 28).
        const float hx = g.centre[0] + g.vector[0] / len * g.radius, hz = g.centre[2] + g.vector[2] / len * g.radius;
        if (distance2(cx, cz, hx, hz) < 25) {
            e.drag_state = 2;
            e.selected_gate = i;
            return;
        }
    }
    e.drag_state = 0;
    e.selected_gate = -1;
}

void editor_gate_drag() {
    EditorState& e = editor;
    // The index is checked again because the gate count may have changed since the pick; state 0
    // means that the pick hit nothing.
    if (terrain()->read_only || e.selected_gate < 0 || e.selected_gate >= g_track.gate_count || !e.drag_state) return;
    float cx, cz;
    cursor(&cx, &cz);
    TimingGate& g = g_track.gates[e.selected_gate];
    if (e.drag_state == 1) {
        g.centre[0] = cx;
        g.centre[1] = 0;
        g.centre[2] = cz;
    } else {
        // The vector is stored unnormalised and the radius is set to its length, so the handle
        // that the next pick computes lies exactly where the cursor left it.
        g.vector[0] = cx - g.centre[0];
        g.vector[1] = 0;
        g.vector[2] = cz - g.centre[2];
        g.radius = std::hypot(g.vector[0], g.vector[2]);
    }
    terrain()->modified = 1;
}

// ---- Billboards ----

int editor_billboard_search(float x, float z, float r) {
    const GrowArray<Billboard>& list = objects().billboards;
    const int n = list.count;
    if (n <= 0) return -1;
    // The search starts just after the selected billboard and wraps round, testing the selected
    // one last, so repeated clicks step through billboards that overlap. With 4 billboards and 2
    // selected, the order is 3, 0, 1, 2.
    int start = editor.selected_billboard;
    // The selection may be -1 or beyond the end of the list, so it is clamped before it enters the
    // modulo.
    start = start < 0 ? 0 : (start >= n ? n - 1 : start);
    for (int k = 1; k <= n; k++) {
        const int i = (start + k) % n;
        if (distance2(x, z, list[i].x, list[i].z) < r * r) return i;
    }
    return -1;
}

void editor_billboard_pick() {
    EditorState& e = editor;
    float cx, cz;
    cursor(&cx, &cz);
    // A click on a billboard selects it, while a click on empty ground places a copy of the
    // selected one. The reach follows editor_pixel_size(), so it is not a fixed ground distance.
    const int found = editor_billboard_search(cx, cz, 5 * editor_pixel_size());
    if (found >= 0) {
        e.selected_billboard = found;
        // With no placed billboard the drag does nothing, so holding the button after a mere
        // selection lays no copies.
        e.placed_billboard = -1;
        return;
    }
    // Only an editable billboard is copied: the dirt particles and flaggers
    // before them are never saved.
    if (e.selected_billboard < objects().first_editable_billboard || e.selected_billboard >= objects().billboards.count)
        return;
    // A failed copy stores -1 here, which also keeps the drag from continuing.
    e.placed_billboard = copy_billboard_at(e.selected_billboard, cx, cz);
}

void editor_billboard_drag() {
    EditorState& e = editor;
    const GrowArray<Billboard>& list = objects().billboards;
    if (e.selected_billboard < objects().first_editable_billboard || e.selected_billboard >= list.count) return;
    if (e.placed_billboard < 0 || e.placed_billboard >= list.count) return;
    float cx, cz;
    cursor(&cx, &cz);
    const Billboard& placed = list[e.placed_billboard];
    // The gap between copies grows with the square of the size: size 3, width factor 0.5 and
    // spacing 2 give 3 * 3 * 0.5 * 2 = 9 units.
    const float r = placed.size * placed.size * placed.width_factor * e.billboard_spacing;
    if (distance2(cx, cz, placed.x, placed.z) < r * r) return;
    // The last placed copy is not the only one that counts: a stroke that crosses older billboards
    // leaves out the spots closer than r to them.
    if (editor_billboard_search(cx, cz, r) >= 0) return;
    const int index = copy_billboard_at(e.selected_billboard, cx, cz);
    // After a failed copy the earlier one stays the reference point, so the next drag call tries
    // again.
    if (index >= 0) e.placed_billboard = index;
}

void editor_billboard_delete() {
    TrackObjects& o = objects();
    float cx, cz;
    cursor(&cx, &cz);
    const int i = editor_billboard_search(cx, cz, 5 * editor_pixel_size());
    // This one test turns away both a miss, which is -1, and the billboards before the first
    // editable one.
    if (i < o.first_editable_billboard) return;
    memmove(&o.billboards[i], &o.billboards[i + 1], sizeof(Billboard) * size_t(o.billboards.count - i - 1));
    o.billboards.count--;
    o.billboard_sort.count -= 2;
}

// ---- Statues ----

void editor_statue_pick() {
    EditorState& e = editor;
    const TrackObjects& o = objects();
    float cx, cz;
    cursor(&cx, &cz);
    // The starting gates and other statues before the first editable one are
    // never saved: they are not picked either.
    for (int i = o.first_editable_statue; i < o.statues.count; i++)
        if (distance2(cx, cz, o.statues[i].x, o.statues[i].z) < 0.25f) {
            e.drag_state = 1;
            e.selected_statue = i;
            return;
        }
    // Handles get a second pass of their own, so a statue's position under the cursor takes
    // precedence over any other statue's handle at the same spot.
    for (int i = o.first_editable_statue; i < o.statues.count; i++) {
        float hx, hz;
        heading_handle(o.statues[i].x, o.statues[i].z, o.statues[i].heading, &hx, &hz);
        if (distance2(cx, cz, hx, hz) < 0.25f) {
            e.drag_state = 2;
            e.selected_statue = i;
            return;
        }
    }
    e.drag_state = 0;
    e.selected_statue = -1;
}

void editor_statue_drag() {
    EditorState& e = editor;
    TrackObjects& o = objects();
    if (terrain()->read_only || e.selected_statue < 0 || e.selected_statue >= o.statues.count) return;
    float cx, cz;
    cursor(&cx, &cz);
    Statue& s = o.statues[e.selected_statue];
    if (e.drag_state == 1) {
        s.x = cx;
        s.z = cz;
        s.y = 0;
        // The snap runs after x, z and the cleared y are set, since it works on the statue as it
        // now stands. The object grid is rebuilt after that because the position changed; a turn
        // needs only the snap.
        track_resnap_statue(&s);
        objgrid_rebuild();
    } else if (e.drag_state == 2) {
        // The inverse of heading_handle: with the cursor at (x, z - 4), atan2(0, 4) gives heading
        // 0, whose handle is that same point.
        s.heading = std::atan2(s.x - cx, s.z - cz);
        track_resnap_statue(&s);
    } else {
        // Without a grabbed statue nothing changes, so the terrain must not be marked as modified.
        return;
    }
    terrain()->modified = 1;
}

void editor_statue_delete() {
    TrackObjects& o = objects();
    if (terrain()->read_only) return;
    float cx, cz;
    cursor(&cx, &cz);
    // Deletes the first editable statue within half a unit of the cursor, whether or not it is the
    // selected one, and at most one per call.
    for (int i = o.first_editable_statue; i < o.statues.count; i++) {
        if (distance2(cx, cz, o.statues[i].x, o.statues[i].z) >= 0.25f) continue;
        // The shape belongs to this entry and is freed first, because the memmove overwrites the
        // only pointer to it in the list.
        free(o.statues[i].shape);
        memmove(&o.statues[i], &o.statues[i + 1], sizeof(Statue) * size_t(o.statues.count - i - 1));
        o.statues.count--;
        objgrid_rebuild();
        terrain()->modified = 1;
        return;
    }
}

void editor_statue_duplicate() {
    EditorState& e = editor;
    const TrackObjects& o = objects();
    if (terrain()->read_only || e.selected_statue < 0 || e.selected_statue >= o.statues.count) return;
    // A copy by value, so that the fields passed to the add do not depend on the list that it
    // extends.
    const Statue s = o.statues[e.selected_statue];
    const char* model = s.model_name;
    const char* texture = s.texture_name;
    // The duplicate is created from names, so a statue lacking a model or texture name cannot be
    // duplicated.
    if (!model || !texture) return;
    float cx, cz;
    cursor(&cx, &cz);
    if (track_add_statue(cx, s.height, cz, s.heading, model, texture, s.shape_name) < 0)
        return;
    objgrid_rebuild();
    terrain()->modified = 1;
}

// ---- Decals ----

void editor_decal_pick() {
    EditorState& e = editor;
    const GrowArray<Decal>& list = terrain()->decals;
    float cx, cz;
    cursor(&cx, &cz);
    for (int i = 0; i < list.count; i++)
        if (distance2(cx, cz, list[i].x, list[i].z) < 0.25f) {
            e.drag_state = 1;
            e.selected_decal = i;
            return;
        }
    for (int i = 0; i < list.count; i++) {
        float hx, hz;
        heading_handle(list[i].x, list[i].z, list[i].heading, &hx, &hz);
        if (distance2(cx, cz, hx, hz) < 0.25f) {
            e.drag_state = 2;
            e.selected_decal = i;
            return;
        }
    }
    e.drag_state = 0;
    // A click that hits nothing places a new decal modelled on the selected one. The selection is
    // therefore kept on a miss, unlike for statues, and drag state 0 lets the drag continue the
    // row.
    editor_decal_add(0);
}

void editor_decal_drag() {
    EditorState& e = editor;
    Terrain* t = terrain();
    if (e.selected_decal < 0 || e.selected_decal >= t->decals.count) return;
    float cx, cz;
    cursor(&cx, &cz);
    const int i = e.selected_decal;
    Decal& d = t->decals[i];
    if (e.drag_state == 1) {
        // A cursor at rest would otherwise take the decal out of the grid and put it back on each
        // call.
        if (std::fabs(cx - d.x) < 0.001f && std::fabs(cz - d.z) < 0.001f) return;
        // The order matters: save the record, remove it from the grid while it still has its old
        // placement, and only then change it. regrid_decal needs the saved record if the new cells
        // are full.
        const Decal was = d;
        decal_grid_remove(t, i);
        d.x = cx;
        d.z = cz;
        regrid_decal(t, i, was);
    } else if (e.drag_state == 2) {
        const float heading = std::atan2(d.x - cx, d.z - cz);
        if (std::fabs(heading - d.heading) < 0.001f) return;
        const Decal was = d;
        decal_grid_remove(t, i);
        d.heading = heading;
        // The sine and cosine are stored beside the heading and have to change with it; the flow
        // placement reads them instead of the angle.
        d.sin_heading = std::sin(heading);
        d.cos_heading = std::cos(heading);
        regrid_decal(t, i, was);
    } else {
        // In any other state the drag lays a row, adding a decal once the cursor is more than one
        // spacing away. Size 2 with spacing 1.5 needs more than 3 units.
        const float b = e.decal_spacing * d.size;
        float c = std::sqrt(distance2(cx, cz, d.x, d.z));
        if (e.decal_orientation == DECAL_FLOW2) {
            const float fx = d.x - d.sin_heading * b / 2, fz = d.z - d.cos_heading * b / 2;
            // The cursor must also be a full spacing away from the point half a spacing in front
            // of the decal, where the next one joins on.
            c = std::fmin(c, std::sqrt(distance2(cx, cz, fx, fz)));
        }
        if (c > b) editor_decal_add(0);
    }
}

int editor_decal_add(int along) {
    EditorState& e = editor;
    Terrain* t = terrain();
    // The selected decal is the pattern for the new one, so this cannot put the first decal into
    // an empty list.
    if (!t->decals.data || e.selected_decal < 0 || e.selected_decal >= t->decals.count) return 0;
    float cx, cz;
    cursor(&cx, &cz);
    const Decal sel = t->decals[e.selected_decal];
    Decal d = sel;
    const float b = e.decal_spacing * sel.size;
    d.x = cx;
    d.z = cz;
    if (along) {
        const float dx = cx - sel.x, dz = cz - sel.z, len = std::sqrt(dx * dx + dz * dz);
        // With `along`, the new decal lies exactly one spacing from the selected one towards the
        // cursor: from (0, 0) with the cursor at (6, 8) and b = 5 it lands at (3, 4). A cursor
        // right on the selected decal gives no direction and the same position.
        d.x = sel.x + (len > 0 ? dx / len : 0.0f) * b;
        d.z = sel.z + (len > 0 ? dz / len : 0.0f) * b;
    }
    switch (e.decal_orientation) {
    case DECAL_COPY: break;
    case DECAL_RANDOM: d.heading = random_heading(); break;
    // Both differences are negated because a heading's front lies along (-sin, -cos); the decal
    // thus faces from the selected one towards the cursor.
    case DECAL_FLOW: d.heading = std::atan2(-(cx - sel.x), -(cz - sel.z)); break;
    case DECAL_FLOW2: {
        // The joint (fx, fz) lies half a spacing in front of the selected decal, and the new one
        // faces from there to the cursor. With the selected decal at (0, 0), heading 0 and b = 4,
        // the joint is (0, -2). For a cursor at (0, -10), `along` centres the new decal at z = -4;
        // otherwise its front meets the cursor and its centre is at z = -8.
        const float fx = sel.x - sel.sin_heading * b / 2, fz = sel.z - sel.cos_heading * b / 2;
        d.heading = std::atan2(-(cx - fx), -(cz - fz));
        const float s = std::sin(d.heading), c = std::cos(d.heading);
        if (along) {
            d.x = fx - s * b / 2;
            d.z = fz - c * b / 2;
        } else {
            d.x = cx + s * b / 2;
            d.z = cz + c * b / 2;
        }
        break;
    }
    case DECAL_UPHILL: {
        float n[3];
        terrain_ground_normal(t, d.x, d.z, n);
        // The normal leans downhill and the front is opposite to (sin, cos), so this heading faces
        // uphill. A normal shorter than 1/32 gives no usable direction, and the heading is drawn
        // at random.
        if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] >= 1.0f / 1024) d.heading = std::atan2(n[0], n[2]);
        else d.heading = random_heading();
        break;
    }
    default: break;
    }
    d.sin_heading = std::sin(d.heading);
    d.cos_heading = std::cos(d.heading);
    const int index = grow_array_push(&t->decals, d);
    // A decal the list had no room for is not selected either; the list and
    // its grid stay as they were.
    if (index < 0) {
        e.status = "No room for a decal!";
        return 0;
    }
    if (!decal_grid_insert(t, index)) {
        // The new decal is the last entry, so lowering the count is enough to take it back out.
        t->decals.count--;
        e.status = "No room for a decal!";
        return 0;
    }
    // Selecting the new decal makes it the pattern and the starting point for the next one, which
    // is how a row continues.
    e.selected_decal = index;
    return 1;
}

void editor_decal_delete(float radius) {
    Terrain* t = terrain();
    if (radius == 0) radius = 0.5f;
    float cx, cz;
    cursor(&cx, &cz);
    GrowArray<Decal>& list = t->decals;
    // Going backwards, each removal shifts only entries already examined, so the lower indices
    // still match both the list and the grid.
    for (int i = list.count - 1; i >= 0; i--) {
        if (distance2(cx, cz, list[i].x, list[i].z) >= radius * radius) continue;
        decal_grid_remove(t, i);
        memmove(&list[i], &list[i + 1], sizeof(Decal) * size_t(list.count - i - 1));
        list.count--;
    }
    // The shifts changed the index of each decal behind a removed one, so the grid's entries have
    // to be built anew.
    decal_grid_rebuild(t);
}

// ---- Tile map ----

void editor_tile_set_corners(int column, int row, int material, int mask) {
    Terrain* t = terrain();
    const int side = terrain_tiles_per_side(t);
    // A cell outside the map is left alone: clamping it onto the border
    // would repaint a border cell instead.
    if (column < 0 || row < 0 || column >= side || row >= side) return;
    int current[4], wanted[4];
    tile_corners(t, t->tile_map[row * side + column], current);
    int same = 1;
    for (int k = 0; k < 4; k++) {
        // Corners in the mask take the new material and the others keep theirs: {1, 1, 1, 1} with
        // material 2 and mask 3 becomes {2, 2, 1, 1}.
        wanted[k] = (mask >> k & 1) ? material : current[k];
        if ((mask >> k & 1) && current[k] != material) same = 0;
    }
    if (same) return;
    // The first type with exactly these corners is used. When the tile set has none, the cell
    // stays as it was.
    for (int type = 0; type < t->tile_count; type++) {
        int corners[4];
        tile_corners(t, type, corners);
        if (memcmp(corners, wanted, sizeof corners) == 0) {
            write_tile(column, row, type);
            return;
        }
    }
}

void editor_tile_paint(float x, float z, float r) {
    EditorState& e = editor;
    Terrain* t = terrain();
    const int g = t->grid_size;
    const float sp = t->spacing;
    auto clampi = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const int i0 = clampi(int(std::floor((x - r) / sp)), 0, g - 2), i1 = clampi(int(std::ceil((x + r) / sp)), 0, g - 2);
    const int j0 = clampi(int(std::floor((z - r) / sp)), 0, g - 2), j1 = clampi(int(std::ceil((z + r) / sp)), 0, g - 2);
    terrain_reshade_rect(t, i0, j0, i1, j1);
    const int selected = e.selected_tile_type;
    if (selected < 0 || selected >= t->tile_count) return;
    int variants[TERRAIN_MAX_TILE_TYPES], k = 0;
    // Collects the types with the same composition as the selected one, itself included, so that
    // painting can vary the look at random without changing the material.
    for (int type = 0; type < t->tile_count; type++)
        if (t->tiles[type].composition == t->tiles[selected].composition) variants[k++] = type;
    // Column offset, row offset and the mask of corners that touch the painted tile. The neighbour
    // at (-1, -1) touches it with its +x+z corner alone, mask 1; the one at (0, -1) with both +z
    // corners, mask 3.
    static const int neighbours[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                         {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    // A tile spans two grid steps and its centre has odd indices, so the loops visit odd points
    // only: i = 5 is the centre of column 2, which runs from 4 to 6.
    for (int j = j0 | 1; j < j1; j += 2)
        for (int i = i0 | 1; i < i1; i += 2) {
            if (distance2(float(i) * sp, float(j) * sp, x, z) >= r * r) continue;
            const int type = k >= 2 ? variants[editor_rand() % k] : selected;
            const int column = i / 2, row = j / 2;
            write_tile(column, row, type);
            // The selected type's index is passed on as a material number, which matches the
            // tile's own material when it is a base type.
            for (const auto& n : neighbours) editor_tile_set_corners(column + n[0], row + n[1], selected, n[2]);
        }
}

void editor_next_base_tile() {
    EditorState& e = editor;
    const Terrain* t = terrain();
    if (t->tile_count <= 0) return;
    int type = e.selected_tile_type;
    // At most one full round, so the loop ends even without any base type; a valid selection then
    // comes back to itself.
    for (int tried = 0; tried < t->tile_count; tried++) {
        type = (type + 1) % t->tile_count;
        if (is_base_type(t, type)) break;
    }
    e.selected_tile_type = type;
}
