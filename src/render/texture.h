// Textures: every picture the game draws is an OpenGL texture made here; a
// texture id is the GL texture name, 0 meaning none. Uploads take a whole
// mip chain (level 0 of w x h pixels of 3 or 4 bytes, rows top first, then
// each halved level down to 1 x 1, back to back). Pictures whose sides are
// not powers of two are resampled; model textures may drop top levels. The
// cache hands out one texture per data-file name and forgets those not asked
// for again since the last track change; animated ".seq" textures ("ANIM1")
// step with the race clock. Main thread only.
#pragma once
#include <cstddef>

#include "files/growarray.h"

struct DataStream;

enum { TEX_REPEAT_FLAG = 0x10000, TEX_SIZE_MASK = 0xffff };

struct TextureRecord {
    unsigned texture;
    int generation;  // 0: asked for before the first race start, kept for the run
    int bytes;       // what its upload added to tex_bytes_total
    const char* name;  // without a leading "!"; stored behind the record
};

struct AnimImage {
    int width, height, bytes_per_pixel;
    unsigned char* pixels;  // the whole chain, owned
};

struct AnimTexture {
    unsigned texture;
    int sequence_length;
    int current_image;
    int ticks_per_step;
    int loop;
    int start_tick;
    int stopped;
    int image_count;
    AnimImage* images;
    int* sequence;  // image index of each step
};

extern int tex_generation;
extern int tex_bytes_total;
extern GrowArray<TextureRecord*> tex_cache;
extern GrowArray<AnimTexture*> tex_anims;

// Uploads a chain; the pixels stay the caller's. 0 when GL gives no name.
unsigned tex_create(const unsigned char* pixels, int width, int height, int bytes_per_pixel, int repeat_h,
                    int repeat_v);
// Bit 16 of width and height asks for repeat on that axis.
unsigned tex_create_flags(const unsigned char* pixels, int width, int height, int bytes_per_pixel);
// As tex_create_flags, after dropping up to `skip` top levels (never below
// 128 on a side) or resampling to powers of two.
unsigned tex_create_scaled(const unsigned char* pixels, int width, int height, int bytes_per_pixel, int skip);
// The cached texture of a data file ("!" first: full detail); 0 on failure.
unsigned tex_load(const char* name);
const char* tex_name_of(unsigned texture);
// Deletes a texture made outside the cache, lowering the byte count.
void tex_delete(unsigned texture, int bytes);

// Every 2-D texture bind goes through one cached texture per unit: binding
// the texture already bound costs nothing, each real bind counts a texture
// change (render_stats). tex_bind binds on unit 0; tex_bind_unit on the
// unit (0..7) that is active now.
void tex_bind(unsigned texture);
void tex_bind_unit(int unit, unsigned texture);
// A fresh GL context, or bindings restored behind the cache (an attribute
// pop): nothing is known to be bound, so the next bind on every unit is made.
void tex_forget_bound();
void tex_anim_update(int tick);
void tex_anim_start(unsigned texture, int tick);
void tex_anim_stop(unsigned texture);
void tex_purge_unused();

// The arithmetic of the uploads, apart from GL.
// Bytes of a whole chain: levels of max(w >> i, 1) x max(h >> i, 1) until
// both sides are 1.
size_t tex_chain_bytes(int width, int height, int bytes_per_pixel);
// How many top levels a skip count drops from a picture of this size.
int tex_levels_dropped(int width, int height, int skip);
int tex_is_power_of_two(int n);
int tex_next_power_of_two(int n);
// A new W x H chain (powers of two not below w and h) sampled nearest from
// level 0 of the picture; null (said so) when the memory is not there.
unsigned char* tex_resample_pow2(const unsigned char* pixels, int width, int height, int bytes_per_pixel,
                                 int* new_width, int* new_height);
// Raises the alphas of every RGBA level below level 0 (by one factor per
// level, never lowering them) until as large a share of the level passes an
// alpha test at `alpha_ref` (0..1), sampled bilinearly, as of level 0: an
// alpha-tested picture keeps its coverage in the distance instead of thinning
// out as its levels average.
void tex_keep_alpha_coverage(unsigned char* chain, int width, int height, float alpha_ref);
// The most frequent edge colour of an RGB level 0 in 8 x 8 x 8 bins, as the
// border colour (bin / 7, alpha 0).
void tex_border_colour(const unsigned char* rgb, int width, int height, float out[4]);
// The wrap flags a name asks for: "-hrepeat.", "-vrepeat.", "-repeat.".
void tex_name_wraps(const char* name, int* repeat_h, int* repeat_v);

// ".seq" files: the rest of an "ANIM1" file after its magic word. The record
// (with its images, not yet uploaded) or null with the reason said.
AnimTexture* tex_anim_read(DataStream* stream);
void tex_anim_free(AnimTexture* anim);
// The image a running animation shows at a race tick.
int tex_anim_image_at(const AnimTexture* anim, int tick);
