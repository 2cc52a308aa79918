/*
 * Paints shapes and noise into a float RGBA picture and turns the result into file bytes. The
 * shape helpers hand a bounding box and a distance function to fill_shaded, which turns distance
 * into coverage and passes it to Picture::blend, so later shapes lie over earlier ones. The noise
 * functions depend on their arguments alone, so a seed repeats its pattern. Colour channels may
 * leave 0..1 while painting, as picture_bytes clamps them at the end.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>

#include "datagen.h"
#include "files/png_io.h"

Colour mix(const Colour& x, const Colour& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Colour shade(const Colour& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

Picture::Picture(int w, int h, Colour fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

// Source-over for colours not multiplied by their alpha. Dividing by the resulting alpha keeps a
// clear background's colour out of soft edges: half coverage of opaque red over clear white gives
// pure red at alpha 0.5. Pixels outside the picture are ignored, so shapes and text may overhang
// it.
void Picture::blend(int x, int y, const Colour& c, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float a = clamp01(c.a * coverage);
    if (a <= 0) return;
    Colour& d = at(x, y);
    float out = a + d.a * (1 - a);
    if (out <= 0) return;
    auto channel = [&](float src, float dst) { return (src * a + dst * d.a * (1 - a)) / out; };
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), out};
}

void fill_shaded(Picture& p, const Box& b, const Distance& d, const std::function<Colour(float, float)>& c) {
    // One pixel of margin leaves room for the soft edge. A box wholly outside the picture gives an
    // empty range.
    int x0 = std::max(0, int(std::floor(b.x0)) - 1), x1 = std::min(p.width - 1, int(std::ceil(b.x1)) + 1);
    int y0 = std::max(0, int(std::floor(b.y0)) - 1), y1 = std::min(p.height - 1, int(std::ceil(b.y1)) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // A pixel centre on the edge gets 0.5; half a pixel or more inside gets 1, and as far
            // outside gets 0.
            float coverage = clamp01(0.5f - d(px, py));
            if (coverage > 0) p.blend(x, y, c(px, py), coverage);
        }
}

void fill(Picture& p, const Box& b, const Distance& d, const Colour& c) {
    fill_shaded(p, b, d, [&](float, float) { return c; });
}

float disc_distance(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float capsule_distance(float x, float y, float ax, float ay, float bx, float by, float r) {
    float ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
    // Position of the nearest point along the segment, held to its ends, which rounds the caps. A
    // segment of no length becomes a disc.
    float t = len2 > 0 ? clamp01(((x - ax) * ex + (y - ay) * ey) / len2) : 0;
    return std::hypot(x - (ax + ex * t), y - (ay + ey * t)) - r;
}

float rect_distance(float x, float y, float x0, float y0, float x1, float y1) {
    float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
    // Inside, both values are negative and the larger is the nearest side: 2 from the left and 5
    // from the top gives -2. Outside, hypot measures to the side or corner.
    if (dx <= 0 && dy <= 0) return std::max(dx, dy);
    return std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
}

float polygon_distance(float x, float y, const std::vector<float>& pts) {
    const size_t n = pts.size() / 2;
    float best = 1e30f;
    bool inside = false;
    // j trails i by one point and starts at the last, so the outline closes without repeating its
    // first point.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = pts[2 * i], yi = pts[2 * i + 1], xj = pts[2 * j], yj = pts[2 * j + 1];
        best = std::min(best, capsule_distance(x, y, xj, yj, xi, yi, 0));
        // Even-odd count of the edges crossed to the right of the point. The uneven comparison
        // counts a vertex lying on the row consistently and skips level edges, so the division
        // never meets zero.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? -best : best;
}

void fill_disc(Picture& p, float cx, float cy, float r, const Colour& c) {
    fill(p, {cx - r, cy - r, cx + r, cy + r}, [=](float x, float y) { return disc_distance(x, y, cx, cy, r); }, c);
}

void fill_capsule(Picture& p, float ax, float ay, float bx, float by, float r, const Colour& c) {
    Box b{std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r};
    fill(p, b, [=](float x, float y) { return capsule_distance(x, y, ax, ay, bx, by, r); }, c);
}

void fill_rect(Picture& p, float x0, float y0, float x1, float y1, const Colour& c) {
    fill(p, {x0, y0, x1, y1}, [=](float x, float y) { return rect_distance(x, y, x0, y0, x1, y1); }, c);
}

void fill_polygon(Picture& p, const std::vector<float>& pts, const Colour& c) {
    // Starts inside out, so the first point sets all four sides.
    Box b{1e30f, 1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        b.x0 = std::min(b.x0, pts[i]);
        b.x1 = std::max(b.x1, pts[i]);
        b.y0 = std::min(b.y0, pts[i + 1]);
        b.y1 = std::max(b.y1, pts[i + 1]);
    }
    fill(p, b, [&](float x, float y) { return polygon_distance(x, y, pts); }, c);
}

float hash01(int x, int y, unsigned seed) {
    // Unsigned arithmetic wraps, so negative coordinates and overflow are well defined.
    unsigned h = unsigned(x) * 0x8da6b343u ^ unsigned(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, which keeps the result below 1.
    return float(h & 0xffffff) / 16777216.0f;
}

float value_noise(float x, float y, int period, unsigned seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    // The second remainder handles negatives: with a period of 4, -1 becomes 3.
    auto wrap = [period](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    auto corner = [&](int dx, int dy) { return hash01(wrap(ix + dx), wrap(iy + dy), seed); };
    // These weights have no slope at either end, so neighbouring cells join without a crease.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

float fbm(float x, float y, int octaves, int period, unsigned seed) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int i = 0; i < octaves; i++) {
        sum += amplitude * value_noise(x, y, period, seed + unsigned(i) * 101u);
        total += amplitude;
        x *= 2;
        y *= 2;
        // The period doubles with the coordinates, so every octave repeats over the same stretch
        // of the original plane; 0 stays 0, meaning no repeat.
        period *= 2;
        amplitude *= 0.5f;
    }
    // Dividing by the amplitudes' sum, 0.875 for three octaves, keeps the result in 0..1. At least
    // one octave is needed, or this is 0 / 0.
    return sum / total;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float smooth01(float e0, float e1, float v) {
    // The two edges must differ. With 0.55 and 0.8, a v of 0.675 gives t = 0.5 and a result of
    // 0.5.
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

std::vector<unsigned char> picture_bytes(const Picture& p, int channels) {
    std::vector<unsigned char> out;
    out.reserve(p.pixels.size() * channels);
    auto byte = [](float v) { return (unsigned char)std::lround(clamp01(v) * 255); };
    for (const Colour& c : p.pixels) {
        out.push_back(byte(c.r));
        out.push_back(byte(c.g));
        out.push_back(byte(c.b));
        // Any count but 4 yields three bytes a pixel, so callers pass 3 or 4 to match what they
        // tell the writer.
        if (channels == 4) out.push_back(byte(c.a));
    }
    return out;
}

int picture_write_png(const Picture& p, int channels, const std::string& path) {
    std::vector<unsigned char> bytes = picture_bytes(p, channels);
    if (!img_write_png(path.c_str(), bytes.data(), p.width, p.height, channels)) {
        fprintf(stderr, "datagen: can't write '%s'\n", path.c_str());
        return 0;
    }
    return 1;
}

int picture_write_ppm(const Picture& p, const std::string& path) {
    std::vector<unsigned char> bytes = picture_bytes(p, 3);
    // The header gives width, height and the highest channel value; the raw RGB bytes follow its
    // last newline directly. Alpha is dropped, not blended in.
    std::string out = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    out.append(bytes.begin(), bytes.end());
    return dataset_write_bytes(path, out);
}
