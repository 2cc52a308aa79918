// The pictures the tracks' files name: the ground tiles "@grass.png",
// "@dirt.png" and "@hardpack.png", the thrown dirt "@roost.png", the trees
// "@tree.png" and "@pine.png", the banner "@banner.png", the finish line
// "@finishline.png" and the flaggers (start, lap and course flaggers in each
// of their poses). Billboards stretch their picture over width x height feet,
// so each picture is drawn in feet through a frame that maps them to texels.
#include <cmath>
#include <string>
#include <vector>

#include "datagen.h"
#include "lettering.h"
#include "picture.h"

namespace {

const Colour kClear = {1, 1, 1, 0};

// A picture standing for w x h feet, x from the left edge, y up from the
// bottom edge.
struct Frame {
    int width, height;
    float feet_w, feet_h;
    float px(float x) const { return x / feet_w * width; }
    float py(float y) const { return (1 - y / feet_h) * height; }
    float kx() const { return width / feet_w; }
    float ky() const { return height / feet_h; }
    // Feet at a texel centre.
    float fx(float x) const { return x / kx(); }
    float fy(float y) const { return feet_h - y / ky(); }
};

// A shape given by its distance in feet, filled through the frame.
void fill_feet(Picture& p, const Frame& f, Box feet, const std::function<float(float, float)>& d,
               const std::function<Colour(float, float)>& c) {
    const float k = std::min(f.kx(), f.ky());
    fill_shaded(p, {f.px(feet.x0), f.py(feet.y1), f.px(feet.x1), f.py(feet.y0)},
                [&](float x, float y) { return d(f.fx(x), f.fy(y)) * k; },
                [&](float x, float y) { return c(f.fx(x), f.fy(y)); });
}

void feet_capsule(Picture& p, const Frame& f, float ax, float ay, float bx, float by, float r, const Colour& c) {
    fill_feet(p, f, {std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r},
              [=](float x, float y) { return capsule_distance(x, y, ax, ay, bx, by, r); },
              [&](float, float) { return c; });
}

void feet_polygon(Picture& p, const Frame& f, const std::vector<float>& pts, const std::function<Colour(float, float)>& c) {
    Box b{1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        b = {std::min(b.x0, pts[i]), std::min(b.y0, pts[i + 1]), std::max(b.x1, pts[i]), std::max(b.y1, pts[i + 1])};
    }
    fill_feet(p, f, b, [&](float x, float y) { return polygon_distance(x, y, pts); }, c);
}

// ---- ground tiles ----
// The ground shows each tile texture from 1/16 to 15/16 and lays the tiles
// side by side, so the pictures repeat over that window of 224 of their 256
// texels: texel i stands at (i - 16) mod 224.
constexpr int kTile = 256, kWindow = 224;

float tile_coord(int i) { return float(((i - 16) % kWindow + kWindow) % kWindow) + 0.5f; }

// Periodic noise over the window: `cells` noise cells across it.
float tile_fbm(int i, int j, int cells, int octaves, unsigned seed) {
    return fbm(tile_coord(i) * cells / kWindow, tile_coord(j) * cells / kWindow, octaves, cells, seed);
}

float tile_speck(int i, int j, unsigned seed) {
    return hash01(int(tile_coord(i)), int(tile_coord(j)), seed);
}

Picture tile_picture(const std::function<Colour(int, int)>& texel) {
    Picture p(kTile, kTile, rgb(0, 0, 0));
    for (int j = 0; j < kTile; j++)
        for (int i = 0; i < kTile; i++) p.at(i, j) = texel(i, j);
    return p;
}

// A ground's look: a colour between dark and light by coarse noise, shaded
// by fine noise, with bright and dark specks.
struct GroundRecipe {
    int base_cells, base_octaves;
    Colour dark, light;
    int detail_cells, detail_octaves;
    float detail_from, detail_to;  // where the fine noise goes from darkest to lightest
    float shade_low, shade_span;
    float bright_above;  // specks lighter than this become the speck colour
    Colour speck;
    float dark_below, dark_shade;
    unsigned seed;
};

Colour ground_texel(const GroundRecipe& g, int i, int j) {
    float base = tile_fbm(i, j, g.base_cells, g.base_octaves, g.seed);
    float detail = tile_fbm(i, j, g.detail_cells, g.detail_octaves, g.seed + 1);
    Colour c = mix(g.dark, g.light, base);
    c = shade(c, g.shade_low + g.shade_span * smooth01(g.detail_from, g.detail_to, detail));
    float speck = tile_speck(i, j, g.seed + 2);
    if (speck > g.bright_above) c = mix(c, g.speck, 0.65f);
    if (speck < g.dark_below) c = shade(c, g.dark_shade);
    return c;
}

// Grass with lit blade tips; dirt with clods and small stones.
const GroundRecipe kGrass{4,    4,    rgb(0.2f, 0.36f, 0.12f), rgb(0.42f, 0.58f, 0.22f), 56, 2, 0, 1, 0.8f, 0.4f,
                          0.93f, rgb(0.62f, 0.7f, 0.35f), 0.05f, 0.7f, 11};
const GroundRecipe kDirt{4,     5,    rgb(0.36f, 0.25f, 0.15f), rgb(0.52f, 0.38f, 0.25f), 48, 3, 0.35f, 0.7f, 0.84f, 0.3f,
                         0.97f, rgb(0.7f, 0.64f, 0.56f), 0.08f, 0.75f, 21};
const GroundRecipe kHardpack{3,      5,    rgb(0.52f, 0.44f, 0.33f), rgb(0.68f, 0.6f, 0.47f), 40, 2, 0, 1, 0.9f, 0.2f,
                             0.985f, rgb(0.82f, 0.8f, 0.76f), 0, 1, 31};

Colour grass(int i, int j) { return ground_texel(kGrass, i, j); }
Colour dirt(int i, int j) { return ground_texel(kDirt, i, j); }

// Hardpack: dry cracks where a noise crosses its middle.
Colour hardpack(int i, int j) {
    Colour c = ground_texel(kHardpack, i, j);
    float crack = std::fabs(tile_fbm(i, j, 14, 3, 35) - 0.5f);
    return crack < 0.006f ? shade(c, 0.8f) : c;
}

// ---- dirt clod ----
Picture roost_picture() {
    const int n = 64;
    Picture p(n, n, kClear);
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float x = (i + 0.5f) / n - 0.5f, y = (j + 0.5f) / n - 0.5f;
            float r = std::hypot(x, y) * 2;
            float lumps = fbm(x * 6 + 20, y * 6 + 20, 4, 0, 41);
            float a = clamp01((1 - r) * 2.2f - 0.6f + (lumps - 0.5f) * 1.6f);
            // Light from above: the upper side brighter; white enough to take the tile's tint.
            float light = 0.75f + 0.25f * clamp01(0.5f - y * 1.5f) + 0.2f * (lumps - 0.5f);
            p.at(i, j) = rgb(light, light, light, a);
        }
    return p;
}

// ---- trees ----
// A broad-leaved tree 1 unit tall (width 0.6): a trunk, branches, and a
// crown of leaf clumps round (0.3, 0.6) lit from the upper left.
Picture tree_picture() {
    const Frame f{256, 512, 0.6f, 1};
    Picture p(f.width, f.height, kClear);
    const Colour bark = rgb(0.33f, 0.24f, 0.16f);
    feet_polygon(p, f, {0.27f, 0, 0.33f, 0, 0.318f, 0.5f, 0.282f, 0.5f}, [&](float x, float) {
        return shade(bark, 0.8f + 0.4f * (x - 0.27f) / 0.06f);
    });
    feet_capsule(p, f, 0.3f, 0.38f, 0.18f, 0.58f, 0.01f, bark);
    feet_capsule(p, f, 0.3f, 0.42f, 0.43f, 0.62f, 0.009f, bark);
    feet_capsule(p, f, 0.3f, 0.45f, 0.31f, 0.72f, 0.009f, bark);
    // The crown's shaded body, then clumps from the back (dark, low) to the
    // front (lit, high).
    fill_feet(p, f, {0.02f, 0.3f, 0.58f, 0.92f},
              [](float x, float y) {
                  float ragged = (fbm(x * 30, y * 30, 3, 0, 52) - 0.5f) * 0.06f;
                  return std::hypot((x - 0.3f) / 0.27f, (y - 0.61f) / 0.26f) * 0.26f - 0.26f + ragged;
              },
              [](float x, float y) { return shade(rgb(0.07f, 0.17f, 0.06f), 0.8f + 0.4f * fbm(x * 140, y * 140, 2, 0, 53)); });
    struct Clump {
        float x, y, r;
    };
    std::vector<Clump> clumps;
    for (int i = 0; i < 44; i++) {
        float a = hash01(i, 1, 51) * 2 * float(M_PI), d = std::sqrt(hash01(i, 2, 51));
        float r = 0.06f + 0.05f * hash01(i, 3, 51);
        float x = 0.3f + std::cos(a) * d * (0.3f - r), y = 0.62f + std::sin(a) * d * (0.27f - r * 0.8f);
        clumps.push_back({x, y, r});
    }
    for (size_t k = 0; k < clumps.size(); k++) {
        const Clump c = clumps[k];
        const float depth = float(k) / clumps.size();
        const unsigned seed = 60 + unsigned(k);
        fill_feet(
            p, f, {c.x - c.r * 1.3f, c.y - c.r * 1.3f, c.x + c.r * 1.3f, c.y + c.r * 1.3f},
            [=](float x, float y) {
                float ragged = (fbm(x * 60, y * 60, 3, 0, seed) - 0.5f) * 0.05f;
                return std::hypot(x - c.x, y - c.y) - c.r + ragged;
            },
            [=](float x, float y) {
                // Lit toward the upper left of each clump and of the crown.
                float lx = (x - c.x) / c.r, ly = (y - c.y) / c.r;
                float light = clamp01(0.55f - 0.35f * lx + 0.4f * ly) * (0.6f + 0.4f * depth);
                light *= 0.75f + 0.25f * clamp01((y - 0.35f) / 0.5f);
                float leaves = fbm(x * 140, y * 140, 2, 0, seed + 500);
                Colour dark = rgb(0.06f, 0.16f, 0.05f), lit = rgb(0.36f, 0.55f, 0.2f);
                return shade(mix(dark, lit, light), 0.8f + 0.4f * leaves);
            });
    }
    return p;
}

// A conifer 1 unit tall: a short trunk under drooping tiers that narrow
// toward the tip.
Picture pine_picture() {
    const Frame f{256, 512, 0.6f, 1};
    Picture p(f.width, f.height, kClear);
    feet_polygon(p, f, {0.285f, 0, 0.315f, 0, 0.308f, 0.3f, 0.292f, 0.3f},
                 [](float, float) { return rgb(0.3f, 0.2f, 0.13f); });
    const int tiers = 9;
    for (int t = 0; t < tiers; t++) {
        float y0 = 0.1f + t * 0.095f;                 // the tier's drooping lower edge
        float top = y0 + 0.2f;                        // its tip
        float half = 0.29f * (1 - float(t) / tiers) + 0.03f;
        std::vector<float> pts{0.3f, top};
        const int n = 16;
        for (int k = 0; k <= n; k++) {
            float s = float(k) / n;
            float x = 0.3f + half * (2 * s - 1);
            float droop = 0.05f * (1 - std::fabs(2 * s - 1)) - 0.015f * hash01(t, k, 71);
            pts.push_back(x);
            pts.push_back(y0 + droop);
        }
        const unsigned seed = 80 + unsigned(t);
        feet_polygon(p, f, pts, [=](float x, float y) {
            float side = clamp01(0.5f - (x - 0.3f) / (2 * half));  // the left is lit
            float needles = fbm(x * 150, y * 90, 2, 0, seed);
            float up = clamp01((y - y0) / 0.2f);
            Colour c = mix(rgb(0.04f, 0.12f, 0.07f), rgb(0.18f, 0.36f, 0.2f), 0.35f * side + 0.35f * up + 0.3f * needles);
            return c;
        });
    }
    return p;
}

// ---- the banner: 9 x 3 feet on two stakes, white cloth for the tint ----
Picture banner_picture(Typeface* bold) {
    const Frame f{512, 128, 9, 3};
    Picture p(f.width, f.height, kClear);
    for (float x : {0.45f, 8.55f}) feet_capsule(p, f, x, 0.02f, x, 2.95f, 0.07f, rgb(0.5f, 0.42f, 0.32f));
    fill_feet(p, f, {0.3f, 0.7f, 8.7f, 2.85f}, [](float x, float y) { return rect_distance(x, y, 0.3f, 0.7f, 8.7f, 2.85f); },
              [](float x, float y) {
                  // Folds of the cloth.
                  float fold = 0.93f + 0.07f * std::sin(x * 2.3f + 0.5f * std::sin(y * 3));
                  return shade(rgb(1, 1, 1), fold);
              });
    const Colour red = rgb(0.75f, 0.08f, 0.06f);
    fill_rect(p, f.px(0.3f), f.py(2.85f), f.px(8.7f), f.py(2.68f), red);
    fill_rect(p, f.px(0.3f), f.py(0.87f), f.px(8.7f), f.py(0.7f), red);
    // Lettering in feet: a texel is 9/512 ft wide and 3/128 ft tall.
    const float em = 1.5f;
    TextSize ts{em * f.kx(), em * f.ky()};
    const float fit = 7.6f * f.kx() / text_advance(bold, ts, "RUTLINE");
    if (fit < 1) ts = {ts.em_x * fit, ts.em_y * fit};
    draw_text_centred(p, bold, ts, "RUTLINE", f.px(4.5f), f.py(1.78f - 0.36f * ts.em_y / f.ky()) ,
                      rgb(0.08f, 0.08f, 0.12f));
    return p;
}

// ---- the finish line: 6 ft along the track (across the picture) by 48 ft
// across it (down the picture), checkered where the track runs ----
Picture finishline_picture() {
    const Frame f{64, 512, 6, 48};
    Picture p(f.width, f.height, kClear);
    for (int j = 0; j < f.height; j++)
        for (int i = 0; i < f.width; i++) {
            float along = f.fx(i + 0.5f), across = f.fy(j + 0.5f) - 24;
            if (i == 0 || j == 0 || i == f.width - 1 || j == f.height - 1) continue;
            float fade = 1 - smooth01(17, 19.5f, std::fabs(across));
            if (fade <= 0) continue;
            Colour c = rgb(0.95f, 0.95f, 0.92f);
            if (along > 0.75f && along < 5.25f) {
                int cx = int(std::floor((along - 0.75f) / 1.5f)), cy = int(std::floor((across + 24) / 1.5f));
                if ((cx + cy) % 2) c = rgb(0.05f, 0.05f, 0.06f);
            }
            float worn = fbm(along * 1.5f, across * 1.5f, 4, 0, 91);
            c.a = fade * (0.92f - 0.45f * smooth01(0.55f, 0.8f, worn));
            p.at(i, j) = c;
        }
    return p;
}

// ---- the flaggers: 3 x 6 feet, a person about 5.6 ft tall in the middle ----
struct Pose {
    float left_elbow[2], left_hand[2], right_elbow[2], right_hand[2];  // feet, x from the middle
    float stride;                                                       // feet between the ankles
};

struct Person {
    Colour shirt, trousers, cap;
};

const float kMid = 1.5f;  // the middle of the picture

void draw_person(Picture& p, const Frame& f, const Person& who, const Pose& pose) {
    const Colour skin = rgb(0.86f, 0.66f, 0.52f), shoe = rgb(0.08f, 0.07f, 0.07f);
    for (int side : {-1, 1}) {
        float ankle = kMid + side * pose.stride / 2;
        feet_capsule(p, f, kMid + side * 0.2f, 2.75f, ankle, 0.22f, 0.14f, who.trousers);
        feet_capsule(p, f, ankle - 0.06f, 0.09f, ankle + side * 0.18f, 0.09f, 0.09f, shoe);
    }
    // Torso, lit from the left.
    fill_feet(p, f, {kMid - 0.55f, 2.4f, kMid + 0.55f, 4.6f},
              [](float x, float y) { return capsule_distance(x, y, kMid, 2.95f, kMid, 4.15f, 0.44f); },
              [&](float x, float) { return shade(who.shirt, 1.05f - 0.3f * (x - kMid + 0.44f) / 0.88f); });
    feet_capsule(p, f, kMid, 4.45f, kMid, 4.62f, 0.1f, skin);  // neck
    fill_disc(p, f.px(kMid), f.py(4.92f), 0.3f * f.kx(), skin);
    fill_feet(p, f, {kMid - 0.34f, 4.95f, kMid + 0.5f, 5.4f},
              [](float x, float y) {
                  return std::max(disc_distance(x, y, kMid, 5.0f, 0.32f), 5.02f - y);
              },
              [&](float, float) { return who.cap; });
    feet_capsule(p, f, kMid - 0.02f, 5.04f, kMid + 0.42f, 5.02f, 0.04f, shade(who.cap, 0.7f));  // peak
    const float sy = 4.25f;
    // Sleeves a shade darker than the front, so the arms show over it.
    const Colour sleeve = shade(who.shirt, 0.78f);
    auto arm = [&](float sx, const float* elbow, const float* hand) {
        feet_capsule(p, f, sx, sy, kMid + elbow[0], elbow[1], 0.12f, sleeve);
        feet_capsule(p, f, kMid + elbow[0], elbow[1], kMid + hand[0], hand[1], 0.1f, sleeve);
        fill_disc(p, f.px(kMid + hand[0]), f.py(hand[1]), 0.1f * f.kx(), skin);
    };
    arm(kMid - 0.38f, pose.left_elbow, pose.left_hand);
    arm(kMid + 0.38f, pose.right_elbow, pose.right_hand);
}

// A flag on a pole held at `hand` (relative to the middle), the pole
// pointing toward `tip`; `wave` ripples the cloth; the cloth's colour is
// picked per point of the cloth (u along it, v down it, both 0..1).
void draw_flag(Picture& p, const Frame& f, const float* hand, const float* tip, float wave,
               const std::function<Colour(float, float)>& cloth) {
    const float hx = kMid + hand[0], hy = hand[1], tx = kMid + tip[0], ty = tip[1];
    feet_capsule(p, f, hx, hy, tx, ty, 0.035f, rgb(0.55f, 0.45f, 0.3f));
    if (!cloth) return;
    // The cloth hangs from the top of the pole, blown to the side away from
    // the pole's lean.
    const float dir = tip[0] >= hand[0] ? 1.0f : -1.0f;
    const float w = 1.3f, h = 0.9f;
    const int n = 12;
    std::vector<float> pts;
    auto ripple = [&](float s) { return wave * 0.12f * std::sin(s * 6.0f) * s; };
    for (int k = 0; k <= n; k++) {
        float s = float(k) / n;
        pts.push_back(tx + dir * s * w);
        pts.push_back(ty + ripple(s));
    }
    for (int k = n; k >= 0; k--) {
        float s = float(k) / n;
        pts.push_back(tx + dir * s * w);
        pts.push_back(ty - h * (1 - 0.15f * s) + ripple(s));
    }
    feet_polygon(p, f, pts, [&](float x, float y) {
        float u = clamp01((x - tx) * dir / w), top = ty + ripple(u);
        float v = clamp01((top - y) / (h * (1 - 0.15f * u)));
        return shade(cloth(u, v), 0.85f + 0.15f * std::cos(u * 6.0f));
    });
}

// A board held up on the hand(s), with a number on it.
void draw_board(Picture& p, const Frame& f, Typeface* bold, float cx, float cy, float w, const char* text) {
    const float h = 0.7f;
    fill_feet(p, f, {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2},
              [=](float x, float y) { return rect_distance(x, y, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2); },
              [](float, float) { return rgb(0.1f, 0.1f, 0.1f); });
    fill_feet(p, f, {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2},
              [=](float x, float y) {
                  return rect_distance(x, y, cx - w / 2 + 0.06f, cy - h / 2 + 0.06f, cx + w / 2 - 0.06f, cy + h / 2 - 0.06f);
              },
              [](float, float) { return rgb(0.97f, 0.97f, 0.93f); });
    if (text && w > 0.4f)
        draw_text_centred(p, bold, {0.6f * f.kx(), 0.6f * f.ky()}, text, f.px(cx), f.py(cy - 0.22f),
                          rgb(0.05f, 0.05f, 0.05f));
}

struct FlaggerPicture {
    const char* name;
    std::function<void(Picture&, const Frame&)> draw;
};

std::vector<FlaggerPicture> flagger_pictures(Typeface* bold) {
    const Person starter{rgb(0.9f, 0.9f, 0.92f), rgb(0.18f, 0.22f, 0.35f), rgb(0.8f, 0.1f, 0.1f)};
    const Person marshal{rgb(0.98f, 0.5f, 0.08f), rgb(0.2f, 0.2f, 0.22f), rgb(0.15f, 0.15f, 0.18f)};
    const Person official{rgb(0.12f, 0.12f, 0.14f), rgb(0.75f, 0.72f, 0.65f), rgb(0.95f, 0.95f, 0.95f)};
    const Pose board_up{{-0.75f, 4.75f}, {-0.45f, 5.35f}, {0.75f, 4.75f}, {0.45f, 5.35f}, 0.55f};
    const Pose board_chest{{-0.6f, 3.6f}, {-0.2f, 3.9f}, {0.62f, 3.6f}, {0.2f, 3.9f}, 0.5f};
    const Pose board_side{{-0.5f, 3.45f}, {-0.55f, 2.7f}, {0.55f, 3.5f}, {0.68f, 2.8f}, 0.55f};
    const Pose walking{{-0.45f, 3.5f}, {-0.25f, 2.8f}, {0.55f, 3.5f}, {0.7f, 2.8f}, 1.3f};
    const Pose waving{{-0.5f, 3.45f}, {-0.55f, 2.7f}, {0.6f, 4.9f}, {0.5f, 5.5f}, 0.6f};
    const Pose crossed{{-0.7f, 4.7f}, {-0.3f, 5.3f}, {0.7f, 4.7f}, {0.3f, 5.3f}, 0.6f};
    const Pose holding{{-0.5f, 3.45f}, {-0.55f, 2.7f}, {0.52f, 3.4f}, {0.62f, 2.75f}, 0.5f};
    auto checkered = [](float u, float v) {
        return (int(u * 6) + int(v * 4)) % 2 ? rgb(0.05f, 0.05f, 0.05f) : rgb(0.97f, 0.97f, 0.97f);
    };
    auto yellow = [](float, float) { return rgb(1.0f, 0.85f, 0.05f); };
    auto white = [](float, float) { return rgb(0.98f, 0.98f, 0.96f); };
    const float furl_hand[2] = {0.62f, 2.75f}, furl_tip[2] = {0.9f, 4.4f};
    const float wave_hand[2] = {0.5f, 5.5f}, wave_tip[2] = {0.05f, 5.95f};
    auto furled = [=](Picture& p, const Frame& f, const Colour& c) {
        draw_flag(p, f, furl_hand, furl_tip, 0, nullptr);
        feet_capsule(p, f, kMid + 0.78f, 3.6f, kMid + 0.88f, 4.3f, 0.09f, c);
    };
    return {
        {"starter1.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, starter, board_up);
             draw_board(p, f, bold, kMid, 5.62f, 1.2f, "30");
         }},
        {"starter2.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, starter, board_chest);
             draw_board(p, f, bold, kMid, 3.95f, 1.3f, "5");
         }},
        {"starter3.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, starter, board_chest);
             draw_board(p, f, bold, kMid, 3.95f, 0.55f, nullptr);  // turning away
         }},
        {"starter4.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, starter, walking);
             draw_board(p, f, bold, kMid + 0.74f, 2.8f, 0.18f, nullptr);
         }},
        {"starter5.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, starter, board_side);
             draw_board(p, f, bold, kMid + 0.72f, 2.8f, 0.18f, nullptr);  // edge-on
         }},
        {"lapflag.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, official, holding);
             furled(p, f, rgb(0.95f, 0.95f, 0.95f));
         }},
        {"lapflag-half.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, official, crossed);
             const float lh[2] = {-0.3f, 5.3f}, lt[2] = {0.75f, 5.95f}, rh[2] = {0.3f, 5.3f}, rt[2] = {-0.75f, 5.95f};
             draw_flag(p, f, lh, lt, 0, nullptr);
             draw_flag(p, f, rh, rt, 0, nullptr);
             feet_capsule(p, f, kMid + 0.35f, 5.7f, kMid + 0.7f, 5.92f, 0.08f, rgb(0.1f, 0.3f, 0.85f));
             feet_capsule(p, f, kMid - 0.35f, 5.7f, kMid - 0.7f, 5.92f, 0.08f, rgb(0.1f, 0.3f, 0.85f));
         }},
        {"lapflag-white.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, official, waving);
             draw_flag(p, f, wave_hand, wave_tip, 1, white);
         }},
        {"lapflag-checkered.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, official, waving);
             draw_flag(p, f, wave_hand, wave_tip, 1, checkered);
         }},
        {"flagger.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, marshal, holding);
             furled(p, f, rgb(1.0f, 0.85f, 0.05f));
         }},
        {"flagger-yellow.png", [=](Picture& p, const Frame& f) {
             draw_person(p, f, marshal, waving);
             draw_flag(p, f, wave_hand, wave_tip, 1, yellow);
         }},
    };
}

int write_png_member(DataSet& set, const Picture& p, int channels, const char* name) {
    return picture_write_png(p, channels, dataset_member(set, name));
}

}  // namespace

int datagen_track_pictures(DataSet& set) {
    Typeface* bold = typeface_open("DejaVuSans-Bold.ttf");
    if (!bold) return 0;
    int ok = write_png_member(set, tile_picture(grass), 3, "grass.png") &&
             write_png_member(set, tile_picture(dirt), 3, "dirt.png") &&
             write_png_member(set, tile_picture(hardpack), 3, "hardpack.png") &&
             write_png_member(set, roost_picture(), 4, "roost.png") &&
             write_png_member(set, tree_picture(), 4, "tree.png") &&
             write_png_member(set, pine_picture(), 4, "pine.png") &&
             write_png_member(set, banner_picture(bold), 4, "banner.png") &&
             write_png_member(set, finishline_picture(), 4, "finishline.png");
    const Frame person{128, 256, 3, 6};
    for (const FlaggerPicture& fp : flagger_pictures(bold)) {
        if (!ok) break;
        Picture p(person.width, person.height, kClear);
        fp.draw(p, person);
        ok = write_png_member(set, p, 4, fp.name);
    }
    typeface_close(bold);
    return ok;
}
