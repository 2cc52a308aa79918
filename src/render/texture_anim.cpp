// Animated textures: reading ".seq" files and stepping them with the race
// clock.
#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/image.h"
#include "files/message.h"
#include "files/png_io.h"
#include "files/util.h"
#include "render/texture.h"

namespace {

// Bounds on what a file may ask for: its header's counts are not trusted.
constexpr int SEQ_MAX_IMAGES = 1024;
// Together with the image limit this caps what anim_alloc is asked for, because tex_anim_read
// checks both before allocating.
constexpr int SEQ_MAX_STEPS = 1 << 16;
// 268,435,456 bytes. A 256 x 256 RGBA chain takes 349,524 bytes, so 768 such images fit and 769 do
// not.
constexpr size_t SEQ_MAX_BYTES = size_t(256) << 20;  // all images' chains together

// Both arrays start zeroed, so an image not read yet has null pixels and tex_anim_free can take a
// half-filled record.
AnimTexture* anim_alloc(int steps, int images) {
    AnimTexture* a = static_cast<AnimTexture*>(util_xmalloc(sizeof(AnimTexture)));
    *a = AnimTexture{};
    a->sequence_length = steps;
    a->image_count = images;
    a->images = static_cast<AnimImage*>(calloc(size_t(images), sizeof(AnimImage)));
    a->sequence = static_cast<int*>(calloc(size_t(steps), sizeof(int)));
    if (!a->images || !a->sequence) util_out_of_memory();
    return a;
}

// "PNG" and a data-file name on the rest of its line. A name without "@"
// is still a data-file name: a file never reaches outside the data folders.
int read_png_frame(DataStream* s, AnimImage* image) {
    char line[1024];
    if (!dfile_gets(s, line, sizeof line)) {
        msg_print("EOF while reading .seq");
        return 0;
    }
    std::string name(line);
    const size_t first = name.find_first_not_of(" \t\r\n");
    const size_t last = name.find_last_not_of(" \t\r\n");
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    // A line " wheel.png" is trimmed and becomes "@wheel.png"; an empty line becomes a bare "@".
    if (name.empty() || name[0] != '@') name = "@" + name;
    if (!img_read_png(name.c_str(), &image->pixels, &image->width, &image->height, &image->bytes_per_pixel)) {
        msg_printf("Can't read %.900s", name.c_str());
        return 0;
    }
    return 1;
}

// Reads the format word, then the image in that format. The token starts empty, so a failed read
// matches neither format and ends in the error message.
int read_frame(DataStream* s, int index, AnimImage* image) {
    char token[16] = "";
    dfile_scanf(s, "%15s", token);
    if (strcmp(token, "V7") == 0) {
        image->bytes_per_pixel = 4;
        if (img_read_delta(token, s, &image->pixels, &image->width, &image->height, 4)) return 1;
        // Cleared so that the tex_anim_free after a failure finds nothing to release here.
        image->pixels = nullptr;
    } else if (strcmp(token, "PNG") == 0) {
        return read_png_frame(s, image);
    }
    msg_printf("Error reading .seq frame %d", index);
    return 0;
}

// Every image the size and depth of the first, and all of them within the
// memory bound.
int frame_matches(const AnimTexture* a, const AnimImage& image) {
    // Image 0 is compared with itself and passes; read_images goes in index order, so it is filled
    // before any other needs it.
    const AnimImage& first = a->images[0];
    if (image.width != first.width || image.height != first.height) {
        msg_print("Width/height mismatch reading .seq");
        return 0;
    }
    if (image.bytes_per_pixel != first.bytes_per_pixel) {
        msg_print("Depth mismatch reading .seq");
        return 0;
    }
    // The product uses the header's image count, so an oversized file is refused at its first
    // frame, before the others are read.
    if (tex_chain_bytes(first.width, first.height, first.bytes_per_pixel) * size_t(a->image_count) > SEQ_MAX_BYTES) {
        msg_print("Too many frames in .seq");
        return 0;
    }
    return 1;
}

int read_sequence(DataStream* s, AnimTexture* a) {
    for (int i = 0; i < a->sequence_length; i++) {
        // tex_anim_update indexes the images with these values unchecked, so the range has to be
        // enforced here.
        if (dfile_scanf(s, "%d", &a->sequence[i]) != 1 || a->sequence[i] < 0 || a->sequence[i] >= a->image_count) {
            msg_printf("Bad image index in .seq step %d", i);
            return 0;
        }
    }
    return 1;
}

int read_images(DataStream* s, AnimTexture* a) {
    for (int i = 0; i < a->image_count; i++) {
        if (!read_frame(s, i, &a->images[i])) return 0;
        if (!frame_matches(a, a->images[i])) return 0;
        if (a->images[i].width < 1 || a->images[i].height < 1) {
            msg_printf("Error reading .seq frame %d", i);
            return 0;
        }
    }
    return 1;
}

}  // namespace

AnimTexture* tex_anim_read(DataStream* s) {
    int steps = 0, images = 0, ticks = 0, loop = 0;
    // At least one step and one tick per step are required because tex_anim_image_at divides by
    // the ticks and takes the remainder by the steps.
    if (dfile_scanf(s, "%d %d %d %d", &steps, &images, &ticks, &loop) != 4 || steps < 1 || images < 1 ||
        steps > SEQ_MAX_STEPS || images > SEQ_MAX_IMAGES || ticks < 1) {
        msg_print("Bad header reading .seq");
        return nullptr;
    }
    AnimTexture* a = anim_alloc(steps, images);
    a->ticks_per_step = ticks;
    a->loop = loop != 0;
    // The file holds the step list before the images, so the order of these two calls matters.
    if (!read_sequence(s, a) || !read_images(s, a)) {
        tex_anim_free(a);
        return nullptr;
    }
    return a;
}

// Frees memory only: the GL texture stays, and a record still listed in tex_anims must be taken
// off the list.
void tex_anim_free(AnimTexture* a) {
    if (!a) return;
    for (int i = 0; i < a->image_count; i++) free(a->images[i].pixels);
    free(a->images);
    free(a->sequence);
    free(a);
}

int tex_anim_image_at(const AnimTexture* a, int tick) {
    // With start 100 and 10 ticks per step, tick 135 gives step 3. In a three-step sequence that
    // wraps to step 0 when looping, and otherwise holds at step 2. Ticks before the start show
    // step 0.
    int step = tick > a->start_tick ? (tick - a->start_tick) / a->ticks_per_step : 0;
    if (a->loop) step %= a->sequence_length;
    else if (step > a->sequence_length - 1) step = a->sequence_length - 1;
    return a->sequence[step];
}

void tex_anim_update(int tick) {
    if (tick < 0) return;
    for (AnimTexture* a : tex_anims) {
        if (a->stopped) continue;
        const int image = tex_anim_image_at(a, tick);
        // Steps may share an image, so the comparison is by image and not by step; pixels are
        // uploaded only on a real change.
        if (image == a->current_image) continue;
        const AnimImage& m = a->images[image];
        const GLenum format = m.bytes_per_pixel == 4 ? GL_RGBA : GL_RGB;
        // glTexSubImage2D writes to the texture bound on the active unit, so the bind must come
        // first.
        tex_bind(a->texture);
        const unsigned char* level = m.pixels;
        for (int i = 0; m.width >> i >= 1 && m.height >> i >= 1; i++) {
            glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, m.width >> i, m.height >> i, format, GL_UNSIGNED_BYTE, level);
            // Levels lie back to back: after level 0 of a 64 x 32 RGB image the pointer moves on
            // 6144 bytes.
            level += size_t(m.width >> i) * size_t(m.height >> i) * size_t(m.bytes_per_pixel);
        }
        tex_bind(0);
        a->current_image = image;
    }
}

// Restarts the sequence from its first step at this tick. Nothing is uploaded here; the next
// tex_anim_update does that if the image differs. A texture that is not animated is ignored.
void tex_anim_start(unsigned texture, int tick) {
    for (AnimTexture* a : tex_anims)
        if (a->texture == texture) {
            a->stopped = 0;
            a->start_tick = tick;
            return;
        }
}

void tex_anim_stop(unsigned texture) {
    for (AnimTexture* a : tex_anims)
        if (a->texture == texture) {
            // The texture keeps the image last uploaded, since updates skip stopped records until
            // tex_anim_start.
            a->stopped = 1;
            return;
        }
}
