// The sky: "@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"
// (the faces of the sky box, north = -z, east = +x), "@sky-env.ppm", the
// polar environment map the reflections read, and the sun's lens-flare
// elements "@flare-glow.png", "@flare-ring.png" and "@flare-disc.png". Every texel is the colour of
// the sky in its own direction, so the faces meet without seams and the
// reflections show the same sky: blue overhead, hazy toward the horizon,
// clouds, a glow round the sun of the tracks' lighting, distant hills along
// the horizon and hazy country below it.
#include <cmath>
#include <functional>
#include <string>

#include "datagen.h"
#include "picture.h"

namespace {

struct Vec {
    float x, y, z;
};

Vec normalised(Vec v) {
    float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

// The height of a range of hills over the horizon (sine of the elevation)
// in the direction (x, z): noise sampled round a circle, so that it closes
// on itself, with a ragged tree line on top.
float ridge(float x, float z, float height, unsigned seed) {
    float n = std::hypot(x, z);
    float cx = x / n * 3, cz = z / n * 3;
    return height * (0.3f + fbm(cx + 10, cz + 10, 4, 0, seed)) + 0.008f * fbm(cx * 25, cz * 25, 2, 0, seed + 1);
}

Colour sky_colour(Vec d) {
    const Colour zenith = rgb(0.25f, 0.45f, 0.8f), horizon = rgb(0.76f, 0.83f, 0.92f);
    const Vec sun = normalised({0.6f, 0.55f, 0.4f});
    if (d.y <= 0) {
        // Below the horizon: country fading into the haze.
        float t = smooth01(0, 0.3f, -d.y);
        return mix(rgb(0.52f, 0.6f, 0.55f), rgb(0.3f, 0.38f, 0.26f), t);
    }
    Colour c = mix(horizon, zenith, std::pow(d.y, 0.6f));
    float glow = std::max(0.0f, d.x * sun.x + d.y * sun.y + d.z * sun.z);
    c = mix(c, rgb(1, 0.97f, 0.88f), 0.55f * std::pow(glow, 48.0f) + 0.18f * std::pow(glow, 6.0f));
    if (d.y > 0.01f) {
        // Clouds on a plane overhead, thinning toward the horizon.
        float u = d.x / d.y * 1.2f, v = d.z / d.y * 1.2f;
        float density = fbm(u, v, 6, 0, 201);
        float cover = smooth01(0.48f, 0.7f, density) * smooth01(0.03f, 0.3f, d.y);
        float lit = 0.78f + 0.22f * smooth01(0.4f, 0.8f, fbm(u + 0.15f, v + 0.1f, 4, 0, 202));
        c = mix(c, mix(rgb(0.62f, 0.66f, 0.74f), rgb(1, 1, 0.98f), lit), cover * 0.92f);
    }
    // The sun's disc, bright enough to shine through thin cloud, where the
    // tracks' lighting puts it (its lens flare needs a bright pixel there).
    c = mix(c, rgb(1, 1, 0.96f), smooth01(0.9994f, 0.9997f, glow));
    // A far range, pale in the haze, and a nearer, darker one.
    float far = ridge(d.x, d.z, 0.12f, 301), near = ridge(d.x, d.z, 0.06f, 311);
    if (d.y < far) c = mix(rgb(0.5f, 0.6f, 0.66f), rgb(0.62f, 0.7f, 0.76f), smooth01(0, far, d.y));
    if (d.y < near) c = mix(rgb(0.3f, 0.42f, 0.34f), rgb(0.42f, 0.52f, 0.48f), smooth01(0, near, d.y));
    return c;
}

// Face corners in the order the sky box gives them texture coordinates:
// (a, a), (a, b), (b, b), (b, a) with a = 1/128, b = 127/128.
struct Face {
    const char* name;
    Vec v1, v2, v4;
};

const Face kFaces[] = {
    {"sky-n.ppm", {-1, 1, -1}, {-1, -1, -1}, {1, 1, -1}}, {"sky-e.ppm", {1, 1, -1}, {1, -1, -1}, {1, 1, 1}},
    {"sky-s.ppm", {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}},     {"sky-w.ppm", {-1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}},
    {"sky-u.ppm", {-1, 1, 1}, {-1, 1, -1}, {1, 1, 1}},
};

Picture face_picture(const Face& f, int size) {
    const float a = 1 / 128.0f, b = 127 / 128.0f;
    Picture p(size, size, rgb(0, 0, 0));
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            float s = ((i + 0.5f) / size - a) / (b - a), t = ((j + 0.5f) / size - a) / (b - a);
            Vec d{f.v1.x + (f.v4.x - f.v1.x) * s + (f.v2.x - f.v1.x) * t,
                  f.v1.y + (f.v4.y - f.v1.y) * s + (f.v2.y - f.v1.y) * t,
                  f.v1.z + (f.v4.z - f.v1.z) * s + (f.v2.z - f.v1.z) * t};
            p.at(i, j) = sky_colour(normalised(d));
        }
    return p;
}

// Texel (s, t) looks along the direction whose angle from straight up is
// 2 pi times its distance from the centre, toward (s - 0.5, t - 0.5) in x, z.
Picture environment_picture(int size) {
    Picture p(size, size, rgb(0, 0, 0));
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            float dx = (i + 0.5f) / size - 0.5f, dz = (j + 0.5f) / size - 0.5f;
            float r = std::hypot(dx, dz), angle = 2 * float(M_PI) * std::min(r, 0.5f);
            Vec d{r > 0 ? std::sin(angle) * dx / r : 0, std::cos(angle), r > 0 ? std::sin(angle) * dz / r : 0};
            p.at(i, j) = sky_colour(d);
        }
    return p;
}

// A flare element: light on black (the flares are added to the frame), a
// function of the distance from the centre (0..1 at the picture's edge).
Picture flare_picture(const std::function<float(float)>& light) {
    const int size = 128;
    Picture p(size, size, rgb(0, 0, 0));
    for (int j = 0; j < size; j++)
        for (int i = 0; i < size; i++) {
            float r = std::hypot((i + 0.5f) / size * 2 - 1, (j + 0.5f) / size * 2 - 1);
            float v = r < 1 ? clamp01(light(r)) : 0;
            p.at(i, j) = rgb(v, v, v);
        }
    return p;
}

}  // namespace

int datagen_sky(DataSet& set) {
    for (const Face& f : kFaces)
        if (!picture_write_ppm(face_picture(f, 512), dataset_member(set, f.name))) return 0;
    auto glow = [](float r) { return std::pow(1 - r, 3.0f) + 0.4f * (1 - smooth01(0, 0.12f, r)); };
    auto ring = [](float r) { return 0.8f * std::exp(-std::pow((r - 0.8f) / 0.06f, 2.0f)) + 0.08f * (1 - r); };
    auto disc = [](float r) { return 0.6f * (1 - smooth01(0.75f, 0.9f, r)) * (0.7f + 0.3f * r); };
    return picture_write_ppm(environment_picture(256), dataset_member(set, "sky-env.ppm")) &&
           picture_write_png(flare_picture(glow), 3, dataset_member(set, "flare-glow.png")) &&
           picture_write_png(flare_picture(ring), 3, dataset_member(set, "flare-ring.png")) &&
           picture_write_png(flare_picture(disc), 3, dataset_member(set, "flare-disc.png"));
}
