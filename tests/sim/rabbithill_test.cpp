// The generated first track, loaded as the game loads it, against what a
// rider should meet on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "files/datastream.h"
#include "files/image.h"
#include "files/png_io.h"
#include "files/util.h"
#include "rabbithill.h"
#include "sim/ground.h"
#include "sim/shape.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "support/tmpdir.h"
#include "track_fixture.h"

namespace {

// The model names the track asks for, each standing for a model of its own.
std::vector<std::string> model_names;
// Notes the name and returns its running number dressed up as a pointer: 1 for the first name, 2
// for the second. The result is never null, so loading sees a model that was found, but it points
// to no mesh and must not be followed. A name asked for twice is recorded twice.
Mesh* record_model(const char* name) {
    model_names.push_back(name);
    return reinterpret_cast<Mesh*>(uintptr_t(model_names.size()));
}

// Loads the real track from the game directory before each test, with models replaced by recorded
// names and textures by the fakes of the base fixture. Tests then read the result from g_track and
// g_terrain and compare it with rabbithill_design(), the plan that the generator works from.
class RabbitHillTrack : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        model_names.clear();
        // Has to be in place before load, which is when the track asks for its models.
        sim_render_hooks.model_get = record_model;
        // The last argument replaces any value already set, so a player's own setting cannot
        // redirect the test to other data.
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        ASSERT_EQ(load("rabbithill"), 1);
    }
    static float ground(float x, float z) { return terrain_height_at(g_terrain, x, z); }
    static std::string texture_name(const TileType* tile) { return FakeTextures::name_of(tile->texture); }
    // Tells whether a distance along the lap falls in a take-off face, both ends included. The
    // records reach 3 ft past the ramp at each end, so the bends at its foot and lip count as face
    // too.
    static bool in_face(float s) {
        for (const TrackFace& f : rabbithill_design().faces)
            if (s >= f.from && s <= f.to) return true;
        return false;
    }
};

TEST_F(RabbitHillTrack, LoadsWithEveryFile) {
    const Terrain* t = g_terrain;
    EXPECT_EQ(t->grid_size, (2 << RABBITHILL_SIZE_EXP) + 1);
    EXPECT_FLOAT_EQ(t->spacing, 2);
    EXPECT_EQ(t->tile_count, 3);
    EXPECT_EQ(g_track.gate_count, RABBITHILL_CHECKPOINTS);
    EXPECT_GE(g_track.gate_count, 12);
    EXPECT_EQ(g_track.first_lap_length, RABBITHILL_CHECKPOINTS);
    EXPECT_EQ(g_track.normal_lap_length, RABBITHILL_CHECKPOINTS);
    EXPECT_EQ(g_track.first_splits, 8);
    EXPECT_EQ(g_track.lap_entries[RABBITHILL_CHECKPOINTS - 1], 0);  // the lap ends at the finish line
    EXPECT_NE(g_track.line_store, nullptr);
    ASSERT_EQ(g_track.start_gate_count, RABBITHILL_START_GATES);
    for (int i = 0; i < g_track.start_gate_count; i++) {
        const Statue& gate = g_track.objects.statues[g_track.start_gates[i].statue];
        ASSERT_NE(gate.shape, nullptr);
        EXPECT_STREQ(shape_name(gate.shape), "@startgate.shp");
    }
    EXPECT_GE(g_track.start_flagger.billboard, TRACK_PARTICLE_BILLBOARDS);
    EXPECT_GE(g_track.lap_flagger.billboard, TRACK_PARTICLE_BILLBOARDS);
    EXPECT_GE(g_track.flaggers.count, 3);
    const TrackObjects& o = g_track.objects;
    EXPECT_GT(o.billboards.count - o.first_editable_billboard, 100);
    ASSERT_GT(o.statues.count, o.first_editable_statue);
    for (int i = o.first_editable_statue; i < o.statues.count; i++) EXPECT_NE(o.statues[i].shape, nullptr);
    ASSERT_EQ(t->decals.count, 1);
    // The finish line's long axis (sin, cos of its heading) lies across the
    // track at the finish gate.
    const Decal& finish = t->decals[0];
    const TimingGate& gate = g_track.gates[0];
    EXPECT_NEAR(finish.sin_heading * gate.vector[0] + finish.cos_heading * gate.vector[2], 0, 0.05f * gate.radius);
    EXPECT_GT(finish.size, rabbithill_at(rabbithill_design().checkpoint_s[0]).half_width);
    int shadowed = 0;
    const int points = t->grid_size * t->grid_size;
    for (int i = 0; i < points; i++) shadowed += t->shadows[i] > 0;
    EXPECT_GT(shadowed, 100);
    EXPECT_LT(shadowed, points / 4);
    const float* sun = g_track.lighting.sun_vector;
    EXPECT_NEAR(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2], 1, 1e-5);
    EXPECT_GT(g_track.lighting.fog_density, 0);
    // The sun's lens flare, in the sun's direction.
    ASSERT_EQ(g_track.lighting.flares.count, 1);
    const LensFlare& flare = g_track.lighting.flares[0];
    EXPECT_EQ(flare.kind, 1);
    EXPECT_GE(flare.element_count, 4);
    const float* f = flare.point;
    EXPECT_NEAR((f[0] * sun[0] + f[1] * sun[1] + f[2] * sun[2]) / std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), 1,
                1e-4);
    unsigned char zero[20] = {};
    EXPECT_NE(memcmp(g_track.hash, zero, 20), 0);
}

// v & (v - 1) clears the lowest set bit, which leaves 0 only for a single bit: 256 & 255 is 0, but
// 192 & 191 is 128. Zero would pass that test, so it is ruled out first.
bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Reads a picture of the data set as the texture cache does: PPM by its
// magic word, anything else as a PNG.
bool read_picture(const std::string& name, int* width, int* height) {
    unsigned char* pixels = nullptr;
    int channels = 0, ok = 0;
    if (util_ends_with(name.c_str(), ".ppm")) {
        DataStream* s = dfile_open_new(name.c_str(), "rb");
        if (!s) return false;
        ok = img_read_any_stream(s, &pixels, width, height);
        dfile_close(s);
    } else {
        ok = img_read_png(name.c_str(), &pixels, width, height, &channels);
    }
    // Runs whether or not the reading succeeded. pixels starts as null, so there is nothing to
    // release when no picture was decoded.
    free(pixels);
    return ok == 1;
}

TEST_F(RabbitHillTrack, EveryPictureAndModelItNamesIsInTheDataSet) {
    int pictures = 0;
    for (const std::string& name : FakeTextures::names()) {
        // Normal and specular maps beside a statue's texture are optional.
        if (name.find("_norm") != std::string::npos || name.find("_spec") != std::string::npos) continue;
        // Starting from 0 makes a picture that could not be read fail the size check as well,
        // instead of passing with the size of the one before.
        int w = 0, h = 0;
        EXPECT_TRUE(read_picture(name, &w, &h)) << name;
        EXPECT_TRUE(power_of_two(w) && power_of_two(h)) << name << " " << w << " x " << h;
        pictures++;
    }
    // Tiles, dirt, trees, banner, finish line, eleven flagger pictures, the
    // sky and the statues' textures.
    EXPECT_GE(pictures, 3 + 1 + 2 + 1 + 1 + 11 + 6 + 2);
    // The statues' textures have their normal and specular maps beside them.
    const TrackObjects& o = g_track.objects;
    for (int i = 0; i < o.statues.count; i++) {
        const std::string texture = FakeTextures::name_of(o.statues[i].texture);
        // Cuts at the last dot, so "@name.png" leads to "@name_norm.png" and "@name_spec.png".
        const std::string base = texture.substr(0, texture.rfind('.'));
        int w = 0, h = 0, mw = 0, mh = 0;
        ASSERT_TRUE(read_picture(texture, &w, &h)) << texture;
        for (const char* kind : {"_norm.png", "_spec.png"}) {
            EXPECT_TRUE(read_picture(base + kind, &mw, &mh)) << base + kind;
            // The maps must match the texture texel for texel, so equal sizes are required, not
            // merely readable files.
            EXPECT_EQ(mw, w) << base + kind;
            EXPECT_EQ(mh, h) << base + kind;
        }
    }
    // Without this the loop below would pass when no model had been asked for at all.
    ASSERT_FALSE(model_names.empty());
    for (const std::string& name : model_names) {
        DataStream* s = dfile_open_new(name.c_str(), "rb");
        ASSERT_NE(s, nullptr) << name;
        char magic[8] = {};
        // Seven characters and the closing zero just fill the buffer, so the width in the format
        // and the array size must change together.
        EXPECT_EQ(dfile_scanf(s, "%7s", magic), 1);
        EXPECT_STREQ(magic, "VK1") << name;
        dfile_close(s);
    }
}

TEST_F(RabbitHillTrack, TheGroundTilesRepeatOverTheWindowTheGroundShows) {
    // The ground shows each tile's texture from 1/16 to 15/16 and lays the
    // tiles side by side: texel 16 + k meets texel 240 + k of the next tile.
    for (int t = 0; t < g_terrain->tile_count; t++) {
        const std::string name = texture_name(&g_terrain->tiles[t]);
        unsigned char* p = nullptr;
        int w = 0, h = 0, channels = 0;
        ASSERT_EQ(img_read_png(name.c_str(), &p, &w, &h, &channels), 1) << name;
        ASSERT_EQ(w, 256);
        ASSERT_EQ(h, 256);
        // Returns the channels as a vector of ints, so that one comparison covers them all,
        // whatever their number, and a failure prints readable values.
        auto texel = [&](int x, int y) { return std::vector<int>(p + (y * w + x) * channels, p + (y * w + x + 1) * channels); };
        // The window is 14/16 of 256, or 224 texels, so 16 + 224 = 240 is where the picture has to
        // start repeating. The 16 columns left up to the edge are compared in full, with every
        // 17th row as a sample. The second check uses y as a column, which works because the
        // picture was found to be square.
        for (int k = 0; k < 16; k++)
            for (int y = 0; y < h; y += 17) {
                EXPECT_EQ(texel(16 + k, y), texel(240 + k, y)) << name << " column " << 16 + k;
                EXPECT_EQ(texel(y, 16 + k), texel(y, 240 + k)) << name << " row " << 16 + k;
            }
        free(p);
    }
}

TEST_F(RabbitHillTrack, TheStartIsLevelUnderEveryGateAndItsRows) {
    // The first gate sets the level, and the other gates and the rows behind them are held to it.
    const float reference = ground(g_track.start_gates[0].x, g_track.start_gates[0].z);
    for (int i = 0; i < g_track.start_gate_count; i++) {
        const StartGate& g = g_track.start_gates[i];
        const Statue& statue = g_track.objects.statues[g.statue];
        EXPECT_NEAR(statue.y, reference, 0.01);
        EXPECT_NEAR(statue.orientation[4], 1, 1e-4);  // standing upright
        // Forty riders line up in rows 10 ft apart behind the gates.
        for (int row = 0; row < 4; row++) {
            // The rows stand 0.625, 10.625, 20.625 and 30.625 ft back. A gate faces along (-sin,
            // -cos) of its heading, so adding sin and cos moves behind it.
            float back = 10 * (row + 0.0625f);
            float x = g.x + back * std::sin(g.heading), z = g.z + back * std::cos(g.heading);
            EXPECT_NEAR(ground(x, z), reference, 0.01) << i << " row " << row;
            float n[3];
            terrain_ground_normal(g_terrain, x, z, n);
            // The ground normal grows with the grid spacing, so it is normalised first. A value of
            // 1 then means level ground.
            EXPECT_NEAR(n[1] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1, 1e-4);
            EXPECT_EQ(texture_name(terrain_tile_at(g_terrain, x, z)), "@hardpack.png");
        }
    }
    // The gates face along the straight, toward the first checkpoint.
    const StartGate& g = g_track.start_gates[0];
    const TimingGate& first = g_track.gates[1];
    float fx = -std::sin(g.heading), fz = -std::cos(g.heading);
    // The distance to the checkpoint measured along the direction the gate faces. A checkpoint
    // behind the gates would give a negative value, and one straight to the side about 0.
    EXPECT_GT((first.centre[0] - g.x) * fx + (first.centre[2] - g.z) * fz, 100);
}

TEST_F(RabbitHillTrack, EveryCheckpointLiesOnDirtAndMaterialsDifferOffTheTrack) {
    const TileType* dirt = nullptr;
    for (int i = 0; i < g_track.gate_count; i++) {
        const TimingGate& gate = g_track.gates[i];
        const TileType* on = terrain_tile_at(g_terrain, gate.centre[0], gate.centre[2]);
        EXPECT_EQ(texture_name(on), "@dirt.png") << "checkpoint " << i;
        dirt = on;
        // 45 ft to either side is grass: less grip, more drag.
        float len = std::hypot(gate.vector[0], gate.vector[2]);
        // The gate's vector turned by a quarter in the ground plane: (0, 1) becomes (1, 0). It
        // points across the track, so the two signs of side give its two edges.
        float lx = gate.vector[2] / len, lz = -gate.vector[0] / len;
        for (float side : {-45.0f, 45.0f}) {
            const TileType* off = terrain_tile_at(g_terrain, gate.centre[0] + side * lx, gate.centre[2] + side * lz);
            EXPECT_EQ(texture_name(off), "@grass.png") << "checkpoint " << i << " side " << side;
            EXPECT_LT(off->friction[0], on->friction[0]);
            EXPECT_GT(off->roll_resist[0][0], on->roll_resist[0][0]);
        }
        // The checkpoint spans the track's width.
        EXPECT_GT(gate.radius, rabbithill_at(rabbithill_design().checkpoint_s[i]).half_width);
    }
    // Also catches a track without checkpoints, for which the loop would have checked nothing.
    ASSERT_NE(dirt, nullptr);
    EXPECT_EQ(dirt->roost[0].kind, ROOST_THROWN);
}

TEST_F(RabbitHillTrack, TheLoopIsARealLapWithSmoothGroundBetweenTheJumps) {
    const RabbitHill& d = rabbithill_design();
    EXPECT_GT(d.length, 2500);
    EXPECT_LT(d.length, 4000);
    // The last point does not repeat the first. The gap between them has to equal the first step,
    // so that the lap closes without a jump or a doubled point.
    EXPECT_NEAR(std::hypot(d.x.front() - d.x.back(), d.z.front() - d.z.back()), d.s[1], 0.01);
    float previous = 0, slope_before = 0;
    float steepest = 0, sharpest = 0;
    // Steps of 1 ft, so the difference between two heights is the slope itself. The limit of 0.45
    // below is about 24 degrees.
    for (float s = 0; s <= d.length; s += 1) {
        RabbitHillPoint p = rabbithill_at(s);
        float h = ground(p.x, p.z);
        if (!in_face(s)) {
            // The loaded ground is the designed profile, within the grid's
            // linear pieces.
            EXPECT_NEAR(h, p.height, 0.15) << "at " << s;
            // The change of slope spans three samples, so the one 2 ft back must lie outside a
            // face as well. The first two steps are left out because previous and slope_before do
            // not yet hold measured values.
            if (s >= 2 && !in_face(s - 2)) {
                float slope = h - previous;
                steepest = std::max(steepest, std::fabs(slope));
                sharpest = std::max(sharpest, std::fabs(slope - slope_before));
            }
        }
        // Updated inside faces too, so that the first samples after a face are compared with their
        // real neighbours.
        slope_before = h - previous;
        previous = h;
    }
    EXPECT_LT(steepest, 0.45f);
    EXPECT_LT(sharpest, 0.35f);
    // Every take-off face rises as designed, on whatever slope it sits: 4 to
    // 8 ft at 25 to 35 degrees (the face's record reaches 3 ft past each end
    // of the ramp).
    int faces = 0;
    for (const TrackFace& f : d.faces) {
        // Lower rises are not take-offs and need not meet the limits below.
        if (f.rise < 2) continue;
        faces++;
        // Subtracts the 3 ft that the record adds at each end. A rise of 6 ft in a record of 16 ft
        // is a ramp of 10 ft, atan(0.6) or about 31 degrees.
        const float degrees = std::atan(f.rise / (f.to - f.from - 6)) * 180 / float(M_PI);
        EXPECT_GE(f.rise, 4) << "face at " << f.from;
        EXPECT_LE(f.rise, 8) << "face at " << f.from;
        EXPECT_GE(degrees, 25) << "face at " << f.from;
        EXPECT_LE(degrees, 35) << "face at " << f.from;
        RabbitHillPoint base = rabbithill_at(f.from);
        float top = -1e9f, designed = -1e9f;
        for (float s = f.from; s <= f.to; s += 0.5f) {
            RabbitHillPoint p = rabbithill_at(s);
            top = std::max(top, ground(p.x, p.z));
            designed = std::max(designed, p.height);
        }
        EXPECT_GT(top - ground(base.x, base.z), 3) << "face at " << f.from;
        // Both rises are taken from the foot of the face, so the slope it sits on counts equally
        // in each. The 0.3 ft leave room for the lip falling between two grid points.
        EXPECT_NEAR(top - ground(base.x, base.z), designed - base.height, 0.3) << "face at " << f.from;
    }
    EXPECT_GE(faces, 5);
}

TEST_F(RabbitHillTrack, TurnsAreBermedTowardTheirInside) {
    const RabbitHill& d = rabbithill_design();
    int berms = 0;
    for (size_t i = 0; i < d.x.size(); i += 5) {
        // Straights and gentle bends bank too little to measure a berm by.
        if (std::fabs(d.bank[i]) < 0.2f) continue;
        berms++;
        RabbitHillPoint p = rabbithill_at(d.s[i]);
        // Stays 1 ft inside the edge, so the heights are taken on the banked surface and not on
        // the ground beside it.
        float reach = p.half_width - 1;
        float left = ground(p.x + p.fz * reach, p.z - p.fx * reach);
        float right = ground(p.x - p.fz * reach, p.z + p.fx * reach);
        // Turning left (bank > 0) the right edge is the outside.
        float outside = p.bank > 0 ? right - left : left - right;
        // bank is rise per foot of width, so the edges should differ by 2 * reach * bank, and 80
        // percent of that is demanded. With a reach of 10 ft and a bank of 0.25 the design gives 5
        // ft, and more than 4 must be found.
        EXPECT_GT(outside, 2 * reach * std::fabs(p.bank) * 0.8f) << "at " << d.s[i];
    }
    EXPECT_GT(berms, 20);
}

// Every point of the shipped learned lines, as the lines files hold them
// ("[x y z]" at the start of a point's line).
std::vector<std::array<float, 2>> learned_points() {
    std::vector<std::array<float, 2>> points;
    for (const char* name : {"lines_novice", "lines_amateur", "lines_expert"}) {
        std::istringstream in(read_file(std::string(RL_GAME_DIR_PATH) + "/rabbithill/" + name));
        std::string line;
        float x, y, z;
        while (std::getline(in, line))
            if (std::sscanf(line.c_str(), "[%f %f %f]", &x, &y, &z) == 3) points.push_back({x, z});
    }
    return points;
}

TEST_F(RabbitHillTrack, TheGroundReachesFarPastEveryLearnedLineAndAFenceClosesTheRidingArea) {
    const float e = g_terrain->extent;
    auto edge_distance = [e](float x, float z) { return std::min({x, z, e - x, e - z}); };
    const auto points = learned_points();
    ASSERT_GT(points.size(), 1000u);
    float nearest = e;
    for (const auto& p : points) nearest = std::min(nearest, edge_distance(p[0], p[1]));
    EXPECT_GE(nearest, RABBITHILL_MIN_MARGIN);

    // The fence's bales, two high, each standing on the ground or on the one
    // below, and none where a rider meets it before he has left the track.
    const RabbitHill& d = rabbithill_design();
    const TrackObjects& o = g_track.objects;
    std::vector<const Statue*> bales;
    for (int i = o.first_editable_statue; i < o.statues.count; i++) {
        const Statue& s = o.statues[i];
        if (std::string(shape_name(s.shape)) != "@haybale.shp") continue;
        float loop = 1e30f;
        for (size_t k = 0; k < d.x.size(); k++) loop = std::min(loop, std::hypot(s.x - d.x[k], s.z - d.z[k]));
        if (loop < RABBITHILL_FENCE_GAP - 1) continue;  // a turn's bales
        bales.push_back(&s);
        EXPECT_GE(edge_distance(s.x, s.z), RABBITHILL_MIN_MARGIN);
    }
    ASSERT_GT(bales.size(), 100u);
    // Whichever way a rider leaves the loop, his path meets a bale of the
    // fence's lower row and one of its upper row before the ground ends: a
    // point of the path within a bale's 4 x 2 ft footprint.
    auto in_bale = [](const Statue& s, float x, float z) {
        const float ax = s.orientation[0], az = s.orientation[6];  // the bale's long axis
        const float along = (x - s.x) * ax + (z - s.z) * az, across = (x - s.x) * az - (z - s.z) * ax;
        return std::fabs(along) <= 2.1f && std::fabs(across) <= 1;
    };
    // Filed by 8 ft squares, for the paths to look only at those near.
    const int cells = int(e / 8) + 1;
    std::vector<std::vector<const Statue*>> filed(size_t(cells) * cells);
    for (const Statue* s : bales) filed[size_t(int(s->z / 8)) * cells + int(s->x / 8)].push_back(s);
    for (size_t i = 0; i < d.x.size(); i += 97)
        for (int k = 0; k < 24; k++) {
            const float a = float(k) * float(M_PI) / 12, dx = std::cos(a), dz = std::sin(a);
            bool low = false, high = false;
            for (float r = 0; !(low && high); r += 0.5f) {
                const float x = d.x[i] + dx * r, z = d.z[i] + dz * r;
                if (edge_distance(x, z) <= 0) break;
                const int c = int(x / 8), row = int(z / 8);
                for (int rr = std::max(row - 1, 0); rr <= std::min(row + 1, cells - 1); rr++)
                    for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cells - 1); cc++)
                        for (const Statue* s : filed[size_t(rr) * cells + cc]) {
                            if (!in_bale(*s, x, z)) continue;
                            const float lift = s->y - ground(s->x, s->z);
                            low = low || std::fabs(lift) < 0.01f;
                            high = high || std::fabs(lift - 1.5f) < 0.01f;
                        }
            }
            EXPECT_TRUE(low && high) << "from " << d.s[i] << " ft round the loop toward " << k * 15 << " degrees";
        }
}

// From anywhere on the loop, even 10 ft above it (a chase camera over a
// rider on a jump's table), the ground rises above the eye every way before
// it ends: no line of sight below the horizon reaches the edge.
TEST_F(RabbitHillTrack, FromTheLoopTheGroundsEdgeIsOutOfSightEveryWay) {
    const RabbitHill& d = rabbithill_design();
    const float e = g_terrain->extent;
    for (size_t i = 0; i < d.x.size(); i += 20) {
        const float eye = ground(d.x[i], d.z[i]) + 10;
        for (int k = 0; k < 72; k++) {
            const float a = float(k) * float(M_PI) / 36, dx = std::cos(a), dz = std::sin(a);
            bool hidden = false;
            for (float r = 0;; r += 2) {
                const float x = d.x[i] + dx * r, z = d.z[i] + dz * r;
                if (x <= 0 || z <= 0 || x >= e || z >= e) break;
                if (ground(x, z) > eye) {
                    hidden = true;
                    break;
                }
            }
            EXPECT_TRUE(hidden) << "from " << d.s[i] << " ft round the loop toward " << k * 5 << " degrees";
        }
    }
}

// Runs the generator as a program of its own into a temporary directory and compares the outcome
// with the data in the game directory. Anything that varies between runs, such as an unseeded
// random number or a time written into a file, would fail here.
TEST_F(RabbitHillTrack, TheGeneratorWritesTheSameTrackEveryTime) {
    std::string out = tmp.file("again");
    // The quotes keep paths with spaces in one piece when the shell splits the command.
    std::string command = std::string("'") + RL_DATAGEN + "' '" + out + "' '" + tmp.file("stage") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int files = 0;
    // Goes by the files of the game directory, so one that the new run did not write shows up as a
    // difference.
    for (const auto& e : std::filesystem::directory_iterator(std::string(RL_GAME_DIR_PATH) + "/rabbithill")) {
        files++;
        EXPECT_EQ(read_file(out + "/rabbithill/" + e.path().filename().string()), read_file(e.path().string()))
            << e.path();
    }
    // Keeps an empty or half-filled directory from passing.
    EXPECT_GE(files, 14);
}

}  // namespace
