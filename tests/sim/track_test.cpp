/*
 * Loads whole tracks from generated folders and checks what reaches g_track and g_terrain: timing
 * gates and laps, line storage, flaggers, lighting and the track's hash, as well as refused names
 * and a load that fails halfway. A test writes its files with write_track, calls load and inspects
 * the globals; before loading again over a loaded track it calls track_free. Hooks are plain
 * functions that record into namespace variables. Saves go to the home folder, apart from the
 * installed files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "files/hash.h"
#include "sim/shape.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "support/tmpdir.h"
#include "track_fixture.h"

namespace {

// A constant because the hash test adds these same bytes to the digest it expects.
const char kGateShape[] = "2\n0 1 0 1 0.5 1000 100\n0 3 0 1 0.5 1000 100\n";

std::vector<std::string> screens;
void record_screen(const char* text) { screens.push_back(text); }
int fog_calls;
float fog_seen[5];
void record_fog(const float colour[4], float density) {
    fog_calls++;
    memcpy(fog_seen, colour, 4 * sizeof(float));
    fog_seen[4] = density;
}
Terrain* editor_terrain;
int editor_frees;
void record_editor_init(Terrain* t) { editor_terrain = t; }
void record_editor_free() { editor_frees++; }

class Tracks : public TrackTest {
protected:
    TrackFiles files;
    void SetUp() override {
        TrackTest::SetUp();
        write_file(data() + "startgate.shp", kGateShape);
        screens.clear();
        fog_calls = 0;
    }
    // A ground of 9 x 9 heights, level at 2 ft, with the given track files.
    void write_track(const std::string& name, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        files.height = [](int, int) { return 2.0f; };
        files.write_ground(track_dir(name), 0, 4);
        for (const auto& [file, text] : extra) write_file(track_dir(name) + "/" + file, text);
    }
};

// In the lap lists an entry of 100000 or more names the gate left over after subtracting 100000
// and does not count as a split; smaller entries do. The -3, 100007 and 7 lie outside gates 0 to 2
// and are pulled back into range on loading.
const char kTimingGates[] =
    "startinggate:\n"
    "[8 0 4] 0\n"
    "[10 0.5 4] 1.5707963\n"
    "checkpoints:\n"
    "3 [1 2 3] [0 0 2]\n"
    "4 [5 0 6] [1 0 0]\n"
    "5 [7 0 8] [0 0 -1]\n"
    "firstlap:\n"
    "0 100001 2\n"
    "normallap:\n"
    "0 1 100002 2 -3 100007 7 1\n";

TEST_F(Tracks, LoadingReadsGatesLapsAndStartingGatesWithTheirStatues) {
    write_track("t", {{"timing_gates", kTimingGates}});
    ASSERT_EQ(load("t"), 1);
    ASSERT_EQ(g_track.start_gate_count, 2);
    const StartGate& a = g_track.start_gates[0];
    EXPECT_FLOAT_EQ(a.x, 8);
    EXPECT_FLOAT_EQ(a.z, 4);
    const Statue& gate = g_track.objects.statues[a.statue];
    EXPECT_NEAR(gate.x, 8, 1e-6);  // 3 ft ahead along -z at heading 0
    EXPECT_NEAR(gate.z, 1, 1e-6);
    EXPECT_NEAR(gate.y, 2, 1e-4);
    ASSERT_NE(gate.shape, nullptr);
    EXPECT_STREQ(shape_name(gate.shape), "@startgate.shp");
    const Statue& side = g_track.objects.statues[g_track.start_gates[1].statue];
    // At a heading of pi / 2, ahead means -x, so the statue stands at 10 - 3 = 7, and its y is the
    // ground's 2 plus the 0.5 from the file.
    EXPECT_NEAR(side.x, 7, 1e-5);
    EXPECT_NEAR(side.z, 4, 1e-5);
    EXPECT_NEAR(side.y, 2.5f, 1e-4);

    ASSERT_EQ(g_track.gate_count, 3);
    EXPECT_FLOAT_EQ(g_track.gates[1].radius, 4);
    EXPECT_FLOAT_EQ(g_track.gates[2].centre[2], 8);
    EXPECT_FLOAT_EQ(g_track.gates[0].vector[2], 2);
    EXPECT_EQ(g_track.gates[0].warning, 0);
    ASSERT_EQ(g_track.first_lap_length, 3);
    ASSERT_EQ(g_track.normal_lap_length, 8);
    EXPECT_EQ(g_track.first_splits, 2);
    EXPECT_EQ(g_track.normal_splits, 6);
    // Both laps lie in one array, the first lap's three entries in front. Bad gate numbers are
    // clamped with the 100000 left in place: -3 becomes 0, 100007 becomes 100002 and 7 becomes 2.
    const int expected[] = {0, 100001, 2, 0, 1, 100002, 2, 0, 100002, 2, 1};
    for (int i = 0; i < 11; i++) EXPECT_EQ(g_track.lap_entries[i], expected[i]) << i;

    ASSERT_NE(g_track.line_store, nullptr);
    // One segment per split, 2 + 6 = 8, and each has LINE_SLOTS_PER_SEGMENT slots that must start
    // out empty. The line sets take three ints per segment.
    for (int i = 0; i < 8 * LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = g_track.line_store[i];
        ASSERT_EQ(s.points, nullptr);
        ASSERT_EQ(s.point_count, 0);
        ASSERT_EQ(s.time_a, LINE_TIME_UNSET);
        ASSERT_EQ(s.min_b, LINE_TIME_UNSET);
        ASSERT_EQ(s.line_id, 0);
    }
    for (int i = 0; i < 3 * 8; i++) EXPECT_EQ(g_track.line_sets[i], 0);
    EXPECT_EQ(screens, std::vector<std::string>{});  // no hook, no screen
}

// Gates, laps and line storage stand or fall together: a fault in one part drops them all, but the
// track still loads. The second case fails since its one first-lap entry, 100000, is marked and so
// leaves a split count of 0.
TEST_F(Tracks, TimingDataWithoutEveryPartGivesATrackWithoutGates) {
    const char* cases[] = {
        "checkpoints:\n3 [1 2 3] [0 0 2]\nfirstlap:\n0\n",                              // no normal lap
        "checkpoints:\n3 [1 2 3] [0 0 2]\nfirstlap:\n100000\nnormallap:\n0\n",          // no split in the first lap
        "checkpoints:\nfirstlap:\n0\nnormallap:\n0\n",                                  // no gates
        "startinggate:\n[8 0 4] 0\ngates:\n3 [1 2 3] [0 0 2]\nfirstlap:\n0\nnormallap:\n0\n",  // no "checkpoints:"
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        write_track("t", {{"timing_gates", text}});
        ASSERT_EQ(load("t"), 1);
        EXPECT_EQ(g_track.gate_count, 0);
        EXPECT_EQ(g_track.gates, nullptr);
        EXPECT_EQ(g_track.first_lap_length + g_track.normal_lap_length, 0);
        EXPECT_EQ(g_track.line_store, nullptr);
        track_free();
    }
    // The starting gates of the last case stay.
    ASSERT_EQ(load("t"), 1);
    EXPECT_EQ(g_track.start_gate_count, 1);
}

TEST_F(Tracks, LineStorageFollowsTheSplitCounts) {
    std::string gates = "checkpoints:\n";
    for (int i = 0; i < 5; i++) gates += "1 [0 0 0] [1 0 0]\n";
    write_track("t", {{"timing_gates", gates + "firstlap:\n0 100001 100002\nnormallap:\n1 100002 2 3 100004 4 100000 0\n"}});
    ASSERT_EQ(load("t"), 1);
    // Of 0, 100001 and 100002 just the 0 counts. The normal lap has 1, 2, 3, 4 and 0, hence 5.
    EXPECT_EQ(g_track.first_splits, 1);
    EXPECT_EQ(g_track.normal_splits, 5);
    // The added 100003 counts for nothing and the final plain 0 is gone, so the normal lap counts
    // 4 and the sum is 1 + 4 = 5.
    write_track("t", {{"timing_gates", gates + "firstlap:\n0 100001 100002\nnormallap:\n1 100002 2 100003 3 100004 4 100000\n"}});
    track_free();
    ASSERT_EQ(load("t"), 1);
    EXPECT_EQ(g_track.first_splits + g_track.normal_splits, 5);  // 5 segments: 225 slots, 15 line-set ints
}

TEST_F(Tracks, SavedTimingGatesReadBackTheSame) {
    write_track("t", {{"timing_gates", kTimingGates}});
    ASSERT_EQ(load("t"), 1);
    ASSERT_EQ(track_save_timing_gates(), 1);
    const std::string saved = read_file(home() + "t/timing_gates");
    EXPECT_EQ(saved.substr(0, 64), "startinggate:\n[8.000000 0.000000 4.000000] 0.000000\n[10.000000 0");
    // Taken before track_free, which releases the arrays. The entries already hold the clamped
    // gate numbers, so it is those that were written.
    std::vector<int> entries(g_track.lap_entries, g_track.lap_entries + 11);
    std::vector<TimingGate> gates(g_track.gates, g_track.gates + 3);
    track_free();
    ASSERT_EQ(load("t"), 1);  // the home folder's copy comes first
    ASSERT_EQ(g_track.gate_count, 3);
    // An exact comparison works as these values survive being printed with six decimals; the
    // heading 1.5707963 does not, hence the tolerance below.
    for (int i = 0; i < 3; i++) EXPECT_EQ(memcmp(&gates[i], &g_track.gates[i], sizeof(TimingGate)), 0);
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), g_track.lap_entries));
    ASSERT_EQ(g_track.start_gate_count, 2);
    EXPECT_NEAR(g_track.start_gates[1].heading, 1.5707963f, 1e-6);
    ASSERT_EQ(track_save_timing_gates(), 1);
    EXPECT_EQ(read_file(home() + "t/timing_gates"), saved);
}

TEST_F(Tracks, NamesThatAreNoInstalledTrackLoadAndWriteNothing) {
    write_track("t");
    // A folder with no ground file does not count as a track, whatever else it holds.
    write_file(data() + "notrack/tilemap", "x");
    write_file(tmp.file("outside/terrain.hf"), files.hf_inline(0, 1));
    // "t/../t" and "t/" would lead to a real track folder, yet they are refused too: a name has to
    // be the folder's own name, without any path, and its case must match.
    const char* names[] = {nullptr, "", "missing", "notrack", "../outside", "/t", "\\t", "t/../t", "T", "t/"};
    for (const char* name : names) {
        SCOPED_TRACE(name ? name : "(null)");
        EXPECT_EQ(load(name), 0);
        EXPECT_EQ(g_track.name, nullptr);
        EXPECT_EQ(g_terrain->heights, nullptr);
        EXPECT_EQ(std::string(msg_line_back(1)).rfind("Can't find track '", 0), 0u);
        // With no track loaded the save functions must return 0 and, as checked after the loop,
        // create nothing under the home folder.
        EXPECT_EQ(track_save_timing_gates(), 0);
        EXPECT_EQ(track_save_statues(), 0);
        EXPECT_EQ(track_save_billboards(), 0);
        EXPECT_EQ(terrain_save(g_terrain), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(home() + "t"));
    // A gzipped ground file counts as the track's.
    std::filesystem::rename(track_dir("t") + "/terrain.hf", track_dir("t") + "/terrain.hf.gz");
    write_file(track_dir("t") + "/terrain.hf.gz", make_gzip(files.hf_inline(0, 4)));
    EXPECT_EQ(load("t"), 1);
}

TEST_F(Tracks, AFailedLoadLeavesNothingBehind) {
    write_track("t", {{"timing_gates", kTimingGates}});
    // The ground file remains, so the track is found and loading begins; the lack of a tile map
    // then makes it fail partway. Anything set up by then must be released and its pointers
    // cleared.
    std::filesystem::remove(track_dir("t") + "/tilemap");
    EXPECT_EQ(load("t"), 0);
    EXPECT_EQ(g_track.name, nullptr);
    EXPECT_EQ(g_track.objects.billboards.data, nullptr);
    EXPECT_EQ(g_track.objects.statues.data, nullptr);
    EXPECT_EQ(g_track.objects.grid[3][4].data, nullptr);
    EXPECT_EQ(g_track.flaggers.data, nullptr);
    EXPECT_EQ(g_track.gates, nullptr);
    EXPECT_EQ(g_terrain->heights, nullptr);
}

TEST_F(Tracks, HooksSeeTheLoadAndTheRelease) {
    write_track("t");
    track_hooks.loading_screen = record_screen;
    track_hooks.fog_set = record_fog;
    track_hooks.editor_init = record_editor_init;
    track_hooks.editor_free = record_editor_free;
    // SetUp does not clear these two, so they are reset here for the checks below to hold.
    editor_terrain = nullptr;
    editor_frees = 0;
    ASSERT_EQ(load("t"), 1);
    EXPECT_EQ(screens, std::vector<std::string>{"Loading track..."});
    EXPECT_EQ(editor_terrain, g_terrain);
    EXPECT_EQ(fog_calls, 0);  // no "lighting": no fog
    track_free();
    EXPECT_EQ(editor_frees, 1);
    EXPECT_EQ(g_track.name, nullptr);
    EXPECT_EQ(g_terrain->heights, nullptr);
    EXPECT_EQ(g_track.objects.billboards.count, 0);
}

TEST_F(Tracks, TheParticlesComeFirstAndOnlyTheTracksOwnObjectsAreEditable) {
    write_track("t", {{"timing_gates", kTimingGates},
                      {"flaggers", "[1 0 1] [2 0 2] 3 0.5 2 @f0.png @f1.png @f2.png @f3.png @f4.png\n"
                                   "[4 1 4] 2 1 @l0.png @l1.png @l2.png @l3.png\n"
                                   "[5 0 5] 1 1 -7 1 99 -1 @c.png @cw.png\n"
                                   "[6 0 6] 1 1 0 0 0 0 @d.png\n"},
                      {"billboards", "[3 1 3] 4 0.5 @tree.png\n"},
                      {"statues", "[2 0 2] 0.5 @fence.vk @fence.png null\n"}});
    ASSERT_EQ(load("t"), 1);
    const TrackObjects& o = g_track.objects;
    // The particle slots come first and hold no texture after loading. Behind them the loader
    // places the start flagger at 2000, the lap flagger at 2001 and the course flagger at 2002, so
    // the track's own billboards begin at 2003.
    for (int i = 0; i < TRACK_PARTICLE_BILLBOARDS; i++) ASSERT_EQ(o.billboards[i].texture, 0u);
    EXPECT_EQ(o.billboard_sort.count, 2 * o.billboards.count);
    EXPECT_EQ(g_track.start_flagger.billboard, 2000);
    EXPECT_FLOAT_EQ(g_track.start_flagger.move_duration, 2);
    EXPECT_FLOAT_EQ(g_track.start_flagger.end[2], 2);
    EXPECT_EQ(g_track.start_flagger.textures[4], FakeTextures::id("@f4.png"));
    EXPECT_EQ(g_track.lap_flagger.billboard, 2001);
    EXPECT_NEAR(o.billboards[2001].y, 3, 1e-4);
    EXPECT_EQ(g_track.lap_flagger.textures[3], FakeTextures::id("@l3.png"));
    ASSERT_EQ(g_track.flaggers.count, 1);  // the second course flagger lacks its warning picture
    // Its gates were given as -7, 1, 99 and -1. With three gates they are limited to the range -1
    // to 2, giving -1, 1, 2 and -1.
    const Flagger& f = g_track.flaggers[0];
    EXPECT_EQ(f.billboard, 2002);
    EXPECT_EQ(f.gates[0], -1);
    EXPECT_EQ(f.gates[1], 1);
    EXPECT_EQ(f.gates[2], 2);
    EXPECT_EQ(f.gates[3], -1);
    EXPECT_EQ(f.textures[1], FakeTextures::id("@cw.png"));
    EXPECT_EQ(o.first_editable_billboard, 2003);
    EXPECT_EQ(o.billboards.count, 2004);
    // The two starting gates own statues 0 and 1; the one from "statues" follows as the first that
    // can be edited.
    EXPECT_EQ(o.first_editable_statue, 2);
    EXPECT_EQ(o.statues.count, 3);
    EXPECT_EQ(o.statues[2].shape, nullptr);
}

TEST_F(Tracks, WithoutFlaggersTheFlaggersAreNone) {
    // The line stops short of its last number and its pictures, so no start flagger comes of it.
    write_track("t", {{"flaggers", "[1 0 1] [2 0 2] 3 0.5\n"}});
    ASSERT_EQ(load("t"), 1);
    EXPECT_EQ(g_track.start_flagger.billboard, -1);
    EXPECT_EQ(g_track.lap_flagger.billboard, -1);
    EXPECT_EQ(g_track.flaggers.count, 0);
    std::filesystem::remove(track_dir("t") + "/flaggers");
    track_free();
    ASSERT_EQ(load("t"), 1);
    EXPECT_FLOAT_EQ(g_track.start_flagger.move_duration, 1);
    EXPECT_EQ(g_track.objects.billboards.count, TRACK_PARTICLE_BILLBOARDS);
}

TEST_F(Tracks, WithoutLightingTheSunStaysUnnormalisedAndThereIsNoSky) {
    write_track("t");
    ASSERT_EQ(load("t"), 1);
    const TrackLighting& l = g_track.lighting;
    // The default direction is left at full length here; reading a lighting file, even a faulty
    // one, would scale it to length 1.
    EXPECT_FLOAT_EQ(l.sun_vector[0], 1);
    EXPECT_FLOAT_EQ(l.sun_vector[2], 1);
    EXPECT_FLOAT_EQ(l.ambient[1], 0.5f);
    EXPECT_FLOAT_EQ(l.global_ambient[2], 0.2f);
    for (unsigned sky : l.sky) EXPECT_EQ(sky, 0u);
    EXPECT_EQ(l.sky_env, 0u);
    EXPECT_EQ(l.flares.count, 0);
}

TEST_F(Tracks, LightingSetsSunSkyFlaresAndFog) {
    std::string text = "  sun_vector [0 3 4]\n"
                       "sun_color [0.9 0.8 0.7]\n"
                       "ambient\t[0.3 0.3 0.4]\n"
                       "sky_n @north.png\n"
                       "flare_element [0.5 1] [1 0.5 0.25] 2 @flare1.png\n"
                       "flare_element [0.1 1] [1 1 1] 1\n"  // six values: not added
                       "flare_point [1 2 3]\n";
    // Flare elements gather until a flare_point or flare_vector line, which closes them into one
    // flare of kind 0 or 1. The nine added here exceed the eight a flare holds, so the ninth is
    // dropped and elements[7] has the placement 7.
    for (int i = 0; i < 9; i++) text += "flare_element [" + std::to_string(i) + " 0] [1 1 1] 1 @e.png\n";
    text += "flare_vector [0 1 0]\n"
            "fog [0.5 0.6 0.7] 0.01\n";
    write_track("t", {{"lighting", text}});
    track_hooks.fog_set = record_fog;
    ASSERT_EQ(load("t"), 1);
    const TrackLighting& l = g_track.lighting;
    EXPECT_FLOAT_EQ(l.sun_vector[1], 0.6f);
    EXPECT_FLOAT_EQ(l.sun_vector[2], 0.8f);
    EXPECT_FLOAT_EQ(l.sun_colour[2], 0.7f);
    EXPECT_FLOAT_EQ(l.ambient[2], 0.4f);
    EXPECT_EQ(l.sky[SKY_NORTH], FakeTextures::id("@north.png"));
    EXPECT_EQ(l.sky[SKY_EAST], FakeTextures::id("@sky-e.ppm"));
    EXPECT_EQ(l.sky_env, FakeTextures::id("@sky-env.ppm"));
    ASSERT_EQ(l.flares.count, 2);
    EXPECT_EQ(l.flares[0].kind, 0);
    EXPECT_FLOAT_EQ(l.flares[0].point[2], 3);
    ASSERT_EQ(l.flares[0].element_count, 1);
    EXPECT_FLOAT_EQ(l.flares[0].elements[0].colour[2], 0.25f);
    EXPECT_FLOAT_EQ(l.flares[0].elements[0].size, 2);
    EXPECT_EQ(l.flares[0].elements[0].texture, FakeTextures::id("@flare1.png"));
    EXPECT_EQ(l.flares[1].kind, 1);
    EXPECT_EQ(l.flares[1].element_count, 8);
    EXPECT_FLOAT_EQ(l.flares[1].elements[7].placement[0], 7);
    ASSERT_EQ(fog_calls, 1);
    EXPECT_FLOAT_EQ(fog_seen[1], 0.6f);
    EXPECT_FLOAT_EQ(fog_seen[3], 1);  // the alpha kept
    EXPECT_FLOAT_EQ(fog_seen[4], 0.01f);

    // The fog colour lasts into the next track; its density does not.
    write_track("u", {{"lighting", "sun_vector [1 0 0]\n"}});
    track_free();
    ASSERT_EQ(load("u"), 1);
    EXPECT_FLOAT_EQ(fog_seen[2], 0.7f);
    EXPECT_FLOAT_EQ(fog_seen[4], 0);
}

TEST_F(Tracks, ABlankOrUnknownLightingLineEndsTheReadingButNotTheSetUp) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"sun_color [0.5 0.5 0.5]\n\nambient [0.1 0.1 0.1]\n", "Error reading lighting: Unknown identifier '\n'\n"},
        {"sun_color [0.5 0.5 0.5]\nshine bright\nambient [0.1 0.1 0.1]\n",
         "Error reading lighting: Unknown identifier 'shine'\n"},
        {"sun_color [0.5 0.5 0.5]\nsun_vector\nambient [0.1 0.1 0.1]\n",
         "Error reading lighting: Unknown identifier 'sun_vector\n'\n"},
    };
    // The unknown word is quoted up to the next space, so a line with no value takes its newline
    // into the message, and a blank line is nothing but a newline.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write_track("t", {{"lighting", c.text}});
        ASSERT_EQ(load("t"), 1);
        EXPECT_TRUE(message_shown(c.message));
        const TrackLighting& l = g_track.lighting;
        EXPECT_FLOAT_EQ(l.sun_colour[0], 0.5f);
        EXPECT_FLOAT_EQ(l.ambient[0], 0.5f);  // not read
        // Steps after the reading still run: the default [1 1 1] is normalised to 1 / sqrt(3) and
        // the sky pictures load.
        EXPECT_NEAR(l.sun_vector[0], 1 / std::sqrt(3.0f), 1e-6);
        EXPECT_EQ(l.sky[SKY_UP], FakeTextures::id("@sky-u.ppm"));
        track_free();
    }
}

TEST_F(Tracks, ASunWithoutADirectionFallsBackToTheDefault) {
    write_track("t", {{"lighting", "sun_vector [0 0 0]\n"}});
    ASSERT_EQ(load("t"), 1);
    EXPECT_TRUE(message_shown("Error reading lighting: bad sun_vector, using [1 1 1]\n"));
    for (float v : g_track.lighting.sun_vector) EXPECT_NEAR(v, 1 / std::sqrt(3.0f), 1e-6);
}

std::string rmd160_of(const std::string& bytes) {
    Rmd160Context c;
    rmd160_init(&c);
    rmd160_update(&c, bytes.data(), bytes.size());
    rmd160_final(&c);
    // The digest is raw bytes and may contain zeros, so its length of 20 is given; without it the
    // string could end early.
    return std::string((const char*)c.digest, 20);
}

TEST_F(Tracks, TheHashCoversTheDefiningFilesAndEachStatueShapeOnce) {
    write_file(data() + "post.shp", "1\n0 0 0 0.5 1 1000 100\n");
    write_track("t", {{"timing_gates", kTimingGates},
                      {"billboards", "[3 1 3] 4 0.5 @tree.png\n"},
                      {"statues", "[2 0 2] 0 @p.vk @p.png @post.shp\n[3 0 3] 0 @p.vk @p.png @post.shp\n"
                                  "[4 0 4] 0 @p.vk @p.png @startgate.shp\n"},
                      {"lighting", "fog [1 1 1] 0.1\n"}});
    const std::string d = track_dir("t") + "/";
    // The order of the parts matters to the digest. Shape files come last, once each by first use:
    // the starting gates' statues stand before the file's, so their shape leads; "@post.shp" is
    // used twice but added once, and the repeat of "@startgate.shp" adds nothing.
    auto expected = [&] {
        return rmd160_of(read_file(d + "terrain.hf") + read_file(d + "tilemap") + read_file(d + "tileinfo") +
                         read_file(d + "timing_gates") + read_file(d + "statues") + kGateShape +
                         read_file(data() + "post.shp"));
    };
    ASSERT_EQ(load("t"), 1);
    // Kept, because the plain tilemap is deleted below and expected() could not be worked out
    // again from the same files.
    const std::string first = expected();
    EXPECT_EQ(std::string((const char*)g_track.hash, 20), first);
    // Files that are not part of the track's definition change nothing; a
    // compressed file is hashed as its content.
    write_file(d + "billboards", "[9 1 9] 4 0.5 @bush.png\n");
    write_file(d + "lighting", "fog [0 0 0] 0.2\n");
    const std::string tilemap = read_file(d + "tilemap");
    std::filesystem::remove(d + "tilemap");
    write_file(d + "tilemap.gz", make_gzip(tilemap));
    track_free();
    ASSERT_EQ(load("t"), 1);
    EXPECT_EQ(std::string((const char*)g_track.hash, 20), first);
    write_file(d + "statues", "[2 0 2] 0 @p.vk @p.png @post.shp\n");
    track_free();
    ASSERT_EQ(load("t"), 1);
    EXPECT_NE(std::string((const char*)g_track.hash, 20), first);
}

}  // namespace
