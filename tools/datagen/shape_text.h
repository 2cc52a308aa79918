// The ".shp" text the data set's collision shapes are written in: the sphere
// count, then per sphere its centre, its radius and the surface all spheres
// of the shape share (contact friction, spring, damper).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct ShapeSphere {
    float x, y, z, radius;
};

struct ShapeSurface {
    float friction, spring, damper;
};

inline std::string datagen_shape_text(const std::vector<ShapeSphere>& spheres, const ShapeSurface& surface) {
    std::string out = std::to_string(spheres.size()) + "\n";
    char line[160];
    for (const ShapeSphere& s : spheres) {
        snprintf(line, sizeof line, "%g %g %g %g %g %g %g\n", s.x, s.y, s.z, s.radius, surface.friction,
                 surface.spring, surface.damper);
        out += line;
    }
    return out;
}
