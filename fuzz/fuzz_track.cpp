// Track loading over damaged track files: the first byte chooses which file
// of a small valid track folder the rest of the input replaces; the track is
// loaded, asked a few ground questions and freed. The folder is written once;
// after each input the chosen file gets its valid bytes back, so that an
// input costs one file written and the load itself.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

// A file of the folder with its valid bytes (absent until chosen when it has
// none). A file that is read only when another is missing or has another
// form names that one: while the file is chosen, the other holds `instead`,
// or is removed when it has no `instead` either.
struct TrackFile {
    const char* name;
    bool present;
    std::string valid;
    const char* other = nullptr;
    const char* instead = nullptr;
};

// A 9 x 9 ground with two tile types, a gate, laps and one of every object.
// The order is the seeds' choice of file (their first byte).
const std::vector<TrackFile>& track_files() {
    static const std::vector<TrackFile> files = [] {
        std::string hf = "2 2 0 8\n:";
        for (int i = 0; i < 81; i++) hf += std::string{char(i * 37), char(i * 11)};
        return std::vector<TrackFile>{
            {"terrain.hf", true, hf},
            {"shadingx2.ppm", true, "P6\n9 9\n255\n" + std::string(243, 'd')},
            {"shading.ppm", false, "", "shadingx2.ppm"},
            {"shadows.pgm", false, ""},
            {"tileinfo", true,
             "texture @grass.png\nfriction 0.8 1\naddtile\ntexture @dirt.png\nroost count=3\naddtile\n"},
            {"texturelist", false, "", "tileinfo"},
            {"tilemap", true, std::string("\0\1\0\1\1\0\1\0\0\1\0\1\1\0\1\0", 16)},
            {"decals", true, "[1 2] 0.5 3 1.5 @skid.png\n"},
            {"timing_gates", true,
             "startinggate:\n[8 0 8] 0\ncheckpoints:\n3 [4 0 4] [1 0 0]\n3 [12 0 12] [0 0 1]\nfirstlap:\n0 "
             "1\nnormallap:\n0 100001\n"},
            {"flaggers", true, "[1 0 1] [2 0 2] 3 0.5 2 @a @b @c @d @e\n[4 1 4] 2 1 @l0 @l1 @l2 @l3\n"},
            {"lighting", true, "sun_vector [1 2 3]\nfog [1 1 1] 0.1\n"},
            {"billboards", true, "[3 1 3] 4 0.5 #ff8000#@tree.png\n"},
            {"statues", true, "[2 0 2] 0.5 @fence.vk @fence.png @startgate.shp\n"},
            // Read when "terrain.hf" has no samples of its own.
            {"terrain.png", false, "", "terrain.hf", "2 2 0 8\n"},
        };
    }();
    return files;
}

const std::string kDir = "data/t";

void put(const char* name, const std::string& bytes) {
    fuzz_write_file(kDir + "/" + name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void remove_file(const char* name) { unlink((fuzz_scratch() + "/" + kDir + "/" + name).c_str()); }

void put_valid(const char* name) {
    for (const TrackFile& f : track_files()) {
        if (std::string(f.name) != name) continue;
        if (f.present) put(f.name, f.valid);
        else remove_file(f.name);
    }
}

void write_valid_track() {
    std::filesystem::create_directories(fuzz_scratch() + "/" + kDir);
    for (const TrackFile& f : track_files()) put_valid(f.name);
    const std::string shape = "1\n0 1 0 1 0.5 1000 100\n";
    fuzz_write_file("data/startgate.shp", reinterpret_cast<const uint8_t*>(shape.data()), shape.size());
    // The index of the data folders is built once: a file added or removed
    // later is still found, or missed, by its path.
    vfs_reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const bool written = (write_valid_track(), true);
    (void)written;
    const std::vector<TrackFile>& files = track_files();
    const TrackFile& chosen = files[data[0] % files.size()];
    if (chosen.instead) put(chosen.other, chosen.instead);
    else if (chosen.other) remove_file(chosen.other);
    fuzz_write_file(kDir + "/" + chosen.name, data + 1, size - 1);

    g_track.name = "t";
    if (track_load()) {
        const float e = g_terrain->extent;
        for (float p : {-1e30f, -3.0f, 0.0f, e / 3, e, 2 * e}) {
            terrain_height_at(g_terrain, p, e - p);
            float n[3];
            terrain_ground_normal(g_terrain, e - p, p, n);
            terrain_height_smoothed(g_terrain, p, p, 3);
            terrain_tile_at(g_terrain, p, -p);
        }
        track_free();
    }
    put_valid(chosen.name);
    if (chosen.other) put_valid(chosen.other);
    return 0;
}
