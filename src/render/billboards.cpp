/*
 * Draws the track's billboards as blended quads, with render_billboards running the steps in
 * order. billboard_sort writes a key into the billboards that take part and fills an index list,
 * billboard_batch rearranges that list in place, and draw_quads walks it, opening a new quad batch
 * at each texture change. The billboards themselves are never moved; only their indices are. The
 * list lives in a buffer kept with the track's objects, whose second half is scratch space for the
 * sort.
 */
#include "render/billboards.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/render_state.h"
#include "render/texture.h"
#include "sim/track.h"
#include "sim/track_objects.h"

namespace {

constexpr double KEY_STEPS_PER_FOOT = 1024.0;
// Shifts the keys so that distances down to -16384 feet stay at or above zero: -16384 x 1024 +
// 2^24 = 0. A distance of 1.5 feet gives 1536 + 16777216 = 16778752.
constexpr double KEY_OFFSET = 16777216.0;  // 2^24
constexpr int RADIX_BUCKETS = 256;

float width_of(const Billboard& b) { return b.width_factor * b.size; }

// The key as an unsigned order: negative keys (far from the origin) sort
// before positive ones, as their values do.
unsigned key_order(int key) { return unsigned(key) ^ 0x80000000u; }

// Stable, least significant byte first, ping-ponging between the two halves.
int* radix_sort(const Billboard* b, int* from, int* to, int n) {
    // Each pass must keep the order of equal bytes, or it would undo the passes before it. Four
    // passes swap the halves an even number of times, so the result ends where it began.
    for (int shift = 0; shift < 32; shift += 8) {
        int counts[RADIX_BUCKETS + 1] = {};
        // Counting one place higher makes the running sum give each bucket's start: for bytes 2,
        // 2, 5, bucket 2 starts at 0 and bucket 5 at 2.
        for (int i = 0; i < n; i++) counts[((key_order(b[from[i]].sort_key) >> shift) & 0xff) + 1]++;
        for (int k = 0; k < RADIX_BUCKETS; k++) counts[k + 1] += counts[k];
        for (int i = 0; i < n; i++) to[counts[(key_order(b[from[i]].sort_key) >> shift) & 0xff]++] = from[i];
        int* t = from;
        from = to;
        to = t;
    }
    return from;
}

float cross2(float ax, float az, float bx, float bz) { return ax * bz - az * bx; }

void draw_quads(const Billboard* billboards, const int* order, int n, const float right[3]) {
    unsigned texture = 0;
    bool open = false, bound = false;
    for (int i = 0; i < n; i++) {
        const Billboard& b = billboards[order[i]];
        if (!bound || b.texture != texture) {
            // A texture cannot be bound between glBegin and glEnd, so the open batch is closed
            // first.
            if (open) glEnd();
            tex_bind(texture = b.texture);
            bound = true;
            glBegin(GL_QUADS);
            open = true;
        }
        const float hx = right[0] * width_of(b) / 2, hz = right[2] * width_of(b) / 2, H = b.size;
        glColor4ub(b.r, b.g, b.b, b.a);
        glTexCoord2f(0, 1), glVertex3f(b.x - hx, b.y, b.z - hz);
        glTexCoord2f(1, 1), glVertex3f(b.x + hx, b.y, b.z + hz);
        glTexCoord2f(1, 0), glVertex3f(b.x + hx, b.y + H, b.z + hz);
        glTexCoord2f(0, 0), glVertex3f(b.x - hx, b.y + H, b.z - hz);
        render_stats.billboards++;
    }
    if (open) glEnd();
}

}  // namespace

int billboard_key(float v) {
    // Worked out in double, since a float has too few bits to keep single steps once the offset is
    // added.
    const double k = std::floor(double(v) * KEY_STEPS_PER_FOOT + KEY_OFFSET);
    if (!(k > double(INT_MIN))) return INT_MIN;  // NaN too: never in front of anything
    return k < double(INT_MAX) ? int(k) : INT_MAX;
}

int billboard_sort(Billboard* billboards, int count, const float back[3], const float eye[3], int* order) {
    // The back axis points from the scene toward the viewer, so a key below the eye's is in front
    // of it, and ascending keys run from far to near.
    const int eye_key = billboard_key(back[0] * eye[0] + back[1] * eye[1] + back[2] * eye[2]);
    int n = 0;
    for (int i = 0; i < count; i++) {
        Billboard& b = billboards[i];
        if (!b.texture || !b.a) continue;
        float v = back[0] * b.x + back[1] * b.y + back[2] * b.z;
        // Particles count as nearer by their own width: one 2 feet wide gains 2048 steps. It is
        // drawn after other billboards at its distance, and drops out once its shifted key reaches
        // the eye's.
        if (i < BILLBOARD_PARTICLES) v += width_of(b);
        b.sort_key = billboard_key(v);
        if (b.sort_key < eye_key) order[n++] = i;
    }
    int* sorted = radix_sort(billboards, order, order + n, n);
    if (sorted != order) memcpy(order, sorted, sizeof(int) * size_t(n));
    // Written after the sort, because this cell belongs to the scratch half until then.
    order[n] = -1;
    return n;
}

// Seen from above, relative to the eye: each spans from its left edge to its
// right edge; they overlap when each one's right edge lies right of the
// other's left edge (cross products negative).
int billboards_overlap(const Billboard& a, const Billboard& b, const float right[3], const float eye[3]) {
    auto edges = [&](const Billboard& o, float e[4]) {
        const float hx = right[0] * width_of(o) / 2, hz = right[2] * width_of(o) / 2;
        const float cx = o.x - eye[0], cz = o.z - eye[2];
        e[0] = cx - hx, e[1] = cz - hz, e[2] = cx + hx, e[3] = cz + hz;  // left, right
    };
    float ea[4], eb[4];
    edges(a, ea);
    edges(b, eb);
    // Edges that merely line up give zero and do not count as overlapping.
    return cross2(ea[2], ea[3], eb[0], eb[1]) < 0.0f && cross2(eb[2], eb[3], ea[0], ea[1]) < 0.0f;
}

void billboard_batch(const Billboard* billboards, int* order, int n, const float right[3], const float eye[3],
                     int lookahead) {
    if (lookahead <= 1) return;
    for (int p = 0; p < n; p++) {
        int m = 1;
        while (m < lookahead && p + m < n && billboards[order[p + m]].texture != billboards[order[p]].texture) m++;
        // Here m is the distance to the next billboard of the same texture. At 1 it already
        // follows; at the look-ahead or the end of the list none was found. Textures A B C A
        // become A A B C with a look-ahead of 4, and stay as they are with 3.
        if (m < 2 || m >= lookahead || p + m >= n) continue;
        const Billboard& found = billboards[order[p + m]];
        bool clear = true;
        // Blending depends on the drawing order where billboards overlap, so a single overlap with
        // one that would be passed cancels the move.
        for (int k = p + 1; k < p + m && clear; k++)
            clear = !billboards_overlap(billboards[order[k]], found, right, eye);
        if (!clear) continue;
        const int moved = order[p + m];
        memmove(&order[p + 2], &order[p + 1], sizeof(int) * size_t(m - 1));
        // The next turn of the loop starts from the moved billboard, so a run of one texture can
        // keep growing.
        order[p + 1] = moved;
    }
}

void render_billboards(const float eye[3], const float R[9]) {
    TrackObjects& objects = g_track.objects;
    const int count = objects.billboards.count;
    if (count == 0) return;
    // The cross product of the world's up axis and the back axis. It shortens as the camera
    // pitches, to half at 60 degrees, so it is normalised to keep the quads at full width.
    float right[3] = {R[8], 0.0f, -R[2]};
    const float length = std::sqrt(right[0] * right[0] + right[2] * right[2]);
    if (!(length > 0.0f)) return;  // straight up or down: no facing direction
    right[0] /= length, right[2] /= length;
    // Room for the two halves of the sort and the closing -1. The data pointer is read afterwards,
    // as growing may move the array.
    if (!grow_array_reserve(&objects.billboard_sort, 2 * count + 1)) return;
    int* order = objects.billboard_sort.data;
    const float back[3] = {R[2], R[5], R[8]};
    const int n = billboard_sort(objects.billboards.data, count, back, eye, order);
    billboard_batch(objects.billboards.data, order, n, right, eye, render_options.billboard_lookahead);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Depth is still tested against the scene but not written, so the transparent parts of a quad
    // do not hide what is drawn later. Writing must come back on afterwards, or a later depth
    // clear would have no effect.
    glDepthMask(GL_FALSE);
    draw_quads(objects.billboards.data, order, n, right);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}
