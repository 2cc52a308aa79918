/*
 * Reads a track's ground files into a Terrain record, writes the editable ones back and frees the
 * record. terrain_load empties the record, checks the header and has terrain_create size the
 * buffers; the readers then fill heights, shading, tile types, tile map and shadows in turn, and
 * the first that fails frees the record again. Decals and the drawing state come last and cannot
 * fail the load. Saving opens its streams through PendingFiles and commits them together once
 * everything is written.
 */
#include "sim/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/hash.h"
#include "files/image.h"
#include "files/message.h"
#include "files/png_io.h"
#include "files/util.h"
#include "platform/log.h"
#include "sim/ground_blocks.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

static Terrain terrain_record;
Terrain* g_terrain = &terrain_record;

namespace {

// Overwrites the pointers without freeing them, so terrain_free releases the buffers before it
// calls this.
void terrain_reset(Terrain* t) {
    *t = Terrain{};
    // Zero would be a real cell, the one at the origin, so the cleared record needs a value of its
    // own for "no camera yet".
    t->camera_cell[0] = t->camera_cell[1] = TERRAIN_NO_CAMERA_CELL;
    t->ground_texture_size = 128;
}

// Values a "terrain.hf" header may hold: a grid that fits in memory and
// spacings and heights every query can divide by and convert.
bool header_ok(int n, float s, float minimum, float maximum) {
    // Tested first because the shift below is only defined for a sane n; the largest, 11, gives 2
    // << 11 = 4096 grid steps per side.
    if (n < 0 || n > TERRAIN_MAX_SIZE_EXP) return false;
    // Written as !(s > 0) so that zero and negative spacings are both refused; the last test also
    // refuses a spacing so tiny that its reciprocal overflows.
    if (!std::isfinite(s) || !(s > 0) || !std::isfinite(1.0f / s)) return false;
    if (!std::isfinite(float(2 << n) * s)) return false;
    return std::isfinite(minimum) && std::isfinite(maximum);
}

// Reads the G x G samples, from behind the ':' of "terrain.hf" or from
// "terrain.png", into heights. 0 when inline samples end early.
int read_height_samples(Terrain* t, DataStream* hf, const char* folder) {
    const int g = t->grid_size;
    const float minimum = t->min_height, range = t->max_height - t->min_height;
    Rmd160Context digest;
    rmd160_init(&digest);
    // The samples start at 0, so when "terrain.png" cannot be read the ground comes out flat at
    // the minimum height and the function still returns 1.
    std::vector<unsigned short> samples(size_t(g) * size_t(g), 0);
    // The header scan in terrain_load ends its format with a space, which skips white space, so
    // this character is the ':' of inline samples or whatever else follows the four numbers.
    if (dfile_getc(hf) == ':') {
        std::vector<unsigned char> bytes(samples.size() * 2);
        if (dfile_read(hf, bytes.data(), bytes.size()) != bytes.size()) return 0;
        // Inline samples are stored low byte first: the bytes 0x34 0x12 give 0x1234, which is
        // 4660.
        for (size_t i = 0; i < samples.size(); i++) samples[i] = (unsigned short)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    } else {
        unsigned short* png = nullptr;
        int w = 0, h = 0;
        std::string name = std::string(folder) + "/terrain.png";
        if (img_read_png16(name.c_str(), &png, &w, &h)) {
            // A smaller picture repeats its last column and row; a larger one is cropped.
            for (int r = 0; r < g; r++)
                for (int c = 0; c < g; c++)
                    samples[size_t(r) * g + c] = png[size_t(r < h ? r : h - 1) * w + (c < w ? c : w - 1)];
        }
        free(png);
    }
    for (size_t i = 0; i < samples.size(); i++) {
        unsigned v = samples[i];
        // Maps 0..65535 linearly onto the header's range: with a minimum of 10 and a maximum of
        // 30, sample 0 gives 10 and sample 65535 gives 30.
        t->heights[i] = minimum + range * float(v) / 65535.0f;
        // The bytes are split by hand so that the digest depends neither on the machine's byte
        // order nor on whether the samples came inline or from the picture.
        unsigned char le[2] = {(unsigned char)(v & 0xff), (unsigned char)(v >> 8)};
        rmd160_update(&digest, le, 2);
    }
    rmd160_final(&digest);
    if (track_debug_level >= 2) {
        // Twenty bytes make 40 hex digits plus the terminator; each snprintf writes its own
        // terminator, which the next pair overwrites.
        char hex[41];
        for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", digest.digest[i]);
        kobl_log("%s\n", hex);
    }
    return 1;
}

// "shadingx2.ppm" as stored, else "shading.ppm" halved. 0 after the message.
int read_shading(Terrain* t, const char* folder) {
    bool halve = false;
    // Opened without a report, because a track may have just the other file; only when that is
    // absent too does the user see a message.
    DataStream* s = terrain_open_file(folder, "shadingx2.ppm", "rb", 0);
    if (!s) {
        s = terrain_open_file(folder, "shading.ppm", "rb", 1);
        if (!s) return 0;
        halve = true;
    }
    unsigned char* picture = nullptr;
    int w = 0, h = 0;
    int ok = img_read_any_stream(s, &picture, &w, &h);
    dfile_close(s);
    if (!ok) {
        msg_print("Error reading shading");
        return 0;
    }
    // Unlike the height picture, shading is neither cropped nor extended: it needs exactly one
    // pixel per grid point, or the load fails.
    if (w != t->grid_size || h != t->grid_size) {
        free(picture);
        msg_printf("Bad shading dimensions (%dx%d)", w, h);
        return 0;
    }
    size_t n = size_t(w) * size_t(h) * 3;
    // The record keeps half intensity, so a full-range 200 from "shading.ppm" becomes 100, while
    // "shadingx2.ppm" is copied unchanged.
    for (size_t i = 0; i < n; i++) t->shading[i] = halve ? picture[i] >> 1 : picture[i];
    free(picture);
    return 1;
}

// "tileinfo", else "texturelist". A file that yields no tile type leaves one
// default tile type, so that every tile of the map has a material.
int read_tiles(Terrain* t, const char* folder) {
    DataStream* s = terrain_open_file(folder, "tileinfo", "rb", 0);
    if (s) {
        terrain_read_tileinfo(t, s);
    } else {
        s = terrain_open_file(folder, "texturelist", "rb", 1);
        if (!s) return 0;
        terrain_read_texturelist(t, s);
    }
    dfile_close(s);
    // terrain_load sets the count to 0 before this, so 0 here means that the file gave nothing.
    // read_tile_map relies on at least one type: with none, its limit of count - 1 would wrap to
    // 255 and let every index through.
    if (t->tile_count == 0) {
        msg_printf("No tile types in '%.950s': every tile gets the default ground\n", folder);
        tile_type_default(&t->tiles[0]);
        t->tiles[0].composition = 0;
        t->tile_count = 1;
    }
    return 1;
}

// Needs the tile types already read, since it limits each index to the last of them.
int read_tile_map(Terrain* t, const char* folder) {
    DataStream* s = terrain_open_file(folder, "tilemap", "rb", 1);
    if (!s) return 0;
    const size_t p = size_t(terrain_tiles_per_side(t));
    size_t got = dfile_read(s, t->tile_map, p * p);
    dfile_close(s);
    if (got < p * p) {
        // The tiles past the end keep type 0; the editor's save writes a whole map.
        msg_printf("Short tile map '%.900s/tilemap': %zu of %zu bytes\n", folder, got, p * p);
    }
    // Keeps the rule that every map entry is below tile_count: with 3 types the limit is 2, and a
    // stored 7 becomes 2. A full table of 256 types gives 255, which still fits the byte.
    const unsigned char top = (unsigned char)(t->tile_count - 1);
    for (size_t i = 0; i < p * p; i++)
        if (t->tile_map[i] > top) t->tile_map[i] = top;
    return 1;
}

// The file is optional: without it the zeros from terrain_create stay, meaning fully lit, and the
// result is success. A file that is there but unreadable or of the wrong size fails the load.
int read_shadows(Terrain* t, const char* folder) {
    DataStream* s = terrain_open_file(folder, "shadows.pgm", "rb", 0);
    if (!s) return 1;
    unsigned char* picture = nullptr;
    int w = 0, h = 0;
    int ok = img_read_pgm(s, &picture, &w, &h);
    dfile_close(s);
    if (!ok) {
        msg_print("Error reading shadows");
        return 0;
    }
    if (w != t->grid_size || h != t->grid_size) {
        free(picture);
        kobl_log("Bad shadow dimensions (%dx%d)\n", w, h);
        return 0;
    }
    // The file says how lit a point is; the record how shadowed.
    for (size_t i = 0; i < size_t(w) * size_t(h); i++) t->shadows[i] = (unsigned char)(255 - picture[i]);
    free(picture);
    return 1;
}

void read_decals(Terrain* t, const char* folder) {
    DataStream* s = terrain_open_file(folder, "decals", "rb", 0);
    if (!s) return;
    // Done only once the file is open, because terrain_save_to looks at decals.data to decide
    // whether to write a "decals" file.
    grow_array_init(&t->decals);
    Decal d{};
    char name[1024];
    // Reading stops at the first entry that does not give all six fields, keeping those before it.
    // A name ends at white space, and its width of 1023 leaves room for the terminator.
    while (dfile_scanf(s, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.heading, &d.size, &d.aspect, name) == 6) {
        d.texture = sim_tex_load(name);
        // The name buffer is reused for the next entry, so the decal keeps the interned string and
        // not a pointer into the buffer.
        d.texture_name = util_str_intern(name);
        d.sin_heading = std::sin(d.heading);
        d.cos_heading = std::cos(d.heading);
        grow_array_push(&t->decals, d);
    }
    dfile_close(s);
}

// Inverse of the scaling in read_height_samples, rounded to nearest: with a minimum of 10 and a
// scale of 1/20, height 15 gives 16384.25 and is stored as 16384. The clamp keeps the conversion
// defined, since the highest point reaches 65535.5 before it; a NaN becomes 0.
unsigned short height_sample(float h, float minimum, float scale) {
    float v = (h - minimum) * scale * 65535.0f + 0.5f;
    return (unsigned short)(v >= 0 ? (v < 65535.0f ? v : 65535.0f) : 0.0f);
}

// The streams of one save, put in place together once everything is written.
struct PendingFiles {
    std::vector<std::pair<DataStream*, const char*>> files;
    // Drops whatever was not committed, so terrain_save_to can return at any point without
    // cleaning up.
    ~PendingFiles() {
        for (auto& f : files) dfile_discard(f.first);
    }
    DataStream* open(const char* folder, const char* file) {
        DataStream* s = terrain_open_file(folder, file, "wb", 0);
        if (!s) {
            msg_printf("Can't open '%s'", file);
            return nullptr;
        }
        files.push_back({s, file});
        return s;
    }
    // Goes on after a failed close, so that every stream is closed and each failing file gets its
    // own message.
    int commit() {
        int ok = 1;
        for (auto& f : files)
            if (!dfile_close(f.first)) {
                msg_printf("Error writing '%s'", f.second);
                ok = 0;
            }
        // The streams are closed now; emptying the list keeps the destructor from discarding them
        // a second time.
        files.clear();
        return ok;
    }
};

// Set doubled for "shading.ppm", which holds full intensity and is halved again on reading;
// "shadingx2.ppm" takes the record's bytes unchanged.
void write_shading(DataStream* s, const Terrain* t, bool doubled) {
    const int g = t->grid_size;
    dfile_printf(s, "P6\n%d %d\n255\n", g, g);
    const size_t n = size_t(g) * size_t(g) * 3;
    if (!doubled) {
        dfile_write(s, t->shading, n);
        return;
    }
    std::vector<unsigned char> bytes(n);
    // Values from 128 up would overflow a byte when doubled, so they saturate: 100 becomes 200,
    // 130 becomes 255.
    for (size_t i = 0; i < n; i++) bytes[i] = (unsigned char)(t->shading[i] >= 128 ? 255 : t->shading[i] * 2);
    dfile_write(s, bytes.data(), n);
}

}  // namespace

// Callers pass report 0 for a file that may be absent or when they print a message of their own.
DataStream* terrain_open_file(const char* folder, const char* file, const char* mode, int report) {
    std::string name = std::string(folder) + "/" + file;
    DataStream* s = dfile_open_new(name.c_str(), mode);
    if (!s && report) msg_printf("Can't open '%.950s'", name.c_str());
    return s;
}

int terrain_create(Terrain* t, int size_exp, float spacing) {
    // Checked before anything is freed, so refused values leave the old ground in place.
    if (!header_ok(size_exp, spacing, 0, 0)) return 0;
    terrain_free(t);
    // For size_exp 8 this gives 256 tiles and 513 points per side: each tile spans two grid steps,
    // and the far edge adds one point.
    const int p = 1 << size_exp, g = 2 * p + 1;
    const size_t points = size_t(g) * size_t(g);
    t->size_exp = size_exp;
    t->grid_size = g;
    t->spacing = spacing;
    t->tile_size = 2 * spacing;
    t->extent = float(2 * p) * spacing;
    // Starts at 1 because the cleared lod_job has a done_stamp of 0, which must not pass for a
    // finished metric.
    t->modification_counter = 1;
    t->heights = static_cast<float*>(util_xmalloc(points * sizeof(float)));
    t->shading = static_cast<unsigned char*>(util_xmalloc(points * 3));
    t->shadows = static_cast<unsigned char*>(util_xmalloc(points));
    t->tile_map = static_cast<unsigned char*>(util_xmalloc(size_t(p) * size_t(p)));
    memset(t->heights, 0, points * sizeof(float));
    memset(t->shading, 0, points * 3);
    memset(t->shadows, 0, points);
    memset(t->tile_map, 0, size_t(p) * size_t(p));
    terrain_alloc_drawing(t);
    // The zeroed tile map points every tile at type 0, so that type has to exist.
    tile_type_default(&t->tiles[0]);
    t->tile_count = 1;
    return 1;
}

int terrain_load(Terrain* t, const char* folder) {
    // Happens before the file is even opened: a failed load therefore leaves an empty record, not
    // the previous ground.
    terrain_free(t);
    DataStream* hf = terrain_open_file(folder, "terrain.hf", "rb", 1);
    if (!hf) return 0;
    int n = 0;
    float s = 0, minimum = 0, maximum = 0;
    if (dfile_scanf(hf, "%d %f %f %f ", &n, &s, &minimum, &maximum) < 4 || !header_ok(n, s, minimum, maximum)) {
        msg_print("Bad height field parameters");
        msg_print("Error reading heights");
        dfile_close(hf);
        return 0;
    }
    // The result needs no test, as header_ok has just accepted the same n and s.
    terrain_create(t, n, s);
    // Removes the default type terrain_create added, so that the readers start with an empty table
    // and read_tiles can tell when nothing was read.
    t->tile_count = 0;
    // terrain_create clears the record, so the range can only be stored after it, and it must be
    // there before the samples are scaled.
    t->min_height = minimum;
    t->max_height = maximum;
    int ok = read_height_samples(t, hf, folder);
    dfile_close(hf);
    if (!ok) msg_print("Error reading heights");
    ok = ok && read_shading(t, folder);
    if (ok && track_debug_level >= 1)
        kobl_log("%lu bytes texture memory used before ground tiles loaded\n", sim_tex_bytes());
    ok = ok && read_tiles(t, folder);
    if (ok && track_debug_level >= 1)
        kobl_log("%lu bytes texture memory used after ground tiles loaded\n", sim_tex_bytes());
    ok = ok && read_tile_map(t, folder) && read_shadows(t, folder);
    if (!ok) {
        terrain_free(t);
        return 0;
    }
    read_decals(t, folder);
    terrain_build_drawing(t);
    return 1;
}

int terrain_save(Terrain* t) {
    std::string folder;
    return track_writable_folder("terrain.hf", &folder) && terrain_save_to(t, folder.c_str());
}

int terrain_save_to(Terrain* t, const char* folder) {
    // A record without heights holds no ground, and the scan below reads heights[0].
    if (!t->heights) return 0;
    const int g = t->grid_size, p = terrain_tiles_per_side(t);
    const size_t points = size_t(g) * size_t(g);
    float minimum = t->heights[0], maximum = t->heights[0];
    for (size_t i = 1; i < points; i++) {
        if (t->heights[i] < minimum) minimum = t->heights[i];
        if (t->heights[i] > maximum) maximum = t->heights[i];
    }
    // Stored in the record because terrain_write_height_picture scales by these fields; the header
    // must carry the same two numbers, or the picture would load at other heights.
    t->min_height = minimum;
    t->max_height = maximum;

    // Every file goes to a temporary first; none replaces its old copy
    // unless all of them, the height picture included, were written.
    PendingFiles pending;
    // Each open is tried only if the one before it worked, so a null tilemap stands for a failure
    // of any of the first four.
    DataStream* hf = pending.open(folder, "terrain.hf");
    DataStream* shading = hf ? pending.open(folder, "shading.ppm") : nullptr;
    DataStream* shadingx2 = shading ? pending.open(folder, "shadingx2.ppm") : nullptr;
    DataStream* tilemap = shadingx2 ? pending.open(folder, "tilemap") : nullptr;
    DataStream* decals = tilemap && t->decals.data ? pending.open(folder, "decals") : nullptr;
    if (!tilemap || (t->decals.data && !decals)) return 0;

    // No ':' follows the header, which sends the next load to "terrain.png" for the samples.
    dfile_printf(hf, "%d %f %f %f\n", t->size_exp, t->spacing, minimum, maximum);
    write_shading(shading, t, true);
    write_shading(shadingx2, t, false);
    dfile_write(tilemap, t->tile_map, size_t(p) * size_t(p));
    if (decals)
        for (const Decal& d : t->decals) {
            // The decal's own name, also for a picture that did not load; a
            // decal made without one cannot be read back.
            const char* name = d.texture_name;
            if (name) dfile_printf(decals, "[%f %f] %f %f %f %s\n", d.x, d.z, d.heading, d.size, d.aspect, name);
        }

    if (!terrain_write_height_picture(t, (std::string(folder) + "/terrain.png").c_str())) return 0;
    return pending.commit();
}

int terrain_write_height_picture(const Terrain* t, const char* path) {
    const int g = t->grid_size;
    const size_t points = size_t(g) * size_t(g);
    const float minimum = t->min_height, maximum = t->max_height;
    // Flat ground has no range to divide by; a scale of 0 makes every sample 0, which loads back
    // as the minimum.
    const float scale = maximum > minimum ? 1.0f / (maximum - minimum) : 0.0f;
    std::vector<unsigned short> samples(points);
    for (size_t i = 0; i < points; i++) samples[i] = height_sample(t->heights[i], minimum, scale);
    if (!img_write_png16_grey(path, samples.data(), g, g)) {
        msg_printf("Error writing '%s'", "terrain.png");
        return 0;
    }
    return 1;
}

void terrain_free(Terrain* t) {
    // Must precede terrain_reset, which wipes the pointers to the drawing buffers. After the reset
    // all pointers are null, so freeing the record again does no harm.
    terrain_free_drawing(t);
    grow_array_free(&t->decals);
    free(t->shadows);
    free(t->tile_map);
    free(t->shading);
    free(t->heights);
    terrain_reset(t);
}
