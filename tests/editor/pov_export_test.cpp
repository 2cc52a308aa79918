// The scene export: "track.pov" read back with a small reader of the
// grammar it uses (declarations of meshes, unions and the height field),
// its identifiers distinct, and every file it names lying beside it; the
// export writes that file alone, so the saved track comes back as it was
// saved, and a failed export says so and keeps the old scene.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "files/data_folders.h"
#include "files/datastream.h"
#include "files/message.h"
#include "render/model_data.h"

namespace {

struct Declaration {
    std::string name, kind, body;
};

// The top level of the scene: "#declare NAME = KIND { ... }" only, braces
// balanced, every string closed. Empty on a syntax error.
std::vector<Declaration> read_scene(const std::string& text, std::string* error) {
    std::vector<Declaration> out;
    size_t i = 0;
    auto skip_space = [&] {
        while (i < text.size() && isspace((unsigned char)text[i])) i++;
    };
    auto word = [&] {
        skip_space();
        size_t start = i;
        while (i < text.size() && (isalnum((unsigned char)text[i]) || text[i] == '_' || text[i] == '#')) i++;
        return text.substr(start, i - start);
    };
    while (true) {
        skip_space();
        if (i >= text.size()) return out;
        Declaration d;
        if (word() != "#declare") return *error = "expected #declare at " + std::to_string(i), std::vector<Declaration>{};
        d.name = word();
        if (d.name.empty() || isdigit((unsigned char)d.name[0])) return *error = "bad identifier", std::vector<Declaration>{};
        skip_space();
        if (i >= text.size() || text[i++] != '=') return *error = "expected =", std::vector<Declaration>{};
        d.kind = word();
        skip_space();
        if (i >= text.size() || text[i] != '{') return *error = "expected { after " + d.kind, std::vector<Declaration>{};
        const size_t open = i;
        int depth = 0;
        bool in_string = false;
        for (; i < text.size(); i++) {
            const char c = text[i];
            if (c == '"') in_string = !in_string;
            if (in_string) continue;
            if (c == '{') depth++;
            if (c == '}' && --depth == 0) break;
        }
        if (depth != 0 || in_string) return *error = "unbalanced " + d.name, std::vector<Declaration>{};
        d.body = text.substr(open + 1, i - open - 1);
        i++;
        out.push_back(d);
    }
}

std::vector<std::string> quoted_names(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i + 1)) {
        const size_t end = text.find('"', i + 1);
        out.push_back(text.substr(i + 1, end - i - 1));
        i = end;
    }
    return out;
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) n++;
    return n;
}

class PovExport : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        track_free();
        for (const char* name : {"objects/tree-2.vk", "objects/tree_2.vk", "objects/3d.vk"})
            write_file(data() + name, cube_vk());
        write_file(track_dir("t") + "/statues",
                   "[6 0 20] 0 @objects/tree-2.vk @textures/rock.ppm null\n"
                   "[8 0 20] 0.5 @objects/tree-2.vk @bark.png null\n"
                   "[10 0 20] 0 @objects/tree_2.vk @bark.png null\n"
                   "[12 0 20] 0 @objects/3d.vk @bark.png null\n"
                   "[14 0 20] 0 @nothing.vk @bark.png null\n");
        sim_render_hooks.model_get = [](const char* name) { return model_read_file(name); };
        ASSERT_EQ(load("t"), 1);
        // The statue's picture lies beside the scene; "bark.png" does not.
        write_file(home() + "t/textures/rock.ppm", "P6\n1 1\n255\nabc");
    }
    void TearDown() override {
        free_models();
        EditorTest::TearDown();
    }
    static void free_models() {
        for (Statue& s : g_track.objects.statues) {
            if (s.model) model_free(s.model);
            s.model = nullptr;
        }
    }
    void reload() {
        free_models();
        track_free();
        ASSERT_EQ(load("t"), 1);
    }
    // Every file under the track's home folder but the scene, by its path.
    std::map<std::string, std::string> home_files() const {
        std::map<std::string, std::string> out;
        const std::filesystem::path dir = home() + "t";
        if (!std::filesystem::is_directory(dir)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename() != "track.pov")
                out[e.path().lexically_relative(dir).string()] = read_file(e.path().string());
        return out;
    }
    static std::vector<float> heights() {
        const int g = g_terrain->grid_size;
        return std::vector<float>(g_terrain->heights, g_terrain->heights + g * g);
    }
    // The heights of the loaded ground, to the step of its samples.
    static void expect_heights(const std::vector<float>& want) {
        const float step = (g_terrain->max_height - g_terrain->min_height) / 65535.0f + 1e-6f;
        const std::vector<float> got = heights();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) ASSERT_NEAR(got[i], want[i], step) << i;
    }
    // A raise held at the middle, strong enough to lift the ground's maximum.
    static void raise() {
        const float top = g_terrain->max_height;
        editor_set_mode(EDITOR_RAISE);
        for (int i = 0; i < 3; i++) key(']');
        stroke(15.75f, 16, 40);
        ASSERT_GT(g_terrain->max_height, top);
    }
};

TEST_F(PovExport, DeclaresEachModelOnceWithDistinctIdentifiers) {
    key('s');  // the ground's height field comes with the save
    key('p');
    EXPECT_EQ(std::string(editor.status), "Pov!");
    const std::string folder = home() + "t/";
    const std::string text = read_file(folder + "track.pov");
    std::string error;
    const std::vector<Declaration> scene = read_scene(text, &error);
    ASSERT_FALSE(scene.empty()) << error << "\n" << text;
    std::vector<std::string> names, kinds;
    for (const Declaration& d : scene) names.push_back(d.name), kinds.push_back(d.kind);
    EXPECT_EQ(names, (std::vector<std::string>{"tree_2", "tree_2_2", "_3d", "statues", "billboards", "ground"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"mesh2", "mesh2", "mesh2", "union", "union", "height_field"}));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    const std::string& statues = scene[3].body;
    EXPECT_EQ(count_of(statues, "object {"), 4u);  // the statue without a model is left out
    EXPECT_EQ(count_of(statues, "\t\ttree_2\n"), 2u);
    EXPECT_EQ(count_of(statues, "\t\ttree_2_2\n"), 1u);
    EXPECT_NE(statues.find("image_map { ppm \"textures/rock.ppm\"}"), std::string::npos);
    EXPECT_EQ(statues.find("bark"), std::string::npos);
    // The billboards call the macros named after their pictures.
    EXPECT_NE(scene[4].body.find("\ttree()\n"), std::string::npos);
    EXPECT_NE(scene[4].body.find("\tflag()\n"), std::string::npos);
    EXPECT_NE(scene[5].body.find("png \"terrain.png\""), std::string::npos);
    for (const std::string& name : quoted_names(text)) EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
}

TEST_F(PovExport, WritesTheSceneAloneAndTheSavedTrackComesBack) {
    const std::vector<float> shipped = heights();
    const auto untouched = home_files();
    // Edits and an export, no save: the home folder gains the scene only and
    // the track loads as shipped.
    raise();
    key('p');
    EXPECT_EQ(std::string(editor.status), "Pov!");
    EXPECT_TRUE(std::filesystem::exists(home() + "t/track.pov"));
    EXPECT_EQ(home_files(), untouched);
    reload();
    expect_heights(shipped);
    // A save, further edits and an export: the track loads as saved.
    raise();
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const std::vector<float> saved = heights();
    const auto saved_files = home_files();
    raise();
    key('p');
    EXPECT_EQ(std::string(editor.status), "Pov!");
    EXPECT_EQ(home_files(), saved_files);
    reload();
    expect_heights(saved);
}

TEST_F(PovExport, AFailedExportSaysSoAndKeepsTheOldScene) {
    key('s');
    key('p');
    ASSERT_EQ(std::string(editor.status), "Pov!");
    const std::string scene = read_file(home() + "t/track.pov");
    const auto files = home_files();
    raise();  // the ground's scale in the scene changes
    // The scene's meshes alone are longer than the limit.
    with_file_size_limit(400, [] { key('p'); });
    EXPECT_EQ(std::string(editor.status), "Pov failed!");
    EXPECT_NE(strstr(msg_line_back(1), "track.pov"), nullptr) << msg_line_back(1);
    EXPECT_EQ(read_file(home() + "t/track.pov"), scene);
    EXPECT_EQ(home_files(), files);  // and no temporary file left behind
    // A track folder that cannot be made (a plain file in its place).
    std::filesystem::remove_all(home() + "t");
    write_file(home() + "t", "not a folder");
    msg_clear_all();
    key('p');
    EXPECT_EQ(std::string(editor.status), "Pov failed!");
    EXPECT_NE(strstr(msg_line_back(1), "track.pov"), nullptr) << msg_line_back(1);
    EXPECT_EQ(read_file(home() + "t"), "not a folder");
}

TEST_F(PovExport, IdentifiersOfFileNames) {
    struct Case {
        const char* name;
        const char* identifier;
    } cases[] = {{"@objects/tree-2.vk", "tree_2"}, {"@objects/3d.vk", "_3d"}, {"plain", "plain"},
                 {"@a/b.c/d.e.f", "d_e"}};
    for (const Case& c : cases) {
        const std::string path = tmp.file("id");
        DataStream* s = dfile_open_new(path.c_str(), "wb");
        ASSERT_NE(s, nullptr);
        pov_write_identifier(s, c.name);
        ASSERT_EQ(dfile_close(s), 1);
        EXPECT_EQ(read_file(path), c.identifier) << c.name;
    }
}

}  // namespace
