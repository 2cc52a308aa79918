// ".vk" texts for the model tests.
#pragma once
#include <string>

// A cube of side 2 around the origin, one block, the file's v flipped back
// so the drawn texture is upright; specular (s, s, s) with the shininess.
inline std::string cube_vk(float shininess = 16.0f, float specular = 0.0f) {
    struct Face {
        float n[3], u[3], v[3];
    } faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    std::string out = "VK1\n" + std::to_string(shininess) + " 0 " + std::to_string(specular) + " " +
                      std::to_string(specular) + " " + std::to_string(specular) + " 24 12\n";
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Face& f : faces)
        for (const auto& c : corners) {
            for (int k = 0; k < 3; k++) out += std::to_string(f.n[k] + c[0] * f.u[k] + c[1] * f.v[k]) + " ";
            for (int k = 0; k < 3; k++) out += std::to_string(f.n[k]) + " ";
            out += std::to_string((c[0] + 1) / 2) + " " + std::to_string((c[1] + 1) / 2) + "\n";
        }
    for (int f = 0; f < 6; f++) {
        const int b = 4 * f;
        out += std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + "\n";
        out += std::to_string(b) + " " + std::to_string(b + 2) + " " + std::to_string(b + 3) + "\n";
    }
    return out;
}
