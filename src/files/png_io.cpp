#include "files/png_io.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "files/datastream.h"
#include "files/image.h"
#include "files/message.h"
#include "files/util.h"

// libpng reports errors by a long jump back into the function that set it up,
// so the functions holding a setjmp keep their state in a plain record and
// own nothing with a destructor.

namespace {

struct PngRead {
    DataStream* stream;
    png_structp png;
    png_infop info;
    png_infop end_info;
    png_uint_32 width, height;
    int bit_depth, color_type, interlace;
    unsigned char* data;
    png_bytep* rows;
    bool quiet;  // not a PNG at all (the caller may try another format), or already said why
};

struct PngWrite {
    DataStream* stream;
    png_structp png;
    png_infop info;
    png_bytep* rows;
};

// A short read is an error here: libpng would otherwise go on with bytes that
// were never read.
void read_callback(png_structp png, png_bytep data, png_size_t length) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    if (dfile_read(s, data, length) != length) png_error(png, "file ends early");
}

void write_callback(png_structp png, png_bytep data, png_size_t length) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    if (dfile_write(s, data, length) != length) png_error(png, "write failed");
}

void flush_callback(png_structp png) {
    DataStream* s = static_cast<DataStream*>(png_get_io_ptr(png));
    if (dfile_flush(s) != 0) png_error(png, "write failed");
}

bool open_read(PngRead* r, const char* name) {
    memset(r, 0, sizeof *r);
    r->stream = dfile_open_new(name, "rb");
    if (!r->stream) return false;
    r->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (r->png) r->info = png_create_info_struct(r->png);
    if (r->info) r->end_info = png_create_info_struct(r->png);
    return r->end_info != nullptr;
}

// Ends a read, whatever came of it: says why a damaged PNG was refused,
// releases libpng's structures, the row pointers and the stream, and on
// failure the picture too. Returns ok.
bool finish_read(PngRead* r, const char* name, bool ok) {
    if (r->stream && !ok && !r->quiet) msg_printf("Can't read picture '%.900s': damaged PNG\n", name);
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, r->end_info ? &r->end_info : nullptr);
    if (r->stream) dfile_close(r->stream);
    free(r->rows);
    r->rows = nullptr;
    if (!ok) {
        free(r->data);
        r->data = nullptr;
    }
    return ok;
}

// Reads the header; sizes past the picture limits are refused before
// anything is allocated.
bool read_header(PngRead* r) {
    unsigned char signature[8];
    if (dfile_read(r->stream, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        r->quiet = true;
        return false;
    }
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_set_sig_bytes(r->png, 8);
    png_set_user_limits(r->png, IMG_MAX_SIDE, IMG_MAX_SIDE);
    png_set_read_fn(r->png, r->stream, read_callback);
    png_read_info(r->png, r->info);
    png_get_IHDR(r->png, r->info, &r->width, &r->height, &r->bit_depth, &r->color_type, &r->interlace, nullptr,
                 nullptr);
    if (!img_size_ok(int(r->width), int(r->height))) {
        r->quiet = true;
        return false;
    }
    return true;
}

// Applies the transformations and checks that a row comes out as the buffer
// expects it. The transformations are asked for here, under this function's
// jump: libpng may report an error from any of its calls.
bool update_and_check(PngRead* r, void (*transforms)(PngRead*), size_t row_bytes) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    transforms(r);
    png_set_interlace_handling(r->png);
    png_read_update_info(r->png, r->info);
    return png_get_rowbytes(r->png, r->info) == row_bytes;
}

bool read_rows(PngRead* r) {
    if (setjmp(png_jmpbuf(r->png))) return false;
    png_read_image(r->png, r->rows);
    png_read_end(r->png, r->end_info);
    return true;
}

// The row pointers into r->data, row_bytes apart.
void point_rows(PngRead* r, size_t row_bytes) {
    r->rows = static_cast<png_bytep*>(util_xmalloc(sizeof(png_bytep) * r->height));
    for (png_uint_32 i = 0; i < r->height; i++) r->rows[i] = r->data + size_t(i) * row_bytes;
}

bool write_picture(PngWrite* w, int width, int height, int bit_depth, int color_type, int transforms) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, w->stream, write_callback, flush_callback);
    png_set_IHDR(w->png, w->info, png_uint_32(width), png_uint_32(height), bit_depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(w->png, w->info, w->rows);
    png_write_png(w->png, w->info, transforms, nullptr);
    return true;
}

// Writes through a temporary file: the old picture is replaced only when the
// new one was written whole.
int write_png(const char* name, const unsigned char* first_row, long row_step, int width, int height, int bit_depth,
              int color_type, int transforms) {
    if (width <= 0 || height <= 0) return 0;
    PngWrite w;
    memset(&w, 0, sizeof w);
    w.stream = dfile_open_new(name, "wb");
    if (!w.stream) return 0;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png) w.info = png_create_info_struct(w.png);
    bool ok = w.info != nullptr;
    if (ok) {
        w.rows = static_cast<png_bytep*>(util_xmalloc(sizeof(png_bytep) * size_t(height)));
        for (int i = 0; i < height; i++) w.rows[i] = const_cast<png_bytep>(first_row + long(i) * row_step);
        ok = write_picture(&w, width, height, bit_depth, color_type, transforms);
    }
    if (w.png) png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr);
    free(w.rows);
    if (!ok) {
        dfile_discard(w.stream);
        return 0;
    }
    return dfile_close(w.stream);
}

// Any picture to 8-bit RGB, with alpha when it has alpha or a transparent
// colour.
void texture_transforms(PngRead* r) {
    if (png_get_valid(r->png, r->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r->png);
    if (r->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
    if (r->color_type == PNG_COLOR_TYPE_GRAY && r->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
    if (r->bit_depth == 16) png_set_strip_16(r->png);
    if (r->color_type == PNG_COLOR_TYPE_GRAY || r->color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r->png);
}

// Any picture to one grey sample of 8 or 16 bits, in host order.
void height_transforms(PngRead* r) {
    if (r->color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r->png);
    if (r->color_type == PNG_COLOR_TYPE_GRAY && r->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r->png);
    if (r->bit_depth == 16) png_set_swap(r->png);
    if (r->color_type & PNG_COLOR_MASK_ALPHA || png_get_valid(r->png, r->info, PNG_INFO_tRNS))
        png_set_strip_alpha(r->png);
    if (r->color_type & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(r->png, 1, -1, -1);
}

// The texture reader up to level 0: RGB or RGBA with room for the chain.
int read_texture_level0(const char* name, unsigned char** data, int* width, int* height, int* channels) {
    PngRead r;
    bool ok = open_read(&r, name) && read_header(&r);
    int ch = 3;
    if (ok) {
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS) || (r.color_type & PNG_COLOR_MASK_ALPHA)) ch = 4;
        size_t row_bytes = size_t(r.width) * size_t(ch);
        ok = update_and_check(&r, texture_transforms, row_bytes);
        if (ok) {
            r.data = img_alloc(img_chain_pixels(int(r.width), int(r.height)) * size_t(ch));
            ok = r.data != nullptr;
        }
        if (ok) {
            point_rows(&r, row_bytes);
            ok = read_rows(&r);
        }
    }
    if (!finish_read(&r, name, ok)) return 0;
    *data = r.data;
    *width = int(r.width);
    *height = int(r.height);
    *channels = ch;
    return 1;
}

}  // namespace

int img_read_png(const char* name, unsigned char** data, int* width, int* height, int* channels) {
    if (!read_texture_level0(name, data, width, height, channels)) return 0;
    img_build_mips(*data, *width, *height, *channels);
    return 1;
}

int img_read_png16(const char* name, unsigned short** data, int* width, int* height) {
    PngRead r;
    bool ok = open_read(&r, name) && read_header(&r);
    if (ok) {
        size_t sample_bytes = r.bit_depth == 16 ? 2 : 1;
        ok = update_and_check(&r, height_transforms, size_t(r.width) * sample_bytes);
        if (ok) {
            r.data = img_alloc(size_t(r.width) * size_t(r.height) * 2);
            ok = r.data != nullptr;
        }
        if (ok) {
            point_rows(&r, size_t(r.width) * 2);
            ok = read_rows(&r);
        }
        if (ok && sample_bytes == 1) {
            // Widen each row in place from its end: v becomes the 16-bit v x 257.
            for (png_uint_32 y = 0; y < r.height; y++)
                for (png_uint_32 x = r.width; x-- > 0;) r.rows[y][2 * x] = r.rows[y][2 * x + 1] = r.rows[y][x];
        }
    }
    if (!finish_read(&r, name, ok)) return 0;
    *data = reinterpret_cast<unsigned short*>(r.data);
    *width = int(r.width);
    *height = int(r.height);
    return 1;
}

int img_read_rgba_file(const char* name, unsigned char** data, int* width, int* height) {
    unsigned char* picture;
    int w, h, ch;
    // Level 0 only: the callers fill the chain themselves.
    if (read_texture_level0(name, &picture, &w, &h, &ch)) {
        if (ch == 3) {
            unsigned char* rgba = img_alloc(img_chain_pixels(w, h) * 4);
            if (!rgba) {
                free(picture);
                return 0;
            }
            for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++) {
                memcpy(rgba + 4 * i, picture + 3 * i, 3);
                rgba[4 * i + 3] = 255;
            }
            free(picture);
            picture = rgba;
        }
        *data = picture;
        *width = w;
        *height = h;
        return 1;
    }
    DataStream* s = dfile_open_new(name, "rb");
    if (!s) return 0;
    char magic[16];
    int ok = 0;
    if (dfile_scanf(s, "%15s", magic) == 1 && (strcmp(magic, "V6") == 0 || strcmp(magic, "V7") == 0))
        ok = img_read_delta(magic, s, data, width, height, 4);
    dfile_close(s);
    return ok;
}

int img_write_png16_grey(const char* name, const unsigned short* samples, int width, int height) {
    return write_png(name, reinterpret_cast<const unsigned char*>(samples), long(width) * 2, width, height, 16,
                     PNG_COLOR_TYPE_GRAY, PNG_TRANSFORM_SWAP_ENDIAN);
}

int img_write_png_rgb(const char* name, const unsigned char* rows, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    long row = long(width) * 3;
    return write_png(name, rows + (height - 1) * row, -row, width, height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_TRANSFORM_IDENTITY);
}

int img_write_png(const char* name, const unsigned char* pixels, int width, int height, int channels) {
    if (channels != 3 && channels != 4) return 0;
    return write_png(name, pixels, long(width) * channels, width, height, 8,
                     channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_TRANSFORM_IDENTITY);
}
