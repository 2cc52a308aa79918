// PNG pictures through libpng and DataStream: textures and fonts (8-bit RGB
// or RGBA with their mip chain), terrain height maps (16-bit grey, read and
// written) and screenshots (8-bit RGB, written). Names with "@" are looked up
// as data files; a write replaces its file only when the whole picture was
// written. Buffers belong to the caller (free).
#pragma once

// RGB (3) or RGBA (4, when the picture has alpha or transparency) with the
// whole mip chain filled.
int img_read_png(const char* name, unsigned char** data, int* width, int* height, int* channels);
// RGBA with room for the chain, level 0 filled: a PNG, else a "V6"/"V7" picture.
int img_read_rgba_file(const char* name, unsigned char** data, int* width, int* height);
// 16-bit grey samples in the machine's (little-endian) order; pictures of 8
// bits or fewer are widened (v becomes v x 257), colour is reduced to grey.
int img_read_png16(const char* name, unsigned short** data, int* width, int* height);

int img_write_png16_grey(const char* name, const unsigned short* samples, int width, int height);
// rows: bottom row first (as read back from OpenGL), width x 3 bytes each.
int img_write_png_rgb(const char* name, const unsigned char* rows, int width, int height);
// 8-bit RGB (3) or RGBA (4) pixels, top row first (the data set's pictures).
int img_write_png(const char* name, const unsigned char* pixels, int width, int height, int channels);
