// The pictures start-up loads: the HUD's tachometer dial "!@tach.png", its
// gear digits "!@shifter.png", the pit board "!@pitboard.png" and the title
// picture "!@title.ppm". The HUD lays them out in units (see each picture),
// so each is drawn in those units.
#include <cmath>
#include <string>
#include <vector>

#include "datagen.h"
#include "lettering.h"
#include "picture.h"

namespace {

const Colour kClear = {1, 1, 1, 0};

// The dial's square of 2 x 2 units round its centre, y up.
struct DialFrame {
    float size;
    float px(float u) const { return (u + 1) / 2 * size; }
    float py(float v) const { return (1 - v) / 2 * size; }
    float scale() const { return size / 2; }
};

// Clockwise from straight up, as the needle turns: -135 degrees at 0 rpm,
// +135 at 16000.
float rpm_angle(float rpm) { return float(M_PI) / 180 * (rpm * 0.016875f - 135); }

std::vector<float> arc_band(const DialFrame& f, float a0, float a1, float r0, float r1) {
    std::vector<float> pts;
    const int n = 48;
    for (int i = 0; i <= n; i++) {
        float a = a0 + (a1 - a0) * i / n;
        pts.push_back(f.px(r1 * std::sin(a)));
        pts.push_back(f.py(r1 * std::cos(a)));
    }
    for (int i = n; i >= 0; i--) {
        float a = a0 + (a1 - a0) * i / n;
        pts.push_back(f.px(r0 * std::sin(a)));
        pts.push_back(f.py(r0 * std::cos(a)));
    }
    return pts;
}

int write_tach(DataSet& set, Typeface* bold) {
    const DialFrame f{256};
    Picture p(256, 256, kClear);
    const float c = f.px(0), k = f.scale();
    fill_disc(p, c, c, 0.99f * k, rgb(0.55f, 0.56f, 0.6f));
    fill_disc(p, c, c, 0.95f * k, rgb(0.2f, 0.2f, 0.22f));
    fill_shaded(p, {c - k, c - k, c + k, c + k}, [&](float x, float y) { return disc_distance(x, y, c, c, 0.92f * k); },
                [&](float x, float y) {
                    float r = std::hypot(x - c, y - c) / k;
                    return mix(rgb(0.13f, 0.13f, 0.15f), rgb(0.03f, 0.03f, 0.04f), r);
                });
    // The red line from 13000 rpm.
    fill_polygon(p, arc_band(f, rpm_angle(13000), rpm_angle(16000), 0.8f, 0.9f), rgb(0.8f, 0.08f, 0.05f));
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        const bool major = rpm % 1000 == 0;
        const float a = rpm_angle(float(rpm)), s = std::sin(a), co = std::cos(a);
        const float r0 = major ? 0.74f : 0.82f, r1 = 0.9f;
        fill_capsule(p, f.px(r0 * s), f.py(r0 * co), f.px(r1 * s), f.py(r1 * co), (major ? 0.022f : 0.011f) * k,
                     rgb(0.95f, 0.95f, 0.92f));
        if (major && rpm % 2000 == 0) {
            const float r = 0.55f;
            std::string label = std::to_string(rpm / 1000);
            draw_text_centred(p, bold, {0.2f * k, 0.2f * k}, label, f.px(r * s), f.py(r * co) + 0.072f * k,
                              rgb(0.95f, 0.95f, 0.92f));
        }
    }
    draw_text_centred(p, bold, {0.12f * k, 0.12f * k}, "RPM x1000", c, f.py(-0.62f), rgb(0.7f, 0.7f, 0.7f));
    // The window the gear digit is shown in.
    fill(p, {f.px(-0.3f), f.py(0.3f), f.px(0.3f), f.py(-0.3f)},
         [&](float x, float y) { return rect_distance(x, y, f.px(-0.24f), f.py(0.24f), f.px(0.24f), f.py(-0.24f)) - 0.06f * k; },
         rgb(0.0f, 0.0f, 0.0f));
    return picture_write_png(p, 4, dataset_member(set, "tach.png"));
}

// Gear index g (0..5) shows g + 1 in cell column g mod 3, row g div 3.
int write_shifter(DataSet& set, Typeface* bold) {
    const int size = 256;
    const float cell = size / 3.0f;
    Picture p(size, size, kClear);
    for (int g = 0; g < 6; g++) {
        const float x0 = (g % 3) * cell, y0 = (g / 3) * cell;
        fill(p, {x0, y0, x0 + cell, y0 + cell},
             [&](float x, float y) { return rect_distance(x, y, x0 + 14, y0 + 14, x0 + cell - 14, y0 + cell - 14) - 8; },
             rgb(0.02f, 0.02f, 0.03f, 0.92f));
        draw_text_centred(p, bold, {62, 62}, std::to_string(g + 1), x0 + cell / 2, y0 + cell / 2 + 23,
                          rgb(1.0f, 0.78f, 0.2f), 2.5f, rgb(0.25f, 0.1f, 0, 1));
    }
    return picture_write_png(p, 4, dataset_member(set, "shifter.png"));
}

// The board fills the unit square of the HUD, y up; the HUD writes its lines
// from (0.37, 0.68) down to about (0.23, 0.3) in black.
int write_pitboard(DataSet& set) {
    const float size = 256;
    auto px = [&](float x) { return x * size; };
    auto py = [&](float y) { return (1 - y) * size; };
    Picture p(256, 256, kClear);
    // The pole the crew holds it out on.
    fill_capsule(p, px(0.02f), py(0.13f), px(0.24f), py(0.36f), 0.022f * size, rgb(0.45f, 0.45f, 0.48f));
    fill(p, {px(0.13f), py(0.82f), px(0.98f), py(0.18f)},
         [&](float x, float y) { return rect_distance(x, y, px(0.15f), py(0.8f), px(0.96f), py(0.2f)) - 4; },
         rgb(0.08f, 0.08f, 0.1f));
    fill_shaded(p, {px(0.16f), py(0.79f), px(0.95f), py(0.21f)},
                [&](float x, float y) { return rect_distance(x, y, px(0.17f), py(0.78f), px(0.94f), py(0.22f)) - 2; },
                [&](float, float y) { return mix(rgb(0.98f, 0.98f, 0.94f), rgb(0.86f, 0.87f, 0.84f), y / size); });
    // Faint ruled lines under the text lines.
    for (float y : {0.66f, 0.52f, 0.43f, 0.35f, 0.28f})
        fill_rect(p, px(0.2f), py(y) - 0.5f, px(0.91f), py(y) + 0.5f, rgb(0.6f, 0.65f, 0.75f, 0.5f));
    return picture_write_png(p, 4, dataset_member(set, "pitboard.png"));
}

// A rider on his bike in the air, as a silhouette: `at` the bike's centre in
// pixels, `k` pixels per foot, `tilt` the nose-up angle in radians.
void rider_silhouette(Picture& p, float ax, float ay, float k, float tilt, const Colour& c) {
    const float cs = std::cos(tilt), sn = std::sin(tilt);
    // Bike coordinates: x forward (to the right), y up, feet.
    auto X = [&](float x, float y) { return ax + k * (x * cs - y * sn); };
    auto Y = [&](float x, float y) { return ay - k * (x * sn + y * cs); };
    auto wheel = [&](float x, float y) {
        fill(p, {X(x, y) - 1.2f * k, Y(x, y) - 1.2f * k, X(x, y) + 1.2f * k, Y(x, y) + 1.2f * k},
             [&](float px, float py) { return std::fabs(disc_distance(px, py, X(x, y), Y(x, y), 0.95f * k)) - 0.22f * k; },
             c);
        fill_disc(p, X(x, y), Y(x, y), 0.18f * k, c);
    };
    wheel(-2.0f, -0.9f);
    wheel(2.2f, -0.9f);
    auto bar = [&](float x0, float y0, float x1, float y1, float r) { fill_capsule(p, X(x0, y0), Y(x0, y0), X(x1, y1), Y(x1, y1), r * k, c); };
    bar(2.2f, -0.9f, 1.4f, 1.1f, 0.13f);   // fork
    bar(-2.0f, -0.9f, -0.4f, -0.3f, 0.14f);  // swingarm
    fill_polygon(p, {X(-0.9f, 0.6f), Y(-0.9f, 0.6f), X(1.5f, 0.9f), Y(1.5f, 0.9f), X(0.9f, -0.4f), Y(0.9f, -0.4f),
                     X(-0.5f, -0.5f), Y(-0.5f, -0.5f)},
                 c);  // tank, engine, seat
    fill_polygon(p, {X(-0.9f, 0.6f), Y(-0.9f, 0.6f), X(-2.8f, 0.9f), Y(-2.8f, 0.9f), X(-2.6f, 0.6f), Y(-2.6f, 0.6f),
                     X(-0.9f, 0.3f), Y(-0.9f, 0.3f)},
                 c);  // rear fender
    bar(1.4f, 1.1f, 1.3f, 1.6f, 0.1f);  // bars
    // The rider standing on the pegs, leaning forward.
    bar(-0.2f, -0.3f, -0.3f, 0.9f, 0.22f);  // leg
    bar(-0.3f, 0.9f, 0.4f, 2.4f, 0.36f);  // torso
    bar(0.4f, 2.2f, 1.3f, 1.6f, 0.15f);  // arm
    fill_disc(p, X(0.75f, 2.9f), Y(0.75f, 2.9f), 0.42f * k, c);  // helmet
    bar(0.8f, 2.75f, 1.35f, 2.7f, 0.14f);  // visor
}

int write_title(DataSet& set, Typeface* bold) {
    const int size = 512;
    Picture p(size, size, rgb(0, 0, 0));
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            float t = y / float(size);
            Colour sky = t < 0.62f ? mix(rgb(0.1f, 0.2f, 0.45f), rgb(0.98f, 0.62f, 0.3f), std::pow(t / 0.62f, 1.6f))
                                   : rgb(0.98f, 0.62f, 0.3f);
            float cloud = smooth01(0.55f, 0.8f, fbm(x / 90.0f, y / 30.0f, 5, 0, 71));
            p.at(x, y) = mix(sky, rgb(1.0f, 0.8f, 0.65f), cloud * 0.35f * (1 - t));
        }
    fill_disc(p, 380, 300, 34, rgb(1.0f, 0.9f, 0.6f));
    // Far hills, the near hill with the jump, the track's dirt.
    std::vector<float> far{0, float(size)}, near{0, float(size)};
    for (int x = 0; x <= size; x += 4) {
        far.insert(far.end(), {float(x), 330 - 30 * fbm(x / 120.0f, 0.5f, 4, 0, 9)});
        near.insert(near.end(), {float(x), 400 - 25 * std::sin(x / 140.0f) - 12 * fbm(x / 60.0f, 3.5f, 3, 0, 13)});
    }
    far.insert(far.end(), {float(size), float(size)});
    near.insert(near.end(), {float(size), float(size)});
    fill_polygon(p, far, rgb(0.35f, 0.3f, 0.38f));
    fill_polygon(p, near, rgb(0.12f, 0.16f, 0.1f));
    fill_polygon(p, {60, 512, 150, 410, 215, 432, 330, 512}, rgb(0.32f, 0.2f, 0.11f));
    rider_silhouette(p, 300, 330, 17, 0.25f, rgb(0.03f, 0.03f, 0.04f));
    TextSize name{100, 110};
    const float fit = 440 / text_advance(bold, name, "RUTLINE");
    name = {name.em_x * fit, name.em_y * fit};
    draw_text_centred(p, bold, name, "RUTLINE", size / 2.0f, 150, rgb(1.0f, 0.84f, 0.2f), 6, rgb(0.12f, 0.05f, 0.02f));
    draw_text_centred(p, bold, {34, 34}, "MOTOCROSS", size / 2.0f, 205, rgb(1, 1, 1), 3, rgb(0.1f, 0.05f, 0.05f));
    return picture_write_ppm(p, dataset_member(set, "title.ppm"));
}

}  // namespace

int datagen_hud_pictures(DataSet& set) {
    Typeface* bold = typeface_open("DejaVuSans-Bold.ttf");
    if (!bold) return 0;
    int ok = write_tach(set, bold) && write_shifter(set, bold) && write_pitboard(set) && write_title(set, bold);
    typeface_close(bold);
    return ok;
}
