// Track loading over damaged track files: the first byte chooses which file
// of a small valid track folder the rest of the input replaces; the track is
// loaded, asked a few ground questions, its writers run, and it is freed.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

// The optional "shading.ppm", "shadows.pgm" and "texturelist" (read only
// without "tileinfo") exist only when chosen.
const char* const kFiles[] = {"terrain.hf", "shadingx2.ppm", "shading.ppm", "shadows.pgm", "tileinfo",
                              "texturelist", "tilemap",      "decals",      "timing_gates", "flaggers",
                              "lighting",   "billboards",   "statues"};
constexpr int kFileCount = sizeof kFiles / sizeof kFiles[0];

void put(const std::string& path, const std::string& bytes) {
    fuzz_write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A 9 x 9 ground with two tile types, a gate, laps and one of every object.
void write_valid_track(const std::string& dir) {
    std::string hf = "2 2 0 8\n:";
    for (int i = 0; i < 81; i++) hf += std::string{char(i * 37), char(i * 11)};
    std::string shading = "P6\n9 9\n255\n" + std::string(243, 'd');
    put(dir + "/terrain.hf", hf);
    put(dir + "/shadingx2.ppm", shading);
    put(dir + "/tileinfo", "texture @grass.png\nfriction 0.8 1\naddtile\ntexture @dirt.png\nroost count=3\naddtile\n");
    put(dir + "/tilemap", std::string("\0\1\0\1\1\0\1\0\0\1\0\1\1\0\1\0", 16));
    put(dir + "/timing_gates",
        "startinggate:\n[8 0 8] 0\ncheckpoints:\n3 [4 0 4] [1 0 0]\n3 [12 0 12] [0 0 1]\nfirstlap:\n0 1\nnormallap:\n0 "
        "100001\n");
    put(dir + "/flaggers", "[1 0 1] [2 0 2] 3 0.5 2 @a @b @c @d @e\n[4 1 4] 2 1 @l0 @l1 @l2 @l3\n");
    put(dir + "/lighting", "sun_vector [1 2 3]\nfog [1 1 1] 0.1\n");
    put(dir + "/billboards", "[3 1 3] 4 0.5 #ff8000#@tree.png\n");
    put(dir + "/statues", "[2 0 2] 0.5 @fence.vk @fence.png @startgate.shp\n");
    put(dir + "/decals", "[1 2] 0.5 3 1.5 @skid.png\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string scratch = fuzz_scratch(), dir = "data/t";
    // The writers below save into the home folder, whose copy would be read
    // first next time.
    std::filesystem::remove_all(scratch + "/home");
    std::filesystem::remove_all(scratch + "/" + dir);
    std::filesystem::create_directories(scratch + "/" + dir);
    write_valid_track(dir);
    put("data/startgate.shp", "1\n0 1 0 1 0.5 1000 100\n");
    fuzz_write_file(dir + "/" + kFiles[data[0] % kFileCount], data + 1, size - 1);

    vfs_reset();
    g_track.name = "t";
    if (track_load()) {
        const float e = g_terrain->extent;
        for (float p : {-1e30f, -3.0f, 0.0f, e / 3, e, 2 * e}) {
            terrain_height_at(g_terrain, p, e - p);
            float n[3];
            terrain_ground_normal(g_terrain, e - p, p, n);
            terrain_height_smoothed(g_terrain, p, p, 3);
            terrain_tile_at(g_terrain, p, -p);
            terrain_brush_heights(g_terrain, p, e / 2, 0.5f);
        }
        terrain_reshade_rect(g_terrain, -1, -1, 100, 100);
        track_save_timing_gates();
        track_save_billboards();
        track_save_statues();
        // A picture of every height of a large ground takes too long per input.
        if (g_terrain->grid_size <= 65) terrain_save(g_terrain);
        track_free();
    }
    return 0;
}
