// The arithmetic of texture uploads: chain sizes, level dropping, the
// power-of-two resampling, the border colour and the alpha coverage kept
// on the levels of alpha-tested pictures.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/image.h"
#include "render/texture.h"

namespace {
constexpr int SMALLEST_DROPPED_SIDE = 128;  // level dropping stops at this side
constexpr int BORDER_BINS = 8;              // per channel
}  // namespace

size_t tex_chain_bytes(int width, int height, int bytes_per_pixel) {
    return img_chain_pixels(width, height) * size_t(bytes_per_pixel);
}

int tex_levels_dropped(int width, int height, int skip) {
    int dropped = 0;
    while (skip > 0 && width > SMALLEST_DROPPED_SIDE && height > SMALLEST_DROPPED_SIDE) {
        width /= 2, height /= 2, skip--, dropped++;
    }
    return dropped;
}

int tex_is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

int tex_next_power_of_two(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p *= 2;
    return p;
}

unsigned char* tex_resample_pow2(const unsigned char* pixels, int width, int height, int bytes_per_pixel,
                                 int* new_width, int* new_height) {
    const int W = tex_next_power_of_two(width), H = tex_next_power_of_two(height);
    if (!img_size_ok(W, H)) return nullptr;
    unsigned char* chain = img_alloc(tex_chain_bytes(W, H, bytes_per_pixel));
    if (!chain) return nullptr;
    const size_t bpp = size_t(bytes_per_pixel);
    for (int y = 0; y < H; y++) {
        const size_t sy = size_t(int64_t(y) * height / H);
        for (int x = 0; x < W; x++) {
            const size_t sx = size_t(int64_t(x) * width / W);
            memcpy(chain + (size_t(y) * size_t(W) + size_t(x)) * bpp, pixels + (sy * size_t(width) + sx) * bpp, bpp);
        }
    }
    img_build_mips(chain, W, H, bytes_per_pixel);
    *new_width = W;
    *new_height = H;
    return chain;
}

namespace {

constexpr int COVERAGE_SAMPLES = 4;  // per texel and axis
constexpr float LARGEST_ALPHA_SCALE = 16.0f;
constexpr int ALPHA_SCALE_STEPS = 10;  // halvings of the searched range

// The alpha of texel (x, y), the level's edges clamped as a clamped texture's
// are, times the scale and at most 255.
float scaled_alpha(const unsigned char* rgba, int width, int height, int x, int y, float scale) {
    x = std::clamp(x, 0, width - 1), y = std::clamp(y, 0, height - 1);
    return std::min(255.0f, float(rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3]) * scale);
}

// The sample points of the cell between texel centres c and c + 1 along an
// axis of n texels: COVERAGE_SAMPLES per texel, half of them on each side of
// its centre, so the cells outside the first and last centres hold half.
void cell_samples(int c, int n, int* first, int* end) {
    *first = c < 0 ? COVERAGE_SAMPLES / 2 : 0;
    *end = c >= n - 1 ? COVERAGE_SAMPLES / 2 : COVERAGE_SAMPLES;
}

// The samples passing the reference in one cell, from its corner alphas
// (left-top, right-top, left-bottom, right-bottom) and its sample ranges.
size_t cell_passing(const float a[4], const int range[4], float ref) {
    const float low = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
    const float high = std::max(std::max(a[0], a[1]), std::max(a[2], a[3]));
    if (high < ref) return 0;
    if (low >= ref) return size_t(range[1] - range[0]) * size_t(range[3] - range[2]);
    size_t passing = 0;
    for (int j = range[2]; j < range[3]; j++) {
        const float fy = (float(j) + 0.5f) / COVERAGE_SAMPLES;
        for (int i = range[0]; i < range[1]; i++) {
            const float fx = (float(i) + 0.5f) / COVERAGE_SAMPLES;
            const float top = a[0] + (a[1] - a[0]) * fx, bottom = a[2] + (a[3] - a[2]) * fx;
            passing += top + (bottom - top) * fy >= ref;
        }
    }
    return passing;
}

// The share of a level that passes the alpha test with its alphas scaled,
// as a bilinear filter samples it: COVERAGE_SAMPLES^2 points per texel. Only
// cells whose corners straddle the reference are sampled one by one.
float alpha_coverage(const unsigned char* rgba, int width, int height, float alpha_ref, float scale) {
    size_t passing = 0;
    for (int y = -1; y < height; y++)
        for (int x = -1; x < width; x++) {
            int range[4];
            cell_samples(x, width, &range[0], &range[1]);
            cell_samples(y, height, &range[2], &range[3]);
            const float a[4] = {scaled_alpha(rgba, width, height, x, y, scale),
                                scaled_alpha(rgba, width, height, x + 1, y, scale),
                                scaled_alpha(rgba, width, height, x, y + 1, scale),
                                scaled_alpha(rgba, width, height, x + 1, y + 1, scale)};
            passing += cell_passing(a, range, alpha_ref * 255.0f);
        }
    return float(passing) / float(size_t(width) * size_t(height) * COVERAGE_SAMPLES * COVERAGE_SAMPLES);
}

// The least scale (within the searched range) that gives the level the
// coverage wanted.
float scale_for_coverage(const unsigned char* rgba, int width, int height, float alpha_ref, float wanted) {
    float low = 1.0f, high = LARGEST_ALPHA_SCALE;
    for (int step = 0; step < ALPHA_SCALE_STEPS; step++) {
        const float middle = (low + high) / 2;
        if (alpha_coverage(rgba, width, height, alpha_ref, middle) >= wanted)
            high = middle;
        else
            low = middle;
    }
    return high;
}

}  // namespace

void tex_keep_alpha_coverage(unsigned char* chain, int width, int height, float alpha_ref) {
    const float wanted = alpha_coverage(chain, width, height, alpha_ref, 1.0f);
    if (!(wanted > 0.0f)) return;
    unsigned char* level = chain + size_t(width) * size_t(height) * 4;
    for (int i = 1; (width >> (i - 1)) > 1 || (height >> (i - 1)) > 1; i++) {
        const int lw = std::max(width >> i, 1), lh = std::max(height >> i, 1);
        const size_t texels = size_t(lw) * size_t(lh);
        if (alpha_coverage(level, lw, lh, alpha_ref, 1.0f) < wanted) {
            const float scale = scale_for_coverage(level, lw, lh, alpha_ref, wanted);
            for (size_t t = 0; t < texels; t++) {
                unsigned char& alpha = level[t * 4 + 3];
                alpha = (unsigned char)std::min(255.0f, std::floor(float(alpha) * scale + 0.5f));
            }
        }
        level += texels * 4;
    }
}

void tex_border_colour(const unsigned char* rgb, int width, int height, float out[4]) {
    int bins[BORDER_BINS * BORDER_BINS * BORDER_BINS] = {};
    auto count = [&](int x, int y) {
        const unsigned char* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
        bins[((p[0] * 7 / 255) * BORDER_BINS + p[1] * 7 / 255) * BORDER_BINS + p[2] * 7 / 255]++;
    };
    // Top and bottom rows, left and right columns: corners count twice.
    for (int x = 0; x < width; x++) count(x, 0), count(x, height - 1);
    for (int y = 0; y < height; y++) count(0, y), count(width - 1, y);
    int best = 0;  // ties: the first fullest bin in red, green, blue order
    for (int i = 1; i < BORDER_BINS * BORDER_BINS * BORDER_BINS; i++)
        if (bins[i] > bins[best]) best = i;
    out[0] = float(best / (BORDER_BINS * BORDER_BINS)) / 7.0f;
    out[1] = float(best / BORDER_BINS % BORDER_BINS) / 7.0f;
    out[2] = float(best % BORDER_BINS) / 7.0f;
    out[3] = 0.0f;
}

void tex_name_wraps(const char* name, int* repeat_h, int* repeat_v) {
    const bool both = strstr(name, "-repeat.") != nullptr;
    *repeat_h = both || strstr(name, "-hrepeat.");
    *repeat_v = both || strstr(name, "-vrepeat.");
}
