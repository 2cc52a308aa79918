/*
 * Builds textured triangle meshes from simple solids and writes them out as text. The shape
 * methods append to one Model's vertex and index lists: flat-sided solids come down to quad, while
 * round ones lay out rows of vertices and find them again by index arithmetic. Shapes add their
 * points through vertex, which stamps each with the model's current bone, so bone must be set
 * before the shape is added. vk_text then prints the filled models block by block.
 */
#include "vk_model.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float PI = 3.14159265358979f;

}  // namespace

V3 v3_cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

V3 v3_unit(V3 a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A zero vector comes back unchanged, so a quad without area gets a zero normal instead of
    // NaNs.
    return l > 0 ? a * (1 / l) : a;
}

// tu and tv count texels from the picture's top left: with atlas 512, (128, 128) becomes u 0.25, v
// 0.75.
int Model::vertex(V3 p, V3 n, float tu, float tv) {
    // The file's v runs up the picture (the reader flips it).
    const float s = 1.0f / float(atlas);
    vertices.push_back({p, n, tu * s, 1 - tv * s, bone});
    return int(vertices.size()) - 1;
}

void Model::triangle(int a, int b, int c) {
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
}

// The normal is r x u and the corners run counter-clockwise seen from its tip, so swapping r and u
// turns the face inside out. The edge at o takes t.y1, which stands the picture upright along u.
void Model::quad(V3 o, V3 r, V3 u, const Region& t) {
    const V3 n = v3_unit(v3_cross(r, u));
    const int a = vertex(o, n, t.x0, t.y1);
    const int b = vertex(o + r, n, t.x1, t.y1);
    const int c = vertex(o + r + u, n, t.x1, t.y0);
    const int d = vertex(o + u, n, t.x0, t.y0);
    triangle(a, b, c);
    triangle(a, c, d);
}

// a must be the lower corner on each axis and b the upper, or faces turn inward.
void Model::box(V3 a, V3 b, const Region& front, const Region& side, const Region& top, const Region* back,
                const Region* end) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const Region& rear = back ? *back : side;
    const Region& ends = end ? *end : side;
    quad({a.x, a.y, b.z}, {dx, 0, 0}, {0, dy, 0}, front);  // +z
    quad({b.x, a.y, a.z}, {-dx, 0, 0}, {0, dy, 0}, rear);  // -z
    quad({b.x, a.y, b.z}, {0, 0, -dz}, {0, dy, 0}, ends);  // +x
    quad({a.x, a.y, a.z}, {0, 0, dz}, {0, dy, 0}, ends);   // -x
    quad({a.x, b.y, b.z}, {dx, 0, 0}, {0, 0, -dz}, top);   // +y
    quad({a.x, a.y, a.z}, {dx, 0, 0}, {0, 0, dz}, top);    // -y
}

// c is the centre and a, b, d are half edges. They must be right-handed (a x b along d) for the
// normals to point outward. In the face notes below, c means the d axis.
void Model::block(V3 c, V3 a, V3 b, V3 d, const Region& t) {
    quad(c - a - b + d, a * 2, b * 2, t);   // +c
    quad(c + a - b - d, a * -2, b * 2, t);  // -c
    quad(c + a - b + d, d * -2, b * 2, t);  // +a
    quad(c - a - b - d, d * 2, b * 2, t);   // -a
    quad(c - a + b + d, a * 2, d * -2, t);  // +b
    quad(c - a - b - d, a * 2, d * 2, t);   // -b
}

void Model::beam(V3 p, V3 q, float w, float h, V3 up, const Region& t) {
    const V3 along = (q - p) * 0.5f;
    const V3 axis = v3_unit(along);
    V3 side = v3_cross(up, axis);
    // An upright beam with up = (0, 1, 0) has a zero cross product, so the x axis stands in for
    // up.
    if (side.x * side.x + side.y * side.y + side.z * side.z < 1e-6f) side = v3_cross({1, 0, 0}, axis);
    side = v3_unit(side);
    // This is the part of up square to the beam, so h is measured toward up and w across it.
    const V3 b = v3_unit(v3_cross(axis, side));
    // along x side points along b: (along, side, b) is right-handed.
    block((p + q) * 0.5f, along, side * (w / 2), b * (h / 2), t);
}

void Model::prism(V3 p, V3 q, float r, int sides, const Region& t) {
    const V3 axis = v3_unit(q - p);
    V3 e1 = v3_cross(axis, {0, 1, 0});
    if (e1.x * e1.x + e1.y * e1.y + e1.z * e1.z < 1e-6f) e1 = v3_cross(axis, {1, 0, 0});
    e1 = v3_unit(e1);
    const V3 e2 = v3_cross(axis, e1);
    const int base = int(vertices.size());
    // One extra column repeats the first position with tu at t.x1. Sharing column 0 would run the
    // whole region backwards across the last side.
    for (int i = 0; i <= sides; i++) {
        const float a = 2 * PI * float(i) / float(sides);
        const V3 n = e1 * std::cos(a) + e2 * std::sin(a);
        const float tu = t.x0 + (t.x1 - t.x0) * float(i) / float(sides);
        vertex(p + n * r, n, tu, t.y1);
        vertex(q + n * r, n, tu, t.y0);
    }
    for (int i = 0; i < sides; i++) {
        const int a = base + 2 * i;
        // From base on, even indices lie at the p end and odd ones at the q end.
        triangle(a, a + 2, a + 3);
        triangle(a, a + 3, a + 1);
    }
    // The two caps as fans.
    const float cu = (t.x0 + t.x1) / 2, cv = (t.y0 + t.y1) / 2;
    // The caps need their own vertices because their normals lie along the axis.
    for (int end = 0; end < 2; end++) {
        const V3 centre = end ? q : p;
        const V3 n = end ? axis : axis * -1;
        const int c = vertex(centre, n, cu, cv);
        const int first = int(vertices.size());
        for (int i = 0; i < sides; i++) {
            const float a = 2 * PI * float(i) / float(sides);
            vertex(centre + (e1 * std::cos(a) + e2 * std::sin(a)) * r, n, cu, cv);
        }
        for (int i = 0; i < sides; i++) {
            const int j = first + i, k = first + (i + 1) % sides;
            // The p cap faces the other way, so its order is reversed.
            if (end) triangle(c, j, k);
            else triangle(c, k, j);
        }
    }
}

// R runs from the centre to the middle of the tube and r is the tube's radius: 1 and 0.25 reach
// out to 1.25.
void Model::ring_x(V3 centre, float R, float r, int around, int section, const Region& t) {
    const int base = int(vertices.size());
    for (int i = 0; i <= around; i++) {
        const float a = 2 * PI * float(i) / float(around);
        const V3 radial{0, std::cos(a), std::sin(a)};
        for (int j = 0; j <= section; j++) {
            const float b = 2 * PI * float(j) / float(section);
            const V3 n = radial * std::cos(b) + V3{1, 0, 0} * std::sin(b);
            // Rows alternate between t.y0 and t.y1, mirroring the region from step to step. An
            // even `around` lets the last row match the first.
            vertex(centre + radial * R + n * r, n, t.x0 + (t.x1 - t.x0) * float(j) / float(section),
                   t.y0 + (t.y1 - t.y0) * float(i % 2));
        }
    }
    const int row = section + 1;
    for (int i = 0; i < around; i++)
        for (int j = 0; j < section; j++) {
            const int a = base + i * row + j;
            triangle(a, a + row + 1, a + 1);
            triangle(a, a + row, a + row + 1);
        }
}

void Model::sphere(V3 centre, V3 scale, int around, int rings, const Region& t) {
    const int base = int(vertices.size());
    for (int i = 0; i <= rings; i++) {
        const float phi = PI * float(i) / float(rings);  // 0 at the top
        for (int j = 0; j <= around; j++) {
            const float th = 2 * PI * float(j) / float(around);
            const V3 d{std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th)};
            const V3 p{d.x * scale.x, d.y * scale.y, d.z * scale.z};
            // Dividing by the scale keeps normals square to a stretched surface, so no scale
            // component may be zero.
            const V3 n = v3_unit({d.x / scale.x, d.y / scale.y, d.z / scale.z});
            vertex(centre + p, n, t.x0 + (t.x1 - t.x0) * float(j) / float(around),
                   t.y0 + (t.y1 - t.y0) * float(i) / float(rings));
        }
    }
    const int row = around + 1;
    for (int i = 0; i < rings; i++)
        for (int j = 0; j < around; j++) {
            const int a = base + i * row + j;
            triangle(a, a + row, a + row + 1);
            // At the top pole a and a + 1 coincide, so this triangle has no area there.
            triangle(a, a + row + 1, a + 1);
        }
}

std::string vk_text(const std::vector<VkBlock>& blocks, int bones) {
    std::string out = bones > 0 ? "VK2\n" + std::to_string(bones) + " bones\n" : "VK1\n";
    char line[256];
    for (const VkBlock& b : blocks) {
        const Model& m = *b.model;
        snprintf(line, sizeof line, "%g %g %g %g %g %d %d\n", b.shininess, b.strength, b.specular, b.specular,
                 b.specular, int(m.vertices.size()), int(m.triangles.size() / 3));
        out += line;
        for (const Model::Vertex& v : m.vertices) {
            snprintf(line, sizeof line, "%g %g %g %g %g %g %g %g", v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u,
                     v.v);
            out += line;
            // The vertex's own bone gets weight 1 and the others 0; with no bones nothing is
            // added.
            for (int k = 0; k < bones; k++) out += k == v.bone ? " 1" : " 0";
            out += "\n";
        }
        for (size_t i = 0; i < m.triangles.size(); i += 3) {
            // Indices count from 0 within each block's own model.
            snprintf(line, sizeof line, "%d %d %d\n", m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]);
            out += line;
        }
    }
    return out;
}

std::string vk_text(const Model& m, float shininess, float specular) {
    return vk_text({{&m, shininess, 0, specular}});
}
