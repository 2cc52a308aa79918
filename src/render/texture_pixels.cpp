// The arithmetic of texture uploads: chain sizes, level dropping, the
// power-of-two resampling and the border colour.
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
