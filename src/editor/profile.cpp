// Gradient profiles: the ground's profile along p0-p1 captured as a polyline
// of (distance, height) points, simplified, edited, and evaluated for the
// linear and radial gradient paint. Segments of zero length (two points at
// one distance) count as flat, so no evaluation divides by zero.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/editor.h"
#include "sim/terrain.h"

namespace {

GradientProfile& profile() { return editor.profile; }

// Slope of the segment from point k to k + 1, so k has to be in 0..count - 2.
float chord_slope(int k) {
    const GradientProfile& p = profile();
    const float dd = p.points[k + 1][0] - p.points[k][0];
    return dd > 0 ? (p.points[k + 1][1] - p.points[k][1]) / dd : 0.0f;
}

void remove_point(int i) {
    GradientProfile& p = profile();
    memmove(p.points[i], p.points[i + 1], sizeof p.points[0] * size_t(p.count - i - 1));
    // The flags run parallel to the points, one byte each, and must shift with them.
    memmove(p.flags + i, p.flags + i + 1, size_t(p.count - i - 1));
    p.count--;
}

// Needs i of at least 1 and a free slot at the end of the arrays; the caller checks both.
void insert_point(int i, float d, float h) {
    GradientProfile& p = profile();
    memmove(p.points[i + 1], p.points[i], sizeof p.points[0] * size_t(p.count - i));
    memmove(p.flags + i + 1, p.flags + i, size_t(p.count - i));
    p.points[i][0] = d;
    p.points[i][1] = h;
    // flags[i] describes the segment from point i to i + 1, so both halves of a split segment stay
    // curved or straight as it was.
    p.flags[i] = p.flags[i - 1];
    p.count++;
}

// Largest deviation of points[first + 1 .. first + k - 2] from the chord.
float chord_deviation(float (*points)[2], int first, int k) {
    if (k < 3) return 0;
    const float* a = points[first];
    const float* b = points[first + k - 1];
    const float dx = b[0] - a[0], dy = b[1] - a[1], len = std::sqrt(dx * dx + dy * dy);
    float worst = 0;
    for (int m = 1; m <= k - 2; m++) {
        const float* q = points[first + m];
        const float ex = q[0] - a[0], ey = q[1] - a[1];
        // The cross product over the chord's length is the perpendicular distance: for a chord
        // from (0, 0) to (4, 0) and the point (2, 1) it is 4 / 4 = 1. When the ends coincide, the
        // distance to that point is used.
        const float d = len > 0 ? std::fabs(ex * dy - ey * dx) / len : std::sqrt(ex * ex + ey * ey);
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace

float editor_max_chord_deviation(int first, int k) { return chord_deviation(profile().points, first, k); }

int editor_profile_simplify(float (*points)[2], int n) {
    for (int s = 0; s < n; s++) {
        // k: the first run from s whose interior strays more than 0.125 from
        // its chord, or the rest of the list; its k - 3 interior points but
        // the last go. Short rests (k below 3) drop nothing.
        int k = 3;
        while (k < n - s && chord_deviation(points, s, k) <= 0.125f) k++;
        if (k >= n - s) k = n - s;
        const int drop = k - 3;
        if (drop <= 0) continue;
        // Points s + 1 to s + drop go, and the run's last interior point becomes the next start.
        // Ten points on a straight line shrink to three: the first, the ninth and the last.
        memmove(points[s + 1], points[s + 1 + drop], sizeof points[0] * size_t(n - s - 1 - drop));
        n -= drop;
    }
    return n;
}

float editor_profile_slope(int i) {
    const GradientProfile& p = profile();
    if (p.count < 2) return 0;
    if (i <= 0) return chord_slope(0);
    if (i >= p.count - 1) return chord_slope(p.count - 2);
    // Where two curved segments meet, their chord slopes are averaged. Where a curved one meets a
    // straight one, the straight one's slope is used, so the curve joins it without a kink.
    if (p.flags[i - 1] && p.flags[i]) return (chord_slope(i - 1) + chord_slope(i)) / 2;
    if (p.flags[i - 1]) return chord_slope(i);
    return chord_slope(i - 1);
}

// Height on segment i at fraction f (0..1), from a cubic that passes through both end points with
// the slopes of editor_profile_slope. An index at or past the last point gives the last height,
// and an empty profile gives 0.
float editor_profile_value(int i, float f) {
    const GradientProfile& p = profile();
    if (i < 0 || p.count == 0) return 0;
    if (i >= p.count - 1) return p.points[std::min(i, p.count - 1)][1];
    const float h0 = p.points[i][1], h1 = p.points[i + 1][1];
    const float dd = p.points[i + 1][0] - p.points[i][0];
    // Slopes are per unit of distance while f runs from 0 to 1, so they are multiplied by the
    // segment's length.
    const float m0 = editor_profile_slope(i) * dd, m1 = editor_profile_slope(i + 1) * dd;
    return h0 + m0 * f + (3 * (h1 - h0) - 2 * m0 - m1) * f * f + (m0 + m1 + 2 * (h0 - h1)) * f * f * f;
}

float editor_profile_lookup(float t) {
    const GradientProfile& p = profile();
    if (p.count <= 0) return 0;
    if (t < p.points[0][0]) return p.points[0][1];
    for (int i = 0; i + 1 < p.count; i++) {
        const float d0 = p.points[i][0], d1 = p.points[i + 1][0];
        // The interval is half open, so a segment of zero length never matches and the division
        // below always has a positive divisor. With two points at distance 5, a lookup of 5 starts
        // from the later one.
        if (!(d0 <= t && t < d1)) continue;
        const float f = (t - d0) / (d1 - d0);
        if (p.flags[i]) return editor_profile_value(i, f);
        return p.points[i][1] + (p.points[i + 1][1] - p.points[i][1]) * f;
    }
    return p.points[p.count - 1][1];
}

namespace {
// Unit direction p0 -> p1; (1, 0) when they coincide.
void placement_direction(float* ux, float* uz) {
    const float dx = editor.p1[0] - editor.p0[0], dz = editor.p1[1] - editor.p0[1];
    const float len = std::sqrt(dx * dx + dz * dz);
    *ux = len > 0 ? dx / len : 1.0f;
    *uz = len > 0 ? dz / len : 0.0f;
}
}  // namespace

float editor_gradient_linear_height(float x, float z) {
    float ux, uz;
    placement_direction(&ux, &uz);
    // The point is projected onto the p0-p1 direction, so the height is constant across it. Behind
    // p0 the distance is negative, and the lookup holds the first height.
    return editor_profile_lookup((x - editor.p0[0]) * ux + (z - editor.p0[1]) * uz);
}

float editor_gradient_radial_height(float x, float z) {
    float ux, uz;
    placement_direction(&ux, &uz);
    const float vx = x - editor.p0[0], vz = z - editor.p0[1];
    const float along = vx * ux + vz * uz;
    float distance;
    // On p1's side of p0 the distance is measured from p0 itself, behind it from the line through
    // both points. With p0 at (0, 0) and p1 at (10, 0), point (3, 4) gives 5 and (-3, 4) gives 4.
    // The two agree on the border, so there is no step.
    if (vx * (editor.p1[0] - editor.p0[0]) + vz * (editor.p1[1] - editor.p0[1]) >= 0) {
        distance = std::sqrt(vx * vx + vz * vz);
    } else {
        const float sx = vx - along * ux, sz = vz - along * uz;
        distance = std::sqrt(sx * sx + sz * sz);
    }
    return editor_profile_lookup(distance);
}

void editor_profile_capture() {
    EditorState& e = editor;
    GradientProfile& p = e.profile;
    const Terrain* t = e.terrain;
    const int level = t->size_exp;
    const float dx = e.p1[0] - e.p0[0], dz = e.p1[1] - e.p0[1], len = std::sqrt(dx * dx + dz * dz);
    float ux, uz;
    placement_direction(&ux, &uz);
    int n = 0;
    // The step stays positive however small the spacing, so the loop ends.
    const float step = t->spacing > 0 ? t->spacing : 1.0f;
    // Samples lie strictly before the end, which is added exactly afterwards: a length of 10 with
    // step 4 gives 0, 4, 8 and 10.
    for (int k = 0; float(k) * step < len; k++) {
        const float s = float(k) * step;
        p.points[n][0] = s;
        p.points[n][1] = editor_height_at_level(level, e.p0[0] + s * ux, e.p0[1] + s * uz);
        n++;
        // Simplifying during the capture keeps a slot free for the next sample and for the end
        // point. If nothing can be dropped from a full array, the newest sample is given up
        // instead.
        if (n > EDITOR_PROFILE_MAX - 2) {
            n = editor_profile_simplify(p.points, n);
            if (n > EDITOR_PROFILE_MAX - 2) n = EDITOR_PROFILE_MAX - 1;
        }
    }
    p.points[n][0] = len;
    p.points[n][1] = editor_height_at_level(level, e.p1[0], e.p1[1]);
    n++;
    p.count = editor_profile_simplify(p.points, n);
    // A selection of -2 marks a profile without a held length; while it is set, dragging p1 may
    // change the length of the placement.
    p.selected = -2;
    memset(p.flags, 0, sizeof p.flags);
}

void editor_profile_flatten() {
    GradientProfile& p = profile();
    if (p.count < 2) return;
    // Read before the count shrinks, so the flat profile still reaches as far as the old one.
    const float last = p.points[p.count - 1][0];
    p.points[0][1] = 0;
    p.points[1][0] = last;
    p.points[1][1] = 0;
    p.count = 2;
    p.selected = -2;
}

void editor_gradient_press() {
    EditorState& e = editor;
    GradientProfile& p = e.profile;
    float cx, cz;
    editor_cursor(&cx, &cz);
    if (e.mode == EDITOR_GRADIENT_PLACEMENT) {
        const float a = std::hypot(cx - e.p0[0], cz - e.p0[1]), b = std::hypot(cx - e.p1[0], cz - e.p1[1]);
        // When both ends are within 5 units, p0 wins. Grabbing it sets the selection to -2 and so
        // releases the held length.
        if (a > 5) {
            e.drag_state = b <= 5 ? 2 : 0;
        } else {
            e.drag_state = 1;
            p.selected = -2;
        }
        return;
    }
    const float half = e.terrain->spacing / 2;
    for (int i = 0; i < p.count; i++) {
        // The profile is edited as a graph with its origin at p0: distance runs along +x and
        // height along -z.
        const float px = e.p0[0] + p.points[i][0], pz = e.p0[1] - p.points[i][1];
        if (std::hypot(cx - px, cz - pz) <= half) {
            e.drag_state = 1;
            p.selected = i;
            return;
        }
    }
    if (p.count > 1 && p.count < EDITOR_PROFILE_MAX)
        for (int i = 1; i < p.count; i++) {
            const float xa = e.p0[0] + p.points[i - 1][0], xb = e.p0[0] + p.points[i][0];
            if (!(xa < cx && cx < xb)) continue;
            // Only the cursor's x decides which segment is split; the new point takes the cursor's
            // height and is dragged at once.
            insert_point(i, cx - e.p0[0], e.p0[1] - cz);
            p.selected = i;
            e.drag_state = 1;
            return;
        }
    e.drag_state = 0;
}

void editor_gradient_tick() {
    EditorState& e = editor;
    GradientProfile& p = e.profile;
    float cx, cz;
    editor_cursor(&cx, &cz);
    if (e.mode == EDITOR_GRADIENT_PLACEMENT) {
        // The placement stays on the ground, so the capture along it, its
        // profile and the graph drawn of it have a bounded length.
        const float extent = e.terrain->extent;
        cx = std::min(std::max(cx, 0.0f), extent);
        cz = std::min(std::max(cz, 0.0f), extent);
        if (e.drag_state == 1) {
            e.p0[0] = cx;
            e.p0[1] = cz;
        } else if (e.drag_state == 2) {
            e.p1[0] = cx;
            e.p1[1] = cz;
            if (p.selected != -2 && p.count > 0) {
                const float dx = cx - e.p0[0], dz = cz - e.p0[1], len = std::sqrt(dx * dx + dz * dz);
                if (len > 0) {
                    // The profile's length is held and p1 only turns about p0: with a length of
                    // 10, p0 at (0, 0) and the cursor at (3, 4), p1 becomes (6, 8).
                    const float keep = p.points[p.count - 1][0];
                    e.p1[0] = e.p0[0] + dx / len * keep;
                    e.p1[1] = e.p0[1] + dz / len * keep;
                }
            }
        }
        return;
    }
    const int i = p.selected;
    if (e.drag_state != 1 || i < 0 || i >= p.count) return;
    const float d = cx - e.p0[0], h = e.p0[1] - cz;
    // End points move in height only, so the profile's range of distances stays fixed.
    if (i == 0 || i == p.count - 1) {
        p.points[i][1] = h;
    } else if (d <= p.points[i - 1][0] || d >= p.points[i + 1][0]) {
        // Dragging an inner point level with or past a neighbour deletes it, which keeps the
        // distances in order for the lookup. The drag ends here, since index i now names another
        // point.
        remove_point(i);
        e.drag_state = 0;
        p.selected = -1;
    } else {
        p.points[i][0] = d;
        p.points[i][1] = h;
    }
}
