// The generator of the game's own data set. Each part of the data set (its
// name, shapes, tracks) is one function in a source file of its own, called
// in a fixed order from main.cpp, and writes its files with the game's own
// writers. The output must be the same bytes on every build: the build
// compiles the digest of "zzzz.arq" in.
#pragma once
#include <string>
#include <vector>

struct DataSet {
    std::string game_dir;   // the program's folder: loose files such as track folders
    std::string stage_dir;  // archive members are written here first
    std::vector<std::string> members;  // "zzzz.arq" members, in the order they are packed
};

// The path where a part writes the member `name` of "zzzz.arq"; members are
// packed in the order of these calls.
std::string dataset_member(DataSet& set, const std::string& name);
// The path where a part writes the loose file `path` of the game folder.
std::string dataset_file(DataSet& set, const std::string& path);
// Writes bytes to a path through DataStream; 0 (said on stderr) on failure.
int dataset_write_bytes(const std::string& path, const std::string& bytes);

// Packs the staged members into an ".arq" archive: a directory of
// "size name" lines ended by "-", then the members' bytes back to back.
int dataset_write_archive(const DataSet& set, const std::string& path);

// The parts of the data set.
int datagen_info(DataSet& set);
// The collision shapes of the bikes and riders ("@generic_frame.shp" ...).
int datagen_bike_shapes(DataSet& set);
// The font sheets ("@font.png", "@numbers.png", "@numbers-condensed.png").
int datagen_fonts(DataSet& set);
// The start-up pictures: the HUD's dial, gear digits and pit board, the title.
int datagen_hud_pictures(DataSet& set);
// The sky box's five faces and the polar environment map.
int datagen_sky(DataSet& set);
// The pictures the tracks name: ground tiles, dirt, trees, banners, the
// finish line, the flaggers.
int datagen_track_pictures(DataSet& set);
// The start gate's and the straw bale's models and textures.
int datagen_track_models(DataSet& set);
// The bikes' part models for every model prefix, the wheels, their paints.
int datagen_bike_models(DataSet& set);
// The rider's skinned body, back number, helmet and their looks.
int datagen_rider_models(DataSet& set);
// The points series ("rabbithill_sprint.series", "rabbithill_season.series").
int datagen_series(DataSet& set);
