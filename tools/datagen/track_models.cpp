// The statues the tracks place: the start gate ("@startgate.vk",
// "@startgate.ppm") and the straw bale ("@haybale.vk", "@haybale.ppm"),
// with the normal and specular maps beside their textures ("_norm.png",
// "_spec.png"), each a model of boxes (one ".vk" block) and a texture atlas whose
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
#include "vk_model.h"

namespace {

// What a point of a face is: its colour, its height above the face (feet;
// the normal map is made from it) and its gloss (the specular map: strength
// and exponent).
struct Surface {
    Colour colour;
    float height, gloss, exponent;
};

// A statue's texture with its companion maps: "_norm" (the normal in the
// face's own axes: red along the picture's x, green up it, blue out of the
// face) and "_spec" (strength in the colour, exponent / 128 in alpha).
struct Atlas {
    Picture colour, normal, specular;
    explicit Atlas(int size)
        : colour(size, size, rgb(0, 0, 0)), normal(size, size, rgb(0.5f, 0.5f, 1)), specular(size, size, rgb(0, 0, 0)) {}
};

// Fills a region of the atlas from a surface given in feet across (0..w)
// and up (0..h) the face it covers, so that the pattern keeps its
// proportions whatever the region's shape.
void paint_region(Atlas& a, const Region& r, float w, float h, const std::function<Surface(float, float)>& at) {
    const float sx = w / (r.x1 - r.x0), sy = h / (r.y1 - r.y0);  // feet per texel
    for (int y = int(r.y0); y < int(r.y1); y++)
        for (int x = int(r.x0); x < int(r.x1); x++) {
            const float fx = (x + 0.5f - r.x0) * sx, fy = (r.y1 - y - 0.5f) * sy;
            const Surface s = at(fx, fy);
            a.colour.at(x, y) = s.colour;
            float dx = (at(fx + sx, fy).height - at(fx - sx, fy).height) / (2 * sx);
            float dy = (at(fx, fy + sy).height - at(fx, fy - sy).height) / (2 * sy);
            float n = std::sqrt(dx * dx + dy * dy + 1);
            a.normal.at(x, y) = rgb(0.5f - 0.5f * dx / n, 0.5f - 0.5f * dy / n, 0.5f + 0.5f / n);
            a.specular.at(x, y) = rgb(s.gloss, s.gloss, s.gloss, clamp01((s.exponent - 0.125f) / 128));
        }
}

int write_atlas(DataSet& set, const Atlas& a, const std::string& base) {
    return picture_write_ppm(a.colour, dataset_member(set, base + ".ppm")) &&
           picture_write_png(a.normal, 3, dataset_member(set, base + "_norm.png")) &&
           picture_write_png(a.specular, 4, dataset_member(set, base + "_spec.png"));
}

// ---- straw bale: 4 ft long (x), 1.5 ft high, 2 ft deep, two twines ----
const Region kBaleSide{0, 0, 256, 112}, kBaleTop{0, 112, 256, 224}, kBaleEnd{0, 224, 256, 256};

Surface straw(float x, float y, unsigned seed, float streak_x, float streak_y) {
    float fibres = fbm(x * streak_x, y * streak_y, 4, 0, seed);
    float patches = fbm(x * 1.5f, y * 1.5f, 3, 0, seed + 7);
    Colour c = mix(rgb(0.62f, 0.5f, 0.24f), rgb(0.93f, 0.81f, 0.47f), 0.4f * patches + 0.6f * fibres);
    if (hash01(int(x * 60), int(y * 60), seed) > 0.96f) c = shade(c, 0.7f);
    return {c, 0.012f * fibres, 0.04f, 4};
}

// The twines cut into the straw along x = 1 and x = 3.
Surface twined(Surface s, float x) {
    for (float t : {1.0f, 3.0f}) {
        const float d = std::fabs(x - t);
        if (d < 0.06f)
            return {shade(rgb(0.5f, 0.33f, 0.18f), 0.8f + 0.2f * std::cos((x - t) * 26)),
                    -0.02f + 0.01f * std::cos(d / 0.06f * float(M_PI) / 2), 0.1f, 10};
        if (d < 0.1f) s.height -= 0.02f * (1 - smooth01(0.06f, 0.1f, d));
    }
    return s;
}

int write_haybale(DataSet& set) {
    Atlas a(256);
    paint_region(a, kBaleSide, 4, 1.5f, [](float x, float y) { return twined(straw(x, y, 401, 3, 40), x); });
    paint_region(a, kBaleTop, 4, 2, [](float x, float y) { return twined(straw(x, y, 402, 3, 40), x); });
    // The ends show the cut straw.
    paint_region(a, kBaleEnd, 2, 1.5f, [](float x, float y) {
        Surface s = straw(x, y, 403, 30, 30);
        s.colour = shade(s.colour, 0.9f);
        return s;
    });
    Model m;
    m.atlas = 256;
    m.box({-2, 0, -1}, {2, 1.5f, 1}, kBaleSide, kBaleSide, kBaleTop, nullptr, &kBaleEnd);
    return write_atlas(set, a, "haybale") && dataset_write_bytes(dataset_member(set, "haybale.vk"), vk_text(m, 6, 0.05f));
}

// ---- start gate: a 3 ft wide, 1.5 ft long painted grate on a hinge bar,
// lying on the ground from the hinge toward the riders (+z), as its
// collision shape does. Race control turns the whole statue about the
// hinge: until the drop the grate leans up against the front wheels, its
// painted face toward the riders; after the drop it lies flat again and the
// riders cross it. Nothing of it may stand apart from the grate, since all
// of it tilts. ----
const Region kGateFront{0, 0, 256, 128}, kGateSteel{0, 128, 256, 192}, kGatePlate{0, 192, 256, 256};

int write_startgate(DataSet& set) {
    Typeface* bold = typeface_open("DejaVuSans-Bold.ttf");
    if (!bold) return 0;
    Atlas a(256);
    // The grate as the rider sees it: yellow paint, raised ribs, a dark frame.
    paint_region(a, kGateFront, 3, 1.5f, [](float x, float y) {
        const float edge = std::min(std::min(x, 3 - x), std::min(y, 1.5f - y));
        if (edge < 0.08f) return Surface{rgb(0.12f, 0.12f, 0.12f), 0.012f * smooth01(0, 0.04f, edge), 0.3f, 30};
        Colour c = rgb(0.95f, 0.75f, 0.1f);
        const float rib = std::fmod(y, 0.25f);
        float height = 0.01f * (1 - smooth01(0.03f, 0.06f, rib)) * smooth01(0, 0.01f, rib);
        if (rib < 0.04f) c = shade(c, 0.75f);
        float scuff = fbm(x * 4, y * 4, 4, 0, 411);
        return Surface{shade(c, 0.85f + 0.2f * scuff), height, 0.35f * (0.6f + 0.4f * scuff), 40};
    });
    const float k = (kGateFront.x1 - kGateFront.x0) / 3;  // texels per foot
    fill_rect(a.colour, 40, 40, 216, 88, rgb(0.1f, 0.1f, 0.12f));
    draw_text_centred(a.colour, bold, {0.34f * k, 0.34f * k}, "RUTLINE", 128, 76, rgb(0.95f, 0.75f, 0.1f));
    typeface_close(bold);
    paint_region(a, kGateSteel, 3, 0.75f, [](float x, float y) {
        float brushed = fbm(x * 2, y * 60, 3, 0, 412);
        return Surface{shade(rgb(0.6f, 0.62f, 0.64f), 0.8f + 0.3f * brushed), 0.0005f * brushed, 0.6f, 60};
    });
    // Diamond plate: raised ridges in a diagonal pattern.
    paint_region(a, kGatePlate, 3, 0.75f, [](float x, float y) {
        float u = std::fmod(x * 5 + y * 5, 1.0f), v = std::fmod(x * 5 - y * 5 + 100, 1.0f);
        float ridge = (1 - smooth01(0.06f, 0.12f, std::fabs(u - 0.5f))) * (1 - smooth01(0.24f, 0.32f, std::fabs(v - 0.5f)));
        return Surface{shade(rgb(0.52f, 0.53f, 0.55f), 0.8f + 0.3f * ridge + 0.1f * fbm(x, y, 3, 0, 413)), 0.01f * ridge,
                       0.5f, 50};
    });

    Model m;
    m.atlas = 256;
    // The painted face on top, its lettering upright for a rider at +z; the
    // diamond-plate base on the track side of the hinge dips into the ground
    // while the gate is up and lies flat with it after the drop.
    m.box({-1.5f, 0.04f, 0.1f}, {1.5f, 0.3f, 1.6f}, kGateSteel, kGateSteel, kGateFront);   // the grate
    m.box({-1.65f, 0, -0.15f}, {1.65f, 0.15f, 0.15f}, kGateSteel, kGateSteel, kGateSteel);  // hinge bar
    m.box({-1.6f, 0, -0.9f}, {1.6f, 0.05f, -0.15f}, kGateSteel, kGateSteel, kGatePlate);    // the base plate
    return write_atlas(set, a, "startgate") &&
           dataset_write_bytes(dataset_member(set, "startgate.vk"), vk_text(m, 40, 0.5f));
}

}  // namespace

int datagen_track_models(DataSet& set) { return write_haybale(set) && write_startgate(set); }
