// Pictures and ".seq" files for the texture tests, written as bytes.
#pragma once
#include <string>
#include <vector>

// A "V7" picture of one colour (the delta coder predicts every later pixel
// exactly, so only the first carries bytes).
inline std::string solid_v7(int w, int h, const unsigned char rgba[4]) {
    std::string out = "V7\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    out.append(reinterpret_cast<const char*>(rgba), 4);
    out.append(size_t(w) * size_t(h) * 4 - 4, '\0');
    return out;
}

// An "ANIM1" file over the given sequence and frame texts.
inline std::string anim_file(int steps, int images, int ticks, int loop, const std::vector<int>& sequence,
                             const std::vector<std::string>& frames) {
    std::string out = "ANIM1\n" + std::to_string(steps) + " " + std::to_string(images) + " " + std::to_string(ticks) +
                      " " + std::to_string(loop) + "\n";
    for (int s : sequence) out += std::to_string(s) + " ";
    out += "\n";
    for (const std::string& f : frames) out += f;
    return out;
}

// A binary PPM whose pixel (x, y) is (x, y, x + y) modulo 256.
inline std::string gradient_ppm(int w, int h) {
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out += {char(x & 255), char(y & 255), char((x + y) & 255)};
    return out;
}
