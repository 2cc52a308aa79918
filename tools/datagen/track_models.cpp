// The statues the tracks place: the start gate ("@startgate.vk",
// "@startgate.ppm") and the straw bale ("@haybale.vk", "@haybale.ppm"),
// each a model of boxes in the ".vk" text form (version 1: one block with
// its shininess, reflection strength, specular colour, vertices of position,
// normal and texture coordinates, and triangles) and a texture atlas whose
// regions the boxes' faces use. The models stand on y = 0 in the statue's
// own coordinates, x across, the rider's side at +z; faces wind
// counter-clockwise seen from outside.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datagen.h"
#include "lettering.h"
#include "picture.h"

namespace {

struct V3 {
    float x, y, z;
};

// A region of the texture atlas in texels (x0, y0 top-left; x1, y1).
struct Region {
    float x0, y0, x1, y1;
};

struct Model {
    struct Vertex {
        V3 p, n;
        float u, v;
    };
    std::vector<Vertex> vertices;
    std::vector<int> triangles;
    int atlas;  // texels per side of the texture

    // The quad o, o + r, o + r + u, o + u, seen from outside with r to the
    // right and u up; the region's picture upright on it.
    void quad(V3 o, V3 r, V3 u, const Region& t) {
        V3 n{r.y * u.z - r.z * u.y, r.z * u.x - r.x * u.z, r.x * u.y - r.y * u.x};
        float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = {n.x / len, n.y / len, n.z / len};
        const int base = int(vertices.size());
        // The file's v runs up the picture (the reader flips it).
        const float s = 1.0f / atlas;
        auto add = [&](float a, float b, float tu, float tv) {
            vertices.push_back({{o.x + r.x * a + u.x * b, o.y + r.y * a + u.y * b, o.z + r.z * a + u.z * b},
                                n,
                                tu * s,
                                1 - tv * s});
        };
        add(0, 0, t.x0, t.y1);
        add(1, 0, t.x1, t.y1);
        add(1, 1, t.x1, t.y0);
        add(0, 1, t.x0, t.y0);
        for (int i : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + i);
    }

    // A box from (x0, y0, z0) to (x1, y1, z1): `front` on +z, `side` on the
    // other upright faces, `top` on the top and bottom.
    void box(V3 a, V3 b, const Region& front, const Region& side, const Region& top, const Region* back = nullptr,
             const Region* end = nullptr) {
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const Region& rear = back ? *back : side;
        const Region& ends = end ? *end : side;
        quad({a.x, a.y, b.z}, {dx, 0, 0}, {0, dy, 0}, front);   // +z
        quad({b.x, a.y, a.z}, {-dx, 0, 0}, {0, dy, 0}, rear);   // -z
        quad({b.x, a.y, b.z}, {0, 0, -dz}, {0, dy, 0}, ends);   // +x
        quad({a.x, a.y, a.z}, {0, 0, dz}, {0, dy, 0}, ends);    // -x
        quad({a.x, b.y, b.z}, {dx, 0, 0}, {0, 0, -dz}, top);    // +y
        quad({a.x, a.y, a.z}, {dx, 0, 0}, {0, 0, dz}, top);     // -y
    }
};

std::string vk_text(const Model& m, float shininess, float specular) {
    std::string out = "VK1\n";
    char line[256];
    snprintf(line, sizeof line, "%g 0 %g %g %g %d %d\n", shininess, specular, specular, specular,
             int(m.vertices.size()), int(m.triangles.size() / 3));
    out += line;
    for (const Model::Vertex& v : m.vertices) {
        snprintf(line, sizeof line, "%g %g %g %g %g %g %g %g\n", v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v);
        out += line;
    }
    for (size_t i = 0; i < m.triangles.size(); i += 3) {
        snprintf(line, sizeof line, "%d %d %d\n", m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]);
        out += line;
    }
    return out;
}

// Fills a region of the atlas with a colour per point of the face it
// covers, given in feet across (0..w) and up (0..h), so that the pattern
// keeps its proportions whatever the region's shape.
void paint_region(Picture& p, const Region& r, float w, float h, const std::function<Colour(float, float)>& c) {
    for (int y = int(r.y0); y < int(r.y1); y++)
        for (int x = int(r.x0); x < int(r.x1); x++) {
            float fx = (x + 0.5f - r.x0) / (r.x1 - r.x0) * w, fy = (r.y1 - y - 0.5f) / (r.y1 - r.y0) * h;
            p.at(x, y) = c(fx, fy);
        }
}

// ---- straw bale: 4 ft long (x), 1.5 ft high, 2 ft deep, two twines ----
const Region kBaleSide{0, 0, 256, 112}, kBaleTop{0, 112, 256, 224}, kBaleEnd{0, 224, 256, 256};

Colour straw(float x, float y, unsigned seed, float streak_x, float streak_y) {
    float fibres = fbm(x * streak_x, y * streak_y, 4, 0, seed);
    float patches = fbm(x * 1.5f, y * 1.5f, 3, 0, seed + 7);
    Colour c = mix(rgb(0.62f, 0.5f, 0.24f), rgb(0.93f, 0.81f, 0.47f), 0.4f * patches + 0.6f * fibres);
    if (hash01(int(x * 60), int(y * 60), seed) > 0.96f) c = shade(c, 0.7f);
    return c;
}

Colour twined(Colour c, float x) {
    for (float t : {1.0f, 3.0f})
        if (std::fabs(x - t) < 0.06f) return shade(rgb(0.5f, 0.33f, 0.18f), 0.8f + 0.2f * std::cos((x - t) * 26));
    return c;
}

int write_haybale(DataSet& set) {
    Picture p(256, 256, rgb(0, 0, 0));
    paint_region(p, kBaleSide, 4, 1.5f, [](float x, float y) { return twined(straw(x, y, 401, 3, 40), x); });
    paint_region(p, kBaleTop, 4, 2, [](float x, float y) { return twined(straw(x, y, 402, 3, 40), x); });
    // The ends show the cut straw.
    paint_region(p, kBaleEnd, 2, 1.5f, [](float x, float y) { return shade(straw(x, y, 403, 30, 30), 0.9f); });
    Model m;
    m.atlas = 256;
    m.box({-2, 0, -1}, {2, 1.5f, 1}, kBaleSide, kBaleSide, kBaleTop, nullptr, &kBaleEnd);
    return picture_write_ppm(p, dataset_member(set, "haybale.ppm")) &&
           dataset_write_bytes(dataset_member(set, "haybale.vk"), vk_text(m, 6, 0.05f));
}

// ---- start gate: a 3 ft wide, 1.5 ft high painted grate on a hinge bar,
// between two posts, with the steel plate it falls onto in front of it ----
const Region kGateFront{0, 0, 256, 128}, kGateSteel{0, 128, 256, 192}, kGatePlate{0, 192, 256, 256};

int write_startgate(DataSet& set) {
    Typeface* bold = typeface_open("DejaVuSans-Bold.ttf");
    if (!bold) return 0;
    Picture p(256, 256, rgb(0, 0, 0));
    // The grate as the rider sees it: yellow paint, ribs, a dark border.
    paint_region(p, kGateFront, 3, 1.5f, [](float x, float y) {
        Colour c = rgb(0.95f, 0.75f, 0.1f);
        if (x < 0.08f || x > 2.92f || y < 0.08f || y > 1.42f) return rgb(0.12f, 0.12f, 0.12f);
        float rib = std::fmod(y, 0.25f);
        if (rib < 0.04f) c = shade(c, 0.6f);
        float scuff = fbm(x * 4, y * 4, 4, 0, 411);
        return shade(c, 0.85f + 0.2f * scuff);
    });
    const float k = (kGateFront.x1 - kGateFront.x0) / 3;  // texels per foot
    fill_rect(p, 40, 40, 216, 88, rgb(0.1f, 0.1f, 0.12f));
    draw_text_centred(p, bold, {0.34f * k, 0.34f * k}, "RUTLINE", 128, 76, rgb(0.95f, 0.75f, 0.1f));
    paint_region(p, kGateSteel, 3, 0.75f, [](float x, float y) {
        float brushed = fbm(x * 2, y * 60, 3, 0, 412);
        return shade(rgb(0.6f, 0.62f, 0.64f), 0.8f + 0.3f * brushed);
    });
    // Diamond plate: raised ridges in a diagonal pattern.
    paint_region(p, kGatePlate, 3, 0.75f, [](float x, float y) {
        float u = std::fmod(x * 5 + y * 5, 1.0f), v = std::fmod(x * 5 - y * 5 + 100, 1.0f);
        float ridge = (std::fabs(u - 0.5f) < 0.1f && std::fabs(v - 0.5f) < 0.3f) ? 1.0f : 0.0f;
        return shade(rgb(0.52f, 0.53f, 0.55f), 0.8f + 0.3f * ridge + 0.1f * fbm(x, y, 3, 0, 413));
    });
    typeface_close(bold);

    Model m;
    m.atlas = 256;
    m.box({-1.5f, 0.15f, -0.04f}, {1.5f, 1.65f, 0.04f}, kGateFront, kGateSteel, kGateSteel);  // the grate
    m.box({-1.65f, 0, -0.15f}, {1.65f, 0.15f, 0.15f}, kGateSteel, kGateSteel, kGateSteel);   // hinge bar
    for (float x : {-1.65f, 1.5f}) m.box({x, 0, -0.08f}, {x + 0.15f, 1.8f, 0.08f}, kGateSteel, kGateSteel, kGateSteel);
    m.box({-1.6f, 0, -1.7f}, {1.6f, 0.05f, -0.15f}, kGateSteel, kGateSteel, kGatePlate);  // the landing plate
    return picture_write_ppm(p, dataset_member(set, "startgate.ppm")) &&
           dataset_write_bytes(dataset_member(set, "startgate.vk"), vk_text(m, 40, 0.5f));
}

}  // namespace

int datagen_track_models(DataSet& set) { return write_haybale(set) && write_startgate(set); }
