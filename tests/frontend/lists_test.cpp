/*
 * Checks that the menu's track, demo and skin lists come out right when built from the files in a
 * data folder. A list test lays out small files through the fixture, runs one of the build calls,
 * and compares the resulting names and paths, plus the setting whose options the list fills. The
 * lists and settings are globals shared by the whole program, so the fixture saves the choices
 * before a test and restores them after it. The last test needs no files: it checks the fixed bike
 * choices against the bike-model table.
 */
#include "frontend/lists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/data_folders.h"
#include "frontend/settings.h"
#include "platform/log.h"
#include "sim/bike.h"

namespace {

// A null entry is spelled "(null)", because building a std::string from a null pointer is
// undefined and the skin lists hold a null path for "default".
std::vector<std::string> strings(const GrowArray<const char*>& list) {
    std::vector<std::string> out;
    for (const char* s : list) out.push_back(s ? s : "(null)");
    return out;
}

// A data folder of their own, the log in a file of its own, and the choices
// the lists fill put back afterwards.
class DataLists : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        // TearDown restores these by position, 0 for the track up to 5 for the wheels, so a
        // setting added here needs the same index there.
        saved = {setting_track, setting_bike, setting_rider_texture, setting_head_texture, setting_bike_texture,
                 setting_wheel_texture};
        setenv("KOBL_LOGFILE", log_path().c_str(), 1);
        kobl_log_reset();
    }
    void TearDown() override {
        kobl_log_reset();
        unsetenv("KOBL_LOGFILE");
        setting_track = saved[0];
        setting_bike = saved[1];
        setting_rider_texture = saved[2];
        setting_head_texture = saved[3];
        setting_bike_texture = saved[4];
        setting_wheel_texture = saved[5];
        DataFolders::TearDown();
    }
    std::string log_path() const { return tmp.file("log.txt"); }
    // A null desc writes no "desc" file and leaves one already there untouched. The terrain text
    // is the same plain text whatever the file name, ".gz" included.
    void track(const std::string& folder, const char* desc, const char* terrain = "terrain.hf") {
        write_file(data() + folder + "/" + terrain, "2 2 0 1\n:");
        if (desc) write_file(data() + folder + "/desc", desc);
    }
    void file(const std::string& name) { write_file(data() + name, "x"); }

    std::vector<MenuChoice> saved;
};

// The display name is the first line of "desc", ended by a newline, a carriage return or a NUL. An
// empty first line counts as an empty name, which sorts ahead of the others, and does not fall
// back to the folder name.
TEST_F(DataLists, TracksAreSortedByDisplayNameIgnoringCase) {
    track("zeta", "alpine Valley\nsecond line\n");
    track("beta", "Dunes\r\n");
    track("alpha", "Zigzag");
    track("gamma", nullptr, "terrain.hf.gz");
    // Written directly because track() takes a C string, which would end at the NUL. The 11 counts
    // "Canyon", the NUL, "Run" and the newline.
    write_file(data() + "gamma/desc", std::string("Canyon\0Run\n", 11));
    track("nameless", nullptr);  // no "desc": the folder's own name
    track("blank", "\nnot the first line\n");
    track("tracks/deep", "Birch Wood\n");
    file("notatrack/terrain.hf.bak");
    file("terrain.hf");  // no folder to name

    ASSERT_EQ(track_list_build(0), 7);
    EXPECT_EQ(strings(track_list.names),
              (std::vector<std::string>{"", "alpine Valley", "Birch Wood", "Canyon", "Dunes", "nameless", "Zigzag"}));
    EXPECT_EQ(strings(track_list.folders),
              (std::vector<std::string>{"blank", "zeta", "tracks/deep", "gamma", "beta", "nameless", "alpha"}));
    ASSERT_EQ(setting_track.count, 7);
    EXPECT_STREQ(setting_track.options[6], "Zigzag");
    EXPECT_EQ(read_file(log_path()).find(" -> "), std::string::npos) << "logged without a debug level";
}

// The second track() call passes no description, so both terrain files of "twice" share the one
// "desc" and give two equal entries after "Once".
TEST_F(DataLists, AFolderWithBothTerrainFilesIsListedTwice) {
    track("twice", "Twice\n");
    track("twice", nullptr, "terrain.hf.gz");
    track("once", "Once\n", "terrain.hf.gz");
    ASSERT_EQ(track_list_build(0), 3);
    EXPECT_EQ(strings(track_list.folders), (std::vector<std::string>{"once", "twice", "twice"}));
}

TEST_F(DataLists, WithADebugLevelEveryTrackIsLoggedInListOrder) {
    track("rabbithill", "Rabbit Hill\n");
    track("bog", "a Bog\n");
    ASSERT_EQ(track_list_build(1), 2);
    std::string log = read_file(log_path());
    // The two folders are written in the reverse of list order. Byte order would put "Rabbit Hill"
    // before "a Bog", since capitals come first, so the positions in the log also show that case
    // is ignored.
    size_t bog = log.find("] bog -> a Bog\n"), rabbit = log.find("] rabbithill -> Rabbit Hill\n");
    EXPECT_NE(bog, std::string::npos) << log;
    EXPECT_NE(rabbit, std::string::npos) << log;
    EXPECT_LT(bog, rabbit) << log;
}

// A "desc" alone does not make a folder a track; the terrain file does.
TEST_F(DataLists, NoTerrainFileNoTracks) {
    file("readme.txt");
    file("loose/desc");
    EXPECT_EQ(track_list_build(1), 0);
    EXPECT_EQ(setting_track.count, 0);
}

// The folder is turned into its display name and the first option with that name is chosen. Both
// "a" and "b" therefore land on index 2, and index 3 is not reached by either.
TEST_F(DataLists, TheTrackSettingFindsTheFoldersDisplayName) {
    track("b", "Same Name\n");
    track("a", "Same Name\n");
    track("rabbithill", "Rabbit Hill\n");
    track("c", "Another\n");
    ASSERT_EQ(track_list_build(0), 4);
    ASSERT_EQ(strings(track_list.names),
              (std::vector<std::string>{"Another", "Rabbit Hill", "Same Name", "Same Name"}));
    setting_track.index = 0;
    track_setting_choose("rabbithill");
    EXPECT_EQ(setting_track.index, 1);

    // Two folders of one display name: the first entry with that name.
    for (const char* folder : {"a", "b"}) {
        setting_track.index = 0;
        track_setting_choose(folder);
        EXPECT_EQ(setting_track.index, 2) << folder;
    }

    // A folder that is not listed (or only differs in case) leaves the choice.
    setting_track.index = 3;
    track_setting_choose("nowhere");
    EXPECT_EQ(setting_track.index, 3);
    track_setting_choose("RabbitHill");
    EXPECT_EQ(setting_track.index, 3);
}

// The list is ordered by full path, not by shown name, so "v1.2" from "demos/old/" precedes
// "race00". The name runs from the last slash to the last dot. The 23 races and the two odd names
// make 25 entries; the other three files lie outside "demos/" or lack the ending.
TEST_F(DataLists, DemosAreNamedByTheirBaseNameAndPaged) {
    for (int i = 0; i < 23; i++) {
        char name[64];
        snprintf(name, sizeof name, "demos/race%02d.rldemo", i);
        file(name);
    }
    file("demos/old/v1.2.rldemo");
    file("demos/.rldemo");
    file("demos/notes.txt");
    file("other/lap.rldemo");
    file("demos.rldemo");

    demo_list_build(1);
    ASSERT_EQ(demo_list.names.count, 25);
    EXPECT_STREQ(demo_list.files[0], "demos/.rldemo");
    EXPECT_STREQ(demo_list.names[0], "demos/.rldemo");  // nothing between "/" and ".": the whole name
    EXPECT_STREQ(demo_list.files[1], "demos/old/v1.2.rldemo");
    EXPECT_STREQ(demo_list.names[1], "v1.2");
    EXPECT_STREQ(demo_list.names[2], "race00");
    EXPECT_EQ(demo_list.page, 0);
    EXPECT_EQ(demo_list.page_count, 2);
    // Compares pointers, not text: a row holds the very string of the name list.
    for (int i = 0; i < DEMO_LIST_ROWS; i++) EXPECT_EQ(demo_list.rows[i], demo_list.names[i]);
    EXPECT_NE(read_file(log_path()).find("] demos/race22.rldemo -> race22\n"), std::string::npos);
}

// The page count is the number of demos divided by 20, rounded up, but at least 1 so that an empty
// list still has a page. 41 demos need a third page for the last one. Rows past the end of the
// list are null.
TEST_F(DataLists, PageCountsAndEmptyRows) {
    struct Case {
        int demos, pages;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{20, 1}, Case{21, 2}, Case{40, 2}, Case{41, 3}}) {
        std::filesystem::remove_all(data() + "demos");
        for (int i = 0; i < c.demos; i++) file("demos/d" + std::to_string(100 + i) + ".rldemo");
        // The files have changed since the previous case's build, so the reset comes after the
        // last write and before the list is built again.
        vfs_reset();
        demo_list_build(0);
        EXPECT_EQ(demo_list.names.count, c.demos);
        EXPECT_EQ(demo_list.page_count, c.pages) << c.demos << " demos";
        for (int i = 0; i < DEMO_LIST_ROWS; i++)
            EXPECT_EQ(demo_list.rows[i] != nullptr, i < c.demos) << c.demos << " demos, row " << i;
    }
}

// A skin's name is what stands between the prefix and ".png", and its path gets a leading "@".
// Pictures ending in "_norm" or "_spec" are not skins of their own. Entries follow path order
// after "default", which is why "red" comes before "blue".
TEST_F(DataLists, SkinListsTakeThePicturesOfTheirPrefix) {
    file("rider_body-red.png");
    file("skins/rider_body-blue.png");
    file("skins/rider_body-blue_norm.png");
    file("skins/rider_body-blue_spec.png");
    file("skins/rider_body-green.ppm");
    file("skins/my-rider_body-x.png");  // the base name must begin with the prefix
    file("rider_body-/plain.png");      // so must the base name, not the folder
    file("rider_head-gold.png");
    file("wheels-black.png");
    file("bikes/crf250-works.png");
    file("bikes/kx250f-lime.png");
    file("bikes/yz250f_se-blue.png");
    file("bikes/yz250f-blue.png");

    skin_lists_build();
    EXPECT_EQ(strings(rider_skins.names), (std::vector<std::string>{"default", "red", "blue"}));
    EXPECT_EQ(strings(rider_skins.paths),
              (std::vector<std::string>{"(null)", "@rider_body-red.png", "@skins/rider_body-blue.png"}));
    ASSERT_EQ(setting_rider_texture.count, 3);
    EXPECT_STREQ(setting_rider_texture.options[2], "blue");
    EXPECT_EQ(strings(head_skins.names), (std::vector<std::string>{"default", "gold"}));
    EXPECT_EQ(setting_head_texture.count, 2);
    EXPECT_EQ(strings(wheel_skins.names), (std::vector<std::string>{"default", "black"}));
    // The setting points at the list's own array rather than a copy, so it must be set again
    // whenever that array moves.
    EXPECT_EQ(setting_wheel_texture.options, wheel_skins.names.data);
    // The default bike, "crf250(2009)", wears the "crf250-" graphics.
    EXPECT_EQ(strings(bike_skins.names), (std::vector<std::string>{"default", "works"}));
    EXPECT_EQ(setting_bike_texture.count, 2);

    // "yz250f_se(2006)" has graphics of its own, apart from the "yz250f-" ones.
    setting_bike.index = 12;
    skin_lists_build();
    EXPECT_EQ(strings(bike_skins.names), (std::vector<std::string>{"default", "blue"}));
    EXPECT_EQ(strings(bike_skins.paths), (std::vector<std::string>{"(null)", "@bikes/yz250f_se-blue.png"}));
}

// Building twice into the same arrays must replace the entries; appending would give "default" and
// "black" twice. A prefix that matches nothing still leaves "default".
TEST_F(DataLists, ARebuiltSkinListStartsAfresh) {
    file("wheels-black.png");
    GrowArray<const char*> paths, names;
    menu_build_skin_list(&paths, &names, "wheels-");
    menu_build_skin_list(&paths, &names, "wheels-");
    EXPECT_EQ(strings(names), (std::vector<std::string>{"default", "black"}));
    EXPECT_EQ(paths.capacity, 16);
    // Interned: the same text is the same string for every list.
    GrowArray<const char*> paths2, names2;
    menu_build_skin_list(&paths2, &names2, "wheels-");
    EXPECT_EQ(names2[1], names[1]);
    menu_build_skin_list(&paths, &names, "none-");
    EXPECT_EQ(strings(names), std::vector<std::string>{"default"});
    // The arrays belong to this test, so it frees them itself, but not the interned strings they
    // point to.
    for (auto* list : {&paths, &names, &paths2, &names2}) grow_array_free(list);
}

// Each "Bike" choice is a model of the bike-model table, and its graphics go
// with the model's own bike texture.
TEST(BikeChoice, EveryOptionIsAModelWhoseTextureHasTheGraphicsPrefix) {
    ASSERT_EQ(setting_bike.count, 17);
    for (int i = 0; i < setting_bike.count; i++) {
        const BikeModelInfo* model = bikemodel_lookup(setting_bike.options[i]);
        ASSERT_NE(model, nullptr) << setting_bike.options[i];
        std::string texture = model->bike_texture;  // "@<name>.png"
        // Dropping 5 characters removes the "@" and ".png": "@crf250.png" has 11, so 6 are kept
        // from position 1, giving "crf250" and, with the dash, "crf250-".
        EXPECT_EQ(texture.substr(1, texture.size() - 5) + "-", setting_bike_graphics_prefix(i))
            << setting_bike.options[i];
    }
}

}  // namespace
