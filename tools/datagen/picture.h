// The generator's drawing surface: a picture of float RGBA pixels, rows top
// to bottom, painted with anti-aliased shapes (each a distance function in
// pixels) and noise, and written as PNG or PPM through the game's writers.
// Everything is plain arithmetic over pixel centres, so the same program
// gives the same bytes on every build.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct Colour {
    float r, g, b, a;
};

inline Colour rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
Colour mix(const Colour& x, const Colour& y, float t);
Colour shade(const Colour& c, float k);  // RGB times k, alpha kept

struct Picture {
    int width = 0, height = 0;
    std::vector<Colour> pixels;

    Picture() = default;
    Picture(int w, int h, Colour fill);
    Colour& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Colour& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // Paints c over the pixel with the given coverage (0..1).
    void blend(int x, int y, const Colour& c, float coverage);
};

// Signed distance in pixels from a pixel centre to a shape's edge (negative
// inside); the shape's bounding box limits the pixels visited.
using Distance = std::function<float(float x, float y)>;
struct Box {
    float x0, y0, x1, y1;
};
// Fills the shape with c, its edge anti-aliased over one pixel.
void fill(Picture& p, const Box& bounds, const Distance& d, const Colour& c);
// Fills with a colour chosen per pixel (the shading of a shape).
void fill_shaded(Picture& p, const Box& bounds, const Distance& d, const std::function<Colour(float, float)>& c);

float disc_distance(float x, float y, float cx, float cy, float r);
float capsule_distance(float x, float y, float ax, float ay, float bx, float by, float r);
float rect_distance(float x, float y, float x0, float y0, float x1, float y1);
// A simple polygon (points x0 y0 x1 y1 ...), any winding.
float polygon_distance(float x, float y, const std::vector<float>& points);

void fill_disc(Picture& p, float cx, float cy, float r, const Colour& c);
void fill_capsule(Picture& p, float ax, float ay, float bx, float by, float r, const Colour& c);
void fill_rect(Picture& p, float x0, float y0, float x1, float y1, const Colour& c);
void fill_polygon(Picture& p, const std::vector<float>& points, const Colour& c);

// Smooth value noise in 0..1 over the plane, repeating every `period` units
// on both axes when period > 0; fbm sums octaves at double frequency and
// half amplitude.
float value_noise(float x, float y, int period, unsigned seed);
float fbm(float x, float y, int octaves, int period, unsigned seed);
// A pseudo-random number in 0..1 from integers.
float hash01(int x, int y, unsigned seed);
float smooth01(float e0, float e1, float v);
float clamp01(float v);

// Bytes of the picture, each channel rounded to 0..255: RGBA or RGB.
std::vector<unsigned char> picture_bytes(const Picture& p, int channels);
// Writes through the game's PNG writer (RGBA or RGB) or as a binary "P6" PPM.
int picture_write_png(const Picture& p, int channels, const std::string& path);
int picture_write_ppm(const Picture& p, const std::string& path);
