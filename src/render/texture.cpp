/*
 * Loads named textures into OpenGL, keeps them in a cache by name and remembers what is bound, so
 * that a repeated bind is skipped. tex_load asks the cache first; a miss goes through the file
 * reader, tex_create_scaled or tex_create, and remember stores the result with the bytes that
 * tex_bytes_total gained meanwhile. A record's generation decides its life: tex_load restamps a
 * stale record it finds, and tex_purge_unused deletes those left behind.
 */
#include "render/texture.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/image.h"
#include "files/message.h"
#include "files/png_io.h"
#include "files/util.h"
#include "render/cache_lookup.h"
#include "render/render_state.h"

// Records made while this is 0 are permanent: tex_load never restamps them and tex_purge_unused
// passes over them.
int tex_generation = 0;
int tex_bytes_total = 0;
GrowArray<TextureRecord*> tex_cache;
GrowArray<AnimTexture*> tex_anims;

namespace {

constexpr int MAX_DRAINED_ERRORS = 64;  // a lost context keeps answering errors

void drain_gl_errors() {
    for (int i = 0; i < MAX_DRAINED_ERRORS && glGetError() != GL_NO_ERROR; i++) {
    }
}

// CLAMP first, CLAMP_TO_EDGE where the driver has it: the answer decides the
// minifying filter.
void set_wrap_and_filters(int repeat_h, int repeat_v) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_h ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_v ? GL_REPEAT : GL_CLAMP);
    // Clears older errors, so that an error read below comes from the GL_CLAMP_TO_EDGE calls. When
    // both directions repeat, neither call is made and the linear filter is chosen.
    drain_gl_errors();
    if (!repeat_h) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!repeat_v) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool no_edge_clamp = glGetError() != GL_NO_ERROR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, no_edge_clamp ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void set_border_colour(const unsigned char* pixels, int width, int height, int bytes_per_pixel) {
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Pictures with four bytes per pixel keep the transparent black border.
    if (bytes_per_pixel == 3) tex_border_colour(pixels, width, height, colour);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
}

int side(int size, int level) { return size >> level > 0 ? size >> level : 1; }

// Each level from its own place in the chain, until both sides are 1.
void upload_levels(const unsigned char* pixels, int width, int height, int bytes_per_pixel) {
    const GLenum format = bytes_per_pixel == 4 ? GL_RGBA : GL_RGB;
    // The chain must be complete and tightly packed, largest level first. An 8 x 2 RGBA picture
    // uploads 8 x 2, 4 x 1, 2 x 1 and 1 x 1, which adds 92 bytes.
    for (int level = 0;; level++) {
        const int w = side(width, level), h = side(height, level);
        glTexImage2D(GL_TEXTURE_2D, level, bytes_per_pixel, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        const int bytes = w * h * bytes_per_pixel;
        tex_bytes_total += bytes;
        pixels += bytes;
        if (w == 1 && h == 1) break;
    }
}

int ensure_lists() {
    // A list that already exists is left alone, so a call after a failure retries just the missing
    // one.
    if (!tex_cache.data && !grow_array_init(&tex_cache)) return 0;
    if (!tex_anims.data && !grow_array_init(&tex_anims)) return 0;
    return 1;
}

// The picture through the skip count, with the warning for odd sizes; its
// pixels are freed.
unsigned upload_picture(const char* name, unsigned char* pixels, int width, int height, int bpp, int skip) {
    if (!tex_is_power_of_two(width) || !tex_is_power_of_two(height))
        msg_printf("Warning: Non power of 2 texture '%.950s'", name);
    int repeat_h, repeat_v;
    tex_name_wraps(name, &repeat_h, &repeat_v);
    unsigned t = 0;
    // The wrap choice travels in flag bits of the sizes, down to tex_create_flags.
    if (width > 0 && height > 0)
        t = tex_create_scaled(pixels, width | (repeat_h ? TEX_REPEAT_FLAG : 0), height | (repeat_v ? TEX_REPEAT_FLAG : 0),
                              bpp, skip);
    free(pixels);
    return t;
}

// An animated texture starts on the sequence's first image, neither
// resampled nor reduced.
unsigned upload_anim(const char* name, AnimTexture* anim) {
    int repeat_h, repeat_v;
    tex_name_wraps(name, &repeat_h, &repeat_v);
    anim->current_image = anim->sequence[0];
    const AnimImage& first = anim->images[anim->current_image];
    anim->texture = tex_create(first.pixels, first.width, first.height, first.bytes_per_pixel, repeat_h, repeat_v);
    if (grow_array_push(&tex_anims, anim) < 0) tex_anim_free(anim);
    return anim->texture;
}

// The file by its first word; any other word, or a reader that fails, falls
// through to the PNG reader.
unsigned read_texture_file(const char* name, int skip) {
    DataStream* s = dfile_open_new(name, "rb");
    if (!s) {
        if (render_options.debug_level >= 1) msg_printf("Can't open texture \"%.900s\"", name);
        return 0;
    }
    char token[16] = "";
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, bpp = 0;
    AnimTexture* anim = nullptr;
    if (dfile_scanf(s, "%15s", token) == 1) {
        if (strcmp(token, "V7") == 0 || strcmp(token, "V6") == 0) {
            bpp = token[1] == '7' ? 4 : 3;
            if (!img_read_delta(token, s, &pixels, &w, &h, bpp)) pixels = nullptr;
        } else if (strcmp(token, "P3") == 0 || strcmp(token, "P6") == 0) {
            bpp = 3;
            if (!img_read_ppm(token, s, &pixels, &w, &h)) pixels = nullptr;
        } else if (strcmp(token, "ANIM1") == 0) {
            anim = tex_anim_read(s);
        }
    }
    // Closed before the PNG attempt, which goes by the name and not by this stream.
    dfile_close(s);
    if (anim) return upload_anim(name, anim);
    if (!pixels && !img_read_png(name, &pixels, &w, &h, &bpp)) return 0;
    return upload_picture(name, pixels, w, h, bpp, skip);
}

// A texture the cache cannot take is not handed out: nothing uncached would
// ever be purged.
unsigned remember(const char* name, unsigned texture, int bytes) {
    const size_t length = strlen(name);
    // Record and name share one block, the name right behind the record, so a single free releases
    // both; the name must not be freed by itself.
    void* block = util_xmalloc(sizeof(TextureRecord) + length + 1);
    TextureRecord* r = static_cast<TextureRecord*>(block);
    char* stored = static_cast<char*>(block) + sizeof(TextureRecord);
    memcpy(stored, name, length + 1);
    *r = TextureRecord{texture, tex_generation, bytes, stored};
    if (grow_array_push(&tex_cache, r) >= 0) return texture;
    msg_printf("Warning: no room to cache texture '%.900s'", name);
    free(r);
    // Gives back the bytes that the upload has already added to the total.
    tex_delete(texture, bytes);
    return 0;
}

}  // namespace

namespace {

constexpr int BIND_UNITS = 8;
struct BoundTexture {
    unsigned texture;
    // While false, the next bind reaches OpenGL whatever it asks for; static storage starts every
    // unit that way.
    bool known;
};
BoundTexture bound_textures[BIND_UNITS];

// A deleted texture leaves every unit that held it bound to none.
void forget_deleted(unsigned texture) {
    for (BoundTexture& b : bound_textures)
        if (b.known && b.texture == texture) b.texture = 0;
}

}  // namespace

// Selects no unit: glBindTexture acts on the active one, so the caller must have made this unit
// active first, or the cache and OpenGL disagree. Skipped binds are not counted.
void tex_bind_unit(int unit, unsigned texture) {
    if (unit < 0 || unit >= BIND_UNITS) return;
    BoundTexture& b = bound_textures[unit];
    if (b.known && b.texture == texture) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    b = BoundTexture{texture, true};
    render_stats.texture_changes++;
}

void tex_bind(unsigned texture) { tex_bind_unit(0, texture); }

void tex_forget_bound() {
    for (BoundTexture& b : bound_textures) b = BoundTexture{0, false};
}

// Expects unit 0 to be active. The bind comes before the parameters and levels, which OpenGL
// stores in the bound texture, and unit 0 is left with no texture.
unsigned tex_create(const unsigned char* pixels, int width, int height, int bytes_per_pixel, int repeat_h,
                    int repeat_v) {
    GLuint t = 0;
    glGenTextures(1, &t);
    if (!t) return 0;
    // A new name may equal one deleted behind the cache's back: bind it
    // whatever the cache holds, so that the upload lands in it.
    bound_textures[0].known = false;
    tex_bind(t);
    set_wrap_and_filters(repeat_h, repeat_v);
    set_border_colour(pixels, width, height, bytes_per_pixel);
    upload_levels(pixels, width, height, bytes_per_pixel);
    tex_bind(0);
    return t;
}

unsigned tex_create_flags(const unsigned char* pixels, int width, int height, int bytes_per_pixel) {
    return tex_create(pixels, width & TEX_SIZE_MASK, height & TEX_SIZE_MASK, bytes_per_pixel,
                      (width & TEX_REPEAT_FLAG) != 0, (height & TEX_REPEAT_FLAG) != 0);
}

unsigned tex_create_scaled(const unsigned char* pixels, int width, int height, int bytes_per_pixel, int skip) {
    const int flags_w = width & TEX_REPEAT_FLAG, flags_h = height & TEX_REPEAT_FLAG;
    int w = width & TEX_SIZE_MASK, h = height & TEX_SIZE_MASK;
    if (w < 1 || h < 1) return 0;
    if (tex_is_power_of_two(w) && tex_is_power_of_two(h)) {
        // Steps over the dropped levels in the chain: a 256 x 256 RGBA picture with one level
        // dropped skips 262144 bytes and starts at 128 x 128.
        for (int i = tex_levels_dropped(w, h, skip); i > 0; i--) {
            pixels += size_t(w) * size_t(h) * size_t(bytes_per_pixel);
            w /= 2, h /= 2;
        }
        return tex_create_flags(pixels, w | flags_w, h | flags_h, bytes_per_pixel);
    }
    int W = 0, H = 0;
    unsigned char* chain = tex_resample_pow2(pixels, w, h, bytes_per_pixel, &W, &H);
    if (!chain) return 0;
    // The resampled sides have to be powers of two, so that this call takes the branch above and
    // goes no deeper. The chain can be freed afterwards because glTexImage2D copies the pixels.
    unsigned t = tex_create_scaled(chain, W | flags_w, H | flags_h, bytes_per_pixel, skip);
    free(chain);
    return t;
}

unsigned tex_load(const char* name) {
    if (!name || !ensure_lists()) return 0;
    const int bytes_before = tex_bytes_total;
    int skip = render_options.model_texture_skip;
    // A leading '!' turns the level skip off and is not part of the cached name, so both spellings
    // share one record and the first load settles its size.
    if (name[0] == '!') name++, skip = 0;
    if (TextureRecord* r = cache_lookup(tex_cache, name)) {
        if (r->generation != 0 && r->generation != tex_generation) {
            r->generation = tex_generation;
            // A stale record's bytes are added back here, and tex_purge_unused deletes without
            // subtracting any: both fit a total that counts the current generation alone.
            tex_bytes_total += r->bytes;
        }
        return r->texture;
    }
    unsigned t = read_texture_file(name, skip);
    return t ? remember(name, t, tex_bytes_total - bytes_before) : 0;
}

const char* tex_name_of(unsigned texture) {
    for (const TextureRecord* r : tex_cache)
        if (r->texture == texture) return r->name;
    return nullptr;
}

// Leaves tex_cache alone; bytes must be what the upload added to the total.
void tex_delete(unsigned texture, int bytes) {
    if (!texture) return;
    GLuint t = texture;
    glDeleteTextures(1, &t);
    forget_deleted(texture);
    tex_bytes_total -= bytes;
}

void tex_purge_unused() {
    // Backwards, because a removal moves the later entries down by one and a forward walk would
    // step over the next.
    for (int i = tex_cache.count - 1; i >= 0; i--) {
        TextureRecord* r = tex_cache[i];
        if (r->generation == 0 || r->generation == tex_generation) continue;
        if (render_options.debug_level >= 1) msg_printf("deleting tid %d (%.900s)", int(r->texture), r->name);
        GLuint t = r->texture;
        glDeleteTextures(1, &t);
        forget_deleted(t);
        free(r);
        memmove(&tex_cache[i], &tex_cache[i + 1], sizeof(TextureRecord*) * size_t(tex_cache.count - i - 1));
        tex_cache.count--;
    }
    // Has to follow the first loop: an animation goes once no record holds its texture, and the
    // stale records have just been removed.
    for (int i = tex_anims.count - 1; i >= 0; i--) {
        AnimTexture* a = tex_anims[i];
        if (tex_name_of(a->texture)) continue;
        if (render_options.debug_level >= 1) msg_printf("deleting anim %d for tid %d", i, int(a->texture));
        tex_anim_free(a);
        memmove(&tex_anims[i], &tex_anims[i + 1], sizeof(AnimTexture*) * size_t(tex_anims.count - i - 1));
        tex_anims.count--;
    }
}
