// Models of the generator in the game's ".vk" text form: one or more blocks,
// each with its shininess, reflection strength, specular colour, vertices of
// position, normal and texture coordinates (and, in version 2, one weight
// per bone), and triangles. Shapes are built from quads, boxes, prisms,
// rings and spheres whose faces wind counter-clockwise seen from outside;
// texture coordinates point into regions of a square texture atlas.
#pragma once
#include <string>
#include <vector>

struct V3 {
    float x, y, z;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 v3_cross(V3 a, V3 b);
V3 v3_unit(V3 a);

// A region of the texture atlas in texels (x0, y0 top-left; x1, y1).
struct Region {
    float x0, y0, x1, y1;
};

struct Model {
    struct Vertex {
        V3 p, n;
        float u, v;
        int bone;  // the one bone that moves it (skinned models), else -1
    };
    std::vector<Vertex> vertices;
    std::vector<int> triangles;
    int atlas = 256;  // texels per side of the texture
    int bone = -1;    // the bone of the vertices added now

    // A vertex at atlas texel (tu, tv), rows from the top.
    int vertex(V3 p, V3 n, float tu, float tv);
    void triangle(int a, int b, int c);
    // The quad o, o + r, o + r + u, o + u, seen from outside with r to the
    // right and u up; the region's picture upright on it.
    void quad(V3 o, V3 r, V3 u, const Region& t);
    // An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): `front` on +z,
    // `side` on the other upright faces, `top` on the top and bottom.
    void box(V3 a, V3 b, const Region& front, const Region& side, const Region& top, const Region* back = nullptr,
             const Region* end = nullptr);
    // A box about a centre with three half-extent vectors (right-handed:
    // a x b points along c), every face showing the region.
    void block(V3 centre, V3 a, V3 b, V3 c, const Region& t);
    // A box of square section w x h from p to q, the h side as near `up` as
    // it can be.
    void beam(V3 p, V3 q, float w, float h, V3 up, const Region& t);
    // A closed prism of `sides` faces of radius r from p to q.
    void prism(V3 p, V3 q, float r, int sides, const Region& t);
    // A ring about the x axis through the centre (a tyre): ring radius R,
    // section radius r.
    void ring_x(V3 centre, float R, float r, int around, int section, const Region& t);
    // A sphere squashed by the scale, its poles on y.
    void sphere(V3 centre, V3 scale, int around, int rings, const Region& t);
};

// One block of a file.
struct VkBlock {
    const Model* model;
    float shininess;  // negative: a reflective block
    float strength;   // a reflective block's reflection strength
    float specular;
};

// The file's text: version 1, or version 2 with `bones` weights per vertex
// when bones > 0 (each vertex all on its own bone).
std::string vk_text(const std::vector<VkBlock>& blocks, int bones = 0);
// One lit block.
std::string vk_text(const Model& m, float shininess, float specular);
