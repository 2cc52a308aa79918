// rl_datagen GAME_DIR STAGE_DIR: writes the game's own data set into GAME_DIR
// ("zzzz.arq" and the loose files), using STAGE_DIR for the archive members.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "datagen.h"
#include "rabbithill.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: rl_datagen GAME_DIR STAGE_DIR\n");
        return 2;
    }
    DataSet set;
    set.game_dir = argv[1];
    set.stage_dir = argv[2];
    std::error_code ec;
    std::filesystem::remove_all(set.stage_dir, ec);
    std::filesystem::create_directories(set.stage_dir, ec);
    std::filesystem::create_directories(set.game_dir, ec);
    // The parts read back what they wrote ("@" shapes, the track's files) the
    // way the game does, from the staging folder alone: no data folder of the
    // user's takes part, so the output is the same on every machine.
    setenv("RL_HOME", set.stage_dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (set.stage_dir + "/no-home").c_str(), 1);

    // The parts in their fixed order; later parts add themselves here.
    int (*const parts[])(DataSet&) = {datagen_info,         datagen_fonts,          datagen_hud_pictures,
                                      datagen_sky,          datagen_track_pictures, datagen_track_models,
                                      datagen_track_shapes, datagen_bike_shapes,    datagen_bike_models,
                                      datagen_rider_models, datagen_rabbithill,     datagen_rabbithill_lines,
                                      datagen_series};
    for (auto part : parts)
        if (!part(set)) return 1;
    return dataset_write_archive(set, set.game_dir + "/zzzz.arq") ? 0 : 1;
}
