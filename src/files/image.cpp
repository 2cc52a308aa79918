#include "files/image.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/datastream.h"
#include "files/datastream_internal.h"
#include "files/message.h"

namespace {

long g_pixel_limit = IMG_MAX_PIXELS;

void picture_refused(const char* what) { msg_printf("Bad picture: %s\n", what); }

// A header number after any whitespace and "#" comment lines. 1 when read;
// otherwise *value is -1 and the result is 0, or -1 when every further number
// would fail as well (the input has ended, or it stops at a character that no
// number, blank or comment can take, which nothing then consumes).
int read_number(DataStream* s, int* value) {
    char hash[2];
    while (dfile_scanf(s, " %1[#]%*[^\n]", hash) == 1) {
    }
    if (dfile_scanf(s, "%d", value) == 1) return 1;
    *value = -1;
    int c = dfile_peek(s);
    bool stuck = c < 0 || !(isspace(c) || c == '#' || c == '+' || c == '-' || (c >= '0' && c <= '9'));
    return stuck ? -1 : 0;
}

// Samples scaled to 0..255 from 0..largest; values outside the range (a
// missing number reads as -1) are clamped instead of wrapping.
unsigned char scale_sample(int64_t v, int largest) {
    int64_t x = v * 255 / largest;
    return (unsigned char)(x < 0 ? 0 : x > 255 ? 255 : x);
}

// Width, height and (for PPM and PGM) the largest sample value.
bool read_header(DataStream* s, int* width, int* height, int* largest) {
    read_number(s, width);
    read_number(s, height);
    if (largest) read_number(s, largest);
    if (*width < 0 || *height < 0 || (largest && *largest <= 0)) {
        picture_refused("unreadable header");
        return false;
    }
    return img_size_ok(*width, *height) != 0;
}

// width x height x channels samples: binary bytes after one separator byte,
// or text numbers. Missing bytes of a file that ends early read as 0.
void read_samples(DataStream* s, bool binary, unsigned char* out, size_t count, int largest) {
    if (binary) {
        dfile_getc(s);
        size_t got = dfile_read(s, out, count);
        memset(out + got, 0, count - got);
        if (largest != 255)
            for (size_t i = 0; i < count; i++) out[i] = scale_sample(out[i], largest);
        return;
    }
    for (size_t i = 0; i < count; i++) {
        int v;
        if (read_number(s, &v) < 0) {
            memset(out + i, scale_sample(-1, largest), count - i);  // so is every further number
            return;
        }
        out[i] = scale_sample(v, largest);
    }
}

// Decodes one row of deltas: each channel adds its difference to the
// prediction (0 for the first pixel, the left pixel in row 0, the pixel above
// in column 0, else above + left - above-left clamped to 0..255). A "V6" row
// read as RGBA keeps the predicted (zero) alpha; a "V7" row read as RGB drops
// its alpha bytes.
void decode_row(const unsigned char* deltas, int file_channels, unsigned char* out, const unsigned char* above, int w,
                int ch) {
    for (int c = 0; c < w; c++) {
        const unsigned char* d = deltas + size_t(c) * size_t(file_channels);
        unsigned char* p = out + size_t(c) * size_t(ch);
        for (int k = 0; k < ch; k++) {
            int v;
            if (!above)
                v = c > 0 ? p[k - ch] : 0;
            else if (c == 0)
                v = above[k];
            else {
                v = int(above[size_t(c) * size_t(ch) + size_t(k)]) + int(p[k - ch]) -
                    int(above[size_t(c - 1) * size_t(ch) + size_t(k)]);
                v = v < 0 ? 0 : v > 255 ? 255 : v;
            }
            if (k < file_channels) v += d[k];
            p[k] = (unsigned char)v;
        }
    }
}

// One output pixel from fx x fy input pixels (fx, fy in {1, 2}). With four
// RGBA pixels the colour is alpha-weighted, so that transparent pixels add no
// colour to their neighbours; fewer pixels (the tail of a chain whose sides
// differ) use the same rule along the longer side.
void average_pixels(const unsigned char* src[4], int n, int channels, unsigned char* out) {
    if (channels == 3) {
        int shift = n == 4 ? 2 : n == 2 ? 1 : 0;
        for (int k = 0; k < 3; k++) {
            int sum = 0;
            for (int i = 0; i < n; i++) sum += src[i][k];
            out[k] = (unsigned char)(sum >> shift);
        }
        return;
    }
    int m = 0;
    for (int i = 0; i < n; i++) m += src[i][3];
    out[3] = (unsigned char)(m / n);
    for (int k = 0; k < 3; k++) {
        int sum = 0, weighted = 0;
        for (int i = 0; i < n; i++) {
            sum += src[i][k];
            weighted += src[i][k] * src[i][3];
        }
        out[k] = (unsigned char)((m == 0 || m == 255 * n) ? sum * 255 / (255 * n) : weighted / m);
    }
}

// The level after one of sw x sh pixels: (sw/2) x (sh/2), a side of 1 staying
// 1 (the tail of a chain whose sides differ).
void next_level(const unsigned char* src, int sw, int sh, unsigned char* dst, int channels) {
    int dw = sw / 2 > 0 ? sw / 2 : 1, dh = sh / 2 > 0 ? sh / 2 : 1;
    int fx = sw >= 2 ? 2 : 1, fy = sh >= 2 ? 2 : 1;
    for (int y = 0; y < dh; y++)
        for (int x = 0; x < dw; x++) {
            const unsigned char* p[4];
            int n = 0;
            for (int j = 0; j < fy; j++)
                for (int i = 0; i < fx; i++)
                    p[n++] = src + ((size_t(y) * 2 + size_t(j)) * size_t(sw) + size_t(x) * 2 + size_t(i)) *
                                       size_t(channels);
            average_pixels(p, n, channels, dst + (size_t(y) * size_t(dw) + size_t(x)) * size_t(channels));
        }
}

}  // namespace

size_t img_chain_pixels(int width, int height) {
    size_t total = 0;
    for (int w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2)
        total += size_t(w > 0 ? w : 1) * size_t(h > 0 ? h : 1);
    return total;
}

int img_size_ok(int width, int height) {
    if (width < 0 || height < 0 || width > IMG_MAX_SIDE || height > IMG_MAX_SIDE ||
        int64_t(width) * int64_t(height) > g_pixel_limit) {
        msg_printf("Bad picture: size %d x %d refused\n", width, height);
        return 0;
    }
    return 1;
}

void img_set_pixel_limit(long pixels) { g_pixel_limit = pixels < IMG_MAX_PIXELS ? pixels : IMG_MAX_PIXELS; }

unsigned char* img_alloc(size_t bytes) {
    unsigned char* p = static_cast<unsigned char*>(calloc(bytes ? bytes : 1, 1));
    if (!p) picture_refused("not enough memory");
    return p;
}

void img_half_level(unsigned char* data, int width, int height, int channels) {
    if (width / 2 == 0 || height / 2 == 0) return;
    next_level(data, width, height, data + size_t(width) * size_t(height) * size_t(channels), channels);
}

void img_build_mips(unsigned char* data, int width, int height, int channels) {
    for (int w = width, h = height; w / 2 > 0 || h / 2 > 0; w /= 2, h /= 2) {
        int sw = w > 0 ? w : 1, sh = h > 0 ? h : 1;
        unsigned char* next = data + size_t(sw) * size_t(sh) * size_t(channels);
        next_level(data, sw, sh, next, channels);
        data = next;
    }
}

void img_build_mips_rgb(unsigned char* data, int width, int height) { img_build_mips(data, width, height, 3); }

void img_build_mips_rgba(unsigned char* data, int width, int height) { img_build_mips(data, width, height, 4); }

int img_read_ppm(const char* magic, DataStream* s, unsigned char** data, int* width, int* height) {
    bool binary = strcmp(magic, "P6") == 0;
    if (!binary && strcmp(magic, "P3") != 0) return 0;
    int w, h, largest;
    if (!read_header(s, &w, &h, &largest)) return 0;
    unsigned char* buffer = img_alloc(img_chain_pixels(w, h) * 3);
    if (!buffer) return 0;
    read_samples(s, binary, buffer, size_t(w) * size_t(h) * 3, largest);
    img_build_mips(buffer, w, h, 3);
    *data = buffer;
    *width = w;
    *height = h;
    return 1;
}

int img_read_pgm(DataStream* s, unsigned char** data, int* width, int* height) {
    char magic[16];
    if (dfile_scanf(s, "%15s", magic) != 1) return 0;
    bool binary = strcmp(magic, "P5") == 0;
    if (!binary && strcmp(magic, "P2") != 0) return 0;
    int w, h, largest;
    if (!read_header(s, &w, &h, &largest)) return 0;
    unsigned char* buffer = img_alloc(size_t(w) * size_t(h));
    if (!buffer) return 0;
    read_samples(s, binary, buffer, size_t(w) * size_t(h), largest);
    *data = buffer;
    *width = w;
    *height = h;
    return 1;
}

int img_read_delta(const char* magic, DataStream* s, unsigned char** data, int* width, int* height,
                   int channels) {
    if (magic[0] != 'V' || (magic[1] != '6' && magic[1] != '7')) return 0;
    int file_channels = magic[1] == '6' ? 3 : 4;
    int w, h;
    if (!read_header(s, &w, &h, nullptr)) return 0;
    dfile_getc(s);
    unsigned char* buffer = img_alloc(img_chain_pixels(w, h) * size_t(channels));
    if (!buffer) return 0;
    std::vector<unsigned char> row(size_t(w) * size_t(file_channels));
    size_t stride = size_t(w) * size_t(channels);
    for (int r = 0; r < h && w > 0; r++) {
        size_t got = dfile_read(s, row.data(), row.size());
        memset(row.data() + got, 0, row.size() - got);  // deltas missing from a short file are 0
        unsigned char* out = buffer + size_t(r) * stride;
        decode_row(row.data(), file_channels, out, r > 0 ? out - stride : nullptr, w, channels);
    }
    img_build_mips(buffer, w, h, channels);
    *data = buffer;
    *width = w;
    *height = h;
    return 1;
}

int img_read_any_stream(DataStream* s, unsigned char** data, int* width, int* height) {
    char magic[16];
    if (dfile_scanf(s, "%15s", magic) != 1) return 0;
    if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) return img_read_ppm(magic, s, data, width, height);
    if (magic[0] == 'V' && (magic[1] == '6' || magic[1] == '7'))
        return img_read_delta(magic, s, data, width, height, 3);
    return 0;
}
