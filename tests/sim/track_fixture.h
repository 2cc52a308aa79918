// Small track folders written by the tests into a data folder of their own,
// and a texture cache stand-in that hands out ids by name, so that readers
// load textures and writers find their names again with no renderer.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/data_folders.h"
#include "files/message.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

// Texture ids are 1 + the index of the name; every name "loads" except those
// containing "missing".
struct FakeTextures {
    static std::vector<std::string>& names() {
        static std::vector<std::string> n;
        return n;
    }
    static unsigned load(const char* name) {
        if (strstr(name, "missing")) return 0;
        auto& n = names();
        for (size_t i = 0; i < n.size(); i++)
            if (n[i] == name) return unsigned(i + 1);
        n.push_back(name);
        return unsigned(n.size());
    }
    static const char* name_of(unsigned id) {
        auto& n = names();
        return id >= 1 && id <= n.size() ? n[id - 1].c_str() : nullptr;
    }
    static unsigned id(const std::string& name) {
        auto& n = names();
        for (size_t i = 0; i < n.size(); i++)
            if (n[i] == name) return unsigned(i + 1);
        return 0;
    }
};

// The newest messages shown, oldest first.
inline std::vector<std::string> recent_messages(int k) {
    std::vector<std::string> out;
    for (int i = k; i >= 1; i--) out.push_back(msg_line_back(i));
    return out;
}

inline bool message_shown(const std::string& text, int within = 10) {
    for (const std::string& m : recent_messages(within))
        if (m == text) return true;
    return false;
}

// A track folder "name" of G x G heights from a function of (column, row).
struct TrackFiles {
    int n = 2;
    float s = 2;
    std::function<float(int, int)> height = [](int, int) { return 0.0f; };
    int tile_types = 2;

    int grid() const { return 2 * (1 << n) + 1; }
    int tiles() const { return 1 << n; }

    std::string hf_inline(float minimum, float maximum) const {
        char header[128];
        snprintf(header, sizeof header, "%d %f %f %f\n:", n, s, minimum, maximum);
        std::string out = header;
        for (int r = 0; r < grid(); r++)
            for (int c = 0; c < grid(); c++) {
                float h = height(c, r);
                float v = maximum > minimum ? (h - minimum) / (maximum - minimum) * 65535.0f + 0.5f : 0.0f;
                unsigned sample = unsigned(v < 0 ? 0 : (v > 65535 ? 65535 : v));
                out += char(sample & 0xff);
                out += char(sample >> 8);
            }
        return out;
    }
    std::string shading(int width, int height_, unsigned char value) const {
        std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height_) + "\n255\n";
        out.append(size_t(width) * height_ * 3, char(value));
        return out;
    }
    std::string tileinfo() const {
        std::string out;
        for (int i = 0; i < tile_types; i++)
            out += "texture @tile" + std::to_string(i) + ".png\nfriction " + std::to_string(1 + i) + " 1\naddtile\n";
        return out;
    }
    std::string tilemap() const {
        std::string out;
        for (int i = 0; i < tiles() * tiles(); i++) out += char(i % tile_types);
        return out;
    }
    // Every required file, with heights ranging over [minimum, maximum].
    void write_ground(const std::string& folder, float minimum, float maximum) const {
        write_file(folder + "/terrain.hf", hf_inline(minimum, maximum));
        write_file(folder + "/shadingx2.ppm", shading(grid(), grid(), 100));
        write_file(folder + "/tileinfo", tileinfo());
        write_file(folder + "/tilemap", tilemap());
    }
};

// Data folders of their own, a fake texture cache and no track loaded.
class TrackTest : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        saved_hooks = sim_render_hooks;
        sim_render_hooks = SimRenderHooks{};
        sim_render_hooks.tex_load = FakeTextures::load;
        sim_render_hooks.tex_name_of = FakeTextures::name_of;
        track_hooks = TrackHooks{};
        g_track.name = nullptr;
    }
    void TearDown() override {
        if (g_track.name) track_free();
        terrain_free(g_terrain);
        sim_render_hooks = saved_hooks;
        DataFolders::TearDown();
    }
    std::string track_dir(const std::string& name) const { return data() + name; }
    // Loads the track folder `name` written under the data folder.
    int load(const char* name) {
        vfs_reset();
        g_track.name = name;
        return track_load();
    }

    SimRenderHooks saved_hooks;
};
