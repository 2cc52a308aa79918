// Image readers: PPM ("P3", "P6"), PGM ("P2", "P5") and the program's own
// delta-coded "V6"/"V7" pictures, read from a DataStream. Texture readers
// return one buffer holding level 0 and every smaller mip level down to 1 x 1,
// back to back (8-bit channels, top row first, RGB or RGBA interleaved), so
// the upload needs no further allocation. Buffers belong to the caller (free).
#pragma once
#include <cstddef>

struct DataStream;

// Sizes from files are checked before anything is allocated: a side of at most
// IMG_MAX_SIDE and at most IMG_MAX_PIXELS pixels in level 0.
enum { IMG_MAX_SIDE = 16384 };
constexpr long IMG_MAX_PIXELS = 1L << 26;

// "P3"/"P6" to the PPM reader, "V6"/"V7" to the delta reader (3 channels).
int img_read_any_stream(DataStream* stream, unsigned char** data, int* width, int* height);
// The magic word has been read already.
int img_read_ppm(const char* magic, DataStream* stream, unsigned char** data, int* width, int* height);
int img_read_delta(const char* magic, DataStream* stream, unsigned char** data, int* width, int* height,
                   int channels);
// Grey bytes, no mip chain; reads its own magic.
int img_read_pgm(DataStream* stream, unsigned char** data, int* width, int* height);

// Writes the (width/2) x (height/2) level right behind the given one.
void img_half_level(unsigned char* data, int width, int height, int channels);
// Fills every level after level 0 of a buffer with room for the whole chain.
void img_build_mips_rgb(unsigned char* data, int width, int height);
void img_build_mips_rgba(unsigned char* data, int width, int height);
void img_build_mips(unsigned char* data, int width, int height, int channels);

// Pixels of the whole chain: max(w, 1) x max(h, 1) summed over the levels,
// halving both sides until both are 0.
size_t img_chain_pixels(int width, int height);
// 1 when a picture of this size may be read; otherwise says so and 0.
int img_size_ok(int width, int height);
// Lowers the pixel limit below IMG_MAX_PIXELS (the fuzz targets do, so that
// each run stays short under their instrumentation).
void img_set_pixel_limit(long pixels);
// A zeroed buffer for a picture read from a file, or null (said so) when the
// memory is not there: a damaged file must not end the program.
unsigned char* img_alloc(size_t bytes);
