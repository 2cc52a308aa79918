// The lists start-up builds from the data-file names: the installed tracks
// with the names players see (the "Track" choice), the recorded demos with
// the first page of the Playback Race screen, and the four skin lists behind
// the "Riding Gear", "Helmet", "Bike Graphics" and "Wheel Graphics" choices.
// They live until the process ends.
#pragma once
#include "files/growarray.h"

// Folder names and display names, sorted together by display name.
struct TrackList {
    GrowArray<const char*> folders;
    GrowArray<const char*> names;
};
extern TrackList track_list;

enum { DEMO_LIST_ROWS = 20 };

struct DemoList {
    GrowArray<const char*> files;  // data-file names
    GrowArray<const char*> names;
    int page;
    int page_count;
    const char* rows[DEMO_LIST_ROWS];  // display names of the page; null past the last demo
};
extern DemoList demo_list;

// Entry 0 is "default" with a null path: the model's own texture.
struct SkinList {
    GrowArray<const char*> paths;  // "@" + data-file name
    GrowArray<const char*> names;  // short names, the choice's labels
};
extern SkinList rider_skins, head_skins, bike_skins, wheel_skins;

// Every "<folder>/terrain.hf" or "<folder>/terrain.hf.gz" adds its folder,
// named by the first line of "@<folder>/desc" (the folder name without one);
// the names become the "Track" choice's options. With a debug level each
// entry is logged. Returns the number of tracks.
int track_list_build(int debug_level);
// Points the "Track" choice at the folder's display name when that exact
// folder is listed (1); otherwise leaves it alone (0).
int track_setting_choose(const char* folder);

// Every "demos/....rldemo", in index order, and the first page.
void demo_list_build(int debug_level);

// Rebuilds one skin list from the ".png" names (not "_norm.png" or
// "_spec.png") whose base name begins with the prefix.
void menu_build_skin_list(GrowArray<const char*>* paths, GrowArray<const char*>* names, const char* prefix);
// The four lists, "Bike Graphics" from the "Bike" choice's graphics prefix;
// each becomes its choice's options.
void skin_lists_build();
// "Bike Graphics" again for the "Bike" choice's model, its index back to 0.
void bike_skin_list_rebuild();
