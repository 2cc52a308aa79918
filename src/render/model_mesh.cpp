// The geometry of models apart from GL: tangents, skinning, the level of
// detail and the environment-map coordinates of reflective blocks.
#include <cmath>
#include <cstring>

#include "render/model.h"
#include "render/render_state.h"

namespace {

constexpr float TINY_TANGENT = 1.0f / 1048576.0f;  // 2^-20
constexpr float INV_TWO_PI = 0.15915494309189535f;

struct V3 {
    float x, y, z;
};
V3 at(const float* a, unsigned i) { return V3{a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }
V3 sub(V3 a, V3 b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 add(V3 a, V3 b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 scale(V3 a, float s) { return V3{a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Unit length, or left as it is when it has none.
void normalise(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector skips the division, which would turn it into NaN.
    if (length > 0.0f) v[0] /= length, v[1] /= length, v[2] /= length;
}

// A triangle whose texture coordinates give no frame still points its
// tangent along its longer edge, tiny, so that a sound neighbour decides.
V3 degenerate_tangent(V3 e1, V3 e2) {
    const float l1 = dot(e1, e1), l2 = dot(e2, e2);
    V3 e = l1 > l2 ? e1 : e2;
    const float length = std::sqrt(l1 > l2 ? l1 : l2);
    // Written as a negated test so that a NaN length ends here too. A triangle shrunk to a point
    // has no edge to follow and gets a tiny x axis.
    if (!(length > 0.0f)) return V3{TINY_TANGENT, 0.0f, 0.0f};
    return scale(e, TINY_TANGENT / length);
}

// Solves the two edge equations for the object-space direction in which u grows. With e1 =
// (1,0,0), e2 = (0,1,0) and texture corners (0,0), (1,0), (0,1), det is 1 and the tangent is
// (1,0,0).
V3 triangle_tangent(const Mesh* m, const unsigned* t) {
    const V3 p0 = at(m->positions, t[0]), e1 = sub(at(m->positions, t[1]), p0), e2 = sub(at(m->positions, t[2]), p0);
    const float* uv = m->texcoords;
    const float du1 = uv[2 * t[1]] - uv[2 * t[0]], dv1 = uv[2 * t[1] + 1] - uv[2 * t[0] + 1];
    const float du2 = uv[2 * t[2]] - uv[2 * t[0]], dv2 = uv[2 * t[2] + 1] - uv[2 * t[0] + 1];
    const float det = du1 * dv2 - du2 * dv1;
    // The negated comparison also sends a NaN determinant to the fallback.
    if (!(std::fabs(det) >= TINY_TANGENT)) return degenerate_tangent(e1, e2);
    V3 tangent = scale(sub(scale(e1, dv2), scale(e2, dv1)), 1.0f / det);
    const V3 bitangent = scale(sub(scale(e2, du1), scale(e1, du2)), 1.0f / det);
    // The cross product of the two vectors is that of the edges divided by det, so a mirrored
    // texture gives a negative dot product. If u runs to -1 along an x edge, the tangent comes out
    // as (-1,0,0) and is turned back to (1,0,0).
    if (dot(cross(tangent, bitangent), cross(e1, e2)) <= 0.0f) tangent = scale(tangent, -1.0f);
    return tangent;
}

// One rest-pose vector through one bone: q' as the bone's matrix gives it.
V3 turn(const float* m, V3 q) {
    // Column-major: m[0], m[1], m[2] is where the x axis ends up.
    return V3{m[0] * q.x + m[3] * q.y + m[6] * q.z, m[1] * q.x + m[4] * q.y + m[7] * q.z,
              m[2] * q.x + m[5] * q.y + m[8] * q.z};
}

void store(float* a, int i, V3 v) { a[3 * i] = v.x, a[3 * i + 1] = v.y, a[3 * i + 2] = v.z; }

}  // namespace

// Sums the triangle tangents at each vertex before normalising, so a triangle with its texture
// stretched wide has the longer tangent and the greater say.
void model_compute_tangents(Mesh* m) {
    const size_t V = size_t(m->vertex_count);
    memset(m->tangents, 0, 3 * V * sizeof(float));
    for (int i = 0; i < m->triangle_count; i++) {
        const unsigned* t = m->triangles + 3 * size_t(i);
        const V3 tangent = triangle_tangent(m, t);
        for (int k = 0; k < 3; k++) store(m->tangents, int(t[k]), add(at(m->tangents, t[k]), tangent));
    }
    for (size_t i = 0; i < V; i++) normalise(m->tangents + 3 * i);
    // A mesh with bones keeps its rest pose in a second block of V vertices, which model_skin
    // reads. Running this after a skinning would save posed tangents as the rest ones.
    if (m->bones_per_vertex > 0 && V) memcpy(m->tangents + 3 * V, m->tangents, 3 * V * sizeof(float));
}

// Blends each vertex over its bones by weight. It reads the rest block and writes the first block,
// so repeated calls do not pile up. The weights are not rescaled, so they must already sum to 1.
void model_skin(Mesh* m, const float* pivots, const float* bone_positions, const float* bone_matrices,
                int bone_count) {
    const int B = m->bones_per_vertex;
    if (B <= 0 || bone_count != B) return;
    const int V = m->vertex_count;
    const float* rest_p = m->positions + 3 * size_t(V);
    const float* rest_n = m->normals + 3 * size_t(V);
    const float* rest_t = m->tangents + 3 * size_t(V);
    for (int i = 0; i < V; i++) {
        V3 p{0, 0, 0}, n{0, 0, 0}, t{0, 0, 0};
        const float* w = m->weights + size_t(i) * size_t(B);
        for (int l = 0; l < B; l++) {
            if (!(w[l] > 0.0f)) continue;
            const float* matrix = bone_matrices + 9 * l;
            // With the pivot at (1,0,0), a vertex at (2,0,0) and a quarter turn about z, q is
            // (0,1,0), and adding a bone position of (1,0,0) gives (1,1,0).
            const V3 q = turn(matrix, sub(at(rest_p, unsigned(i)), at(pivots, unsigned(l))));
            p = add(p, scale(add(q, at(bone_positions, unsigned(l))), w[l]));
            n = add(n, scale(turn(matrix, at(rest_n, unsigned(i))), w[l]));
            t = add(t, scale(turn(matrix, at(rest_t, unsigned(i))), w[l]));
        }
        store(m->positions, i, p);
        store(m->normals, i, n);
        store(m->tangents, i, t);
        // Blending differently turned unit vectors shortens them.
        normalise(m->normals + 3 * i);
        normalise(m->tangents + 3 * i);
    }
}

// Squared distances: variant N takes over at 2^N - bias (scaled), and one
// whose switch is not positive is always passed.
Mesh* model_choose_lod(Mesh* model, const float eye[3], const float position[3]) {
    const float dx = eye[0] - position[0], dy = eye[1] - position[1], dz = eye[2] - position[2];
    const float s = render_options.lod_scale;
    const float d2 = (dx * dx + dy * dy + dz * dz) * s * s;
    Mesh* chosen = model;
    for (Mesh* v = model->next_lod; v; v = v->next_lod) {
        const float T = float(1 << v->lod_index) - render_options.lod_bias;
        // The chain must run in rising order of lod_index, because the first variant that is still
        // too coarse ends the search. With index 3 and no bias T is 8, so that variant takes over
        // once d2 reaches 64.
        if (T > 0.0f && d2 < T * T) break;
        chosen = v;
    }
    return chosen;
}

// Does on the CPU what env_colour does in the shaders. R is row-major, object to world, and the
// normals must have unit length. The mesh's texture coordinates are overwritten and hold only for
// this eye and pose.
void model_reflect_texcoords(Mesh* m, const float eye[3], const float position[3], const float R[9]) {
    const V3 d{position[0] - eye[0], position[1] - eye[1], position[2] - eye[2]};
    // R^T d: the eye in object space, negated.
    const V3 v{R[0] * d.x + R[3] * d.y + R[6] * d.z, R[1] * d.x + R[4] * d.y + R[7] * d.z,
               R[2] * d.x + R[5] * d.y + R[8] * d.z};
    for (int i = 0; i < m->vertex_count; i++) {
        const V3 n = at(m->normals, unsigned(i));
        const V3 ray = add(v, at(m->positions, unsigned(i)));
        const V3 r = sub(ray, scale(n, 2.0f * dot(ray, n)));
        float world[3] = {R[0] * r.x + R[1] * r.y + R[2] * r.z, R[3] * r.x + R[4] * r.y + R[5] * r.z,
                          R[6] * r.x + R[7] * r.y + R[8] * r.z};
        normalise(world);
        // Rounding can push the component just past 1, where acos returns NaN.
        const float y = world[1] < -1.0f ? -1.0f : world[1] > 1.0f ? 1.0f : world[1];
        // The angle from straight up as a fraction of a full turn: 0 upwards, 0.25 at the horizon.
        const float a = std::acos(y) * INV_TWO_PI;
        float xz = std::sqrt(world[0] * world[0] + world[2] * world[2]);
        const float x = xz > 0.0f ? world[0] / xz : 0.0f, z = xz > 0.0f ? world[2] / xz : 0.0f;
        m->texcoords[2 * i] = a * x + 0.5f;
        m->texcoords[2 * i + 1] = a * z + 0.5f;
    }
}
