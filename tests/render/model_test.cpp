// ".vk" reading, tangents, skinning, the level of detail and the export,
// without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/datastream.h"
#include "render/model.h"
#include "render/model_data.h"
#include "render/render_state.h"
#include "support/tmpdir.h"

namespace {

class VkFiles : public ::testing::Test {
protected:
    Mesh* read(const std::string& text) {
        std::string path = tmp.file("m" + std::to_string(serial++) + ".vk");
        std::ofstream(path, std::ios::binary) << text;
        return model_read_file(path.c_str());
    }
    void TearDown() override {
        for (Mesh* m : made) free_blocks(m);
    }
    Mesh* keep(Mesh* m) { return made.push_back(m), m; }
    // No GL here: the blocks have no display lists.
    static void free_blocks(Mesh* m) {
        while (m) {
            Mesh* next = m->next;
            free(m);
            m = next;
        }
    }
    int blocks(const Mesh* m) {
        int n = 0;
        for (; m; m = m->next) n++;
        return n;
    }
    TempDir tmp;
    int serial = 0;
    std::vector<Mesh*> made;
};

// A lit block, then a reflective one.
const char* const TWO_BLOCKS =
    "VK1\n"
    "8 0 0.5 0.25 0.125 3 1\n"
    "0 0 0  0 0 1  0 0\n"
    "1 0 0  0 0 1  1 0\n"
    "0 1 0  0 0 1  0 0.25\n"
    "0 1 2\n"
    "-1 0.75 1 1 1 3 1\n"
    "0 0 0 0 1 0 0 0  1 0 0 0 1 0 1 0  0 0 1 0 1 0 0 1\n"
    "2 1 0\n";

}  // namespace

TEST_F(VkFiles, ReadsBlocksInFileOrder) {
    Mesh* m = keep(read(TWO_BLOCKS));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(blocks(m), 2);
    EXPECT_EQ(m->vertex_count, 3);
    EXPECT_EQ(m->triangle_count, 1);
    EXPECT_EQ(m->bones_per_vertex, 0);
    EXPECT_EQ(m->weights, nullptr);
    EXPECT_FLOAT_EQ(m->shininess, 8.0f);
    EXPECT_FLOAT_EQ(m->specular[0], 0.5f);
    EXPECT_FLOAT_EQ(m->specular[2], 0.125f);
    EXPECT_FLOAT_EQ(m->specular[3], 1.0f);
    EXPECT_FLOAT_EQ(m->texcoords[5], 0.75f);  // v flipped
    EXPECT_FLOAT_EQ(m->positions[6 + 1], 1.0f);
    EXPECT_EQ(m->has_reflective, 1);  // the file has a reflective block
    const Mesh* r = m->next;
    EXPECT_FLOAT_EQ(r->shininess, -1.0f);
    EXPECT_FLOAT_EQ(r->specular[3], 0.75f);  // the reflection strength
    EXPECT_EQ(r->has_reflective, 1);
    EXPECT_EQ(r->triangles[0], 2u);
    EXPECT_STREQ(m->name, r->name);
    EXPECT_NE(std::string(m->name).find(".vk"), std::string::npos);
}

TEST_F(VkFiles, VersionTwoNormalisesWeights) {
    Mesh* m = keep(read("VK2 3 bones\n"
                        "4 0 1 1 1 2 0\n"
                        "0 0 0 0 1 0 0 0  1 1 2\n"
                        "1 0 0 0 1 0 0 0  0 0 0\n"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bones_per_vertex, 3);
    EXPECT_FLOAT_EQ(m->weights[0], 0.25f);
    EXPECT_FLOAT_EQ(m->weights[2], 0.5f);
    for (int k = 3; k < 6; k++) EXPECT_FLOAT_EQ(m->weights[k], 1.0f / 3.0f);
    // The rest pose follows the drawn one.
    EXPECT_FLOAT_EQ(m->positions[2 * 3 + 3], 1.0f);
    EXPECT_FLOAT_EQ(m->normals[2 * 3 + 1], 1.0f);
}

TEST_F(VkFiles, ReadsTheHeaderlessForm) {
    Mesh* m = keep(read("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(blocks(m), 1);
    EXPECT_FLOAT_EQ(m->shininess, 32.0f);
    EXPECT_FLOAT_EQ(m->specular[0], 1.0f);
    EXPECT_FLOAT_EQ(m->specular[3], 1.0f);
    EXPECT_EQ(m->has_reflective, 0);
    EXPECT_EQ(read("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0\n0 1 2\n"), nullptr);
    EXPECT_EQ(read("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1\n"), nullptr);
}

TEST_F(VkFiles, DamagedFilesAndBlocks) {
    const std::string good_block = "8 0 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n";
    struct Case {
        const char* what;
        std::string text;
        int blocks;  // 0: refused
    } cases[] = {
        {"version 3", "VK3\n" + good_block + "0 1 2\n", 0},
        {"no blocks", "VK1\n", 0},
        {"an index past the vertices", "VK1\n" + good_block + "0 1 3\n", 0},
        {"a negative index", "VK1\n" + good_block + "0 -1 2\n", 0},
        {"a bad second block", "VK1\n" + good_block + "0 1 2\n" + good_block + "0 1 7\n", 1},
        {"a short second block", "VK1\n" + good_block + "0 1 2\n8 0 1 1 1 3 1\n0 0 0\n", 1},
        {"a huge vertex count", "VK1\n8 0 1 1 1 2000000000 1\n0 0 0 0 0 1 0 0\n", 0},
        {"a huge triangle count", "VK1\n8 0 1 1 1 3 2000000000\n", 0},
        {"a negative count", "VK1\n8 0 1 1 1 -3 1\n", 0},
        {"too many bones", "VK2 1000 x\n" + good_block, 0},
        {"a headerless huge count", "2000000000 2000000000\n", 0},
        {"an empty file", "", 0},
        {"two good blocks", "VK1\n" + good_block + "0 1 2\n" + good_block + "2 1 0\n", 2},
    };
    for (const Case& c : cases) {
        Mesh* m = keep(read(c.text));
        EXPECT_EQ(blocks(m), c.blocks) << c.what;
    }
}

TEST(ModelLod, VariantNames) {
    EXPECT_EQ(model_lod_name("a/bike.vk", 0), "a/bike_lod0.vk");
    EXPECT_EQ(model_lod_name("@statues/hay.bale.vk", 7), "@statues/hay.bale_lod7.vk");
    EXPECT_EQ(model_lod_name("@noext", 3), "");
}

TEST(ModelLod, SwitchDistancesArePowersOfTwoScaledAndBiased) {
    Mesh base{}, lod3{}, lod5{};
    base.next_lod = &lod3;
    lod3.lod_index = 3;
    lod3.next_lod = &lod5;
    lod5.lod_index = 5;
    const float eye[3] = {0, 0, 0};
    auto at = [&](float distance, float scale, float bias) {
        render_options.lod_scale = scale;
        render_options.lod_bias = bias;
        const float p[3] = {0, 0, distance};
        return model_choose_lod(&base, eye, p);
    };
    struct Case {
        float distance, scale, bias;
        Mesh* want;
    } cases[] = {
        {7.9f, 1, 0, &base}, {8.0f, 1, 0, &lod3}, {31.9f, 1, 0, &lod3}, {32.0f, 1, 0, &lod5},
        {5.9f, 1, 2, &base}, {6.0f, 1, 2, &lod3}, {30.0f, 1, 2, &lod5}, {4.0f, 2, 0, &lod3},
        {0.0f, 1, 8, &lod3}, {0.0f, 1, 40, &lod5},  // a switch distance not above 0 is passed at once
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.distance, c.scale, c.bias), c.want) << c.distance << " x " << c.scale << " bias " << c.bias;
    render_options = RenderOptions{};
}

namespace {

// A block of the given triangles over the positions and texture coordinates.
struct TestBlock {
    TestBlock(std::vector<float> p, std::vector<float> uv, std::vector<unsigned> t, int bones = 0)
        : positions(std::move(p)), texcoords(std::move(uv)), triangles(std::move(t)) {
        const size_t V = positions.size() / 3, copies = bones ? 2 : 1;
        positions.resize(3 * V * copies);
        normals.assign(3 * V * copies, 0.0f);
        tangents.assign(3 * V * copies, 0.0f);
        if (bones) std::copy(positions.begin(), positions.begin() + 3 * V, positions.begin() + 3 * V);
        m.vertex_count = int(V);
        m.triangle_count = int(triangles.size() / 3);
        m.bones_per_vertex = bones;
        m.positions = positions.data();
        m.normals = normals.data();
        m.tangents = tangents.data();
        m.texcoords = texcoords.data();
        m.triangles = triangles.data();
    }
    std::vector<float> positions, normals, tangents, texcoords, weights;
    std::vector<unsigned> triangles;
    Mesh m{};
};

}  // namespace

TEST(ModelTangents, FollowTheTextureAndKeepTheirHandedness) {
    // u along +x in both; the second mirrors u and the geometry with it.
    TestBlock a({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
    model_compute_tangents(&a.m);
    EXPECT_NEAR(a.tangents[0], 1.0f, 1e-6);
    EXPECT_NEAR(a.tangents[1], 0.0f, 1e-6);
    TestBlock b({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, -1, 0, 0, 1}, {0, 1, 2});
    model_compute_tangents(&b.m);
    EXPECT_NEAR(b.tangents[0], 1.0f, 1e-6);  // negated back by the handedness test
    EXPECT_NEAR(b.tangents[3 * 2 + 0], 1.0f, 1e-6);
}

TEST(ModelTangents, DegenerateTextureCoordinatesGiveATinyTangentAlongTheLongerEdge) {
    // Triangle 0 (0, 1, 2) has one texture point; triangle 1 (0, 3, 4) is
    // sound, with u along +z. Vertex 1 has only the degenerate one.
    TestBlock t({0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 1, 0, 0, 1},
                {0, 1, 2, 0, 3, 4});
    model_compute_tangents(&t.m);
    EXPECT_NEAR(t.tangents[3 * 1 + 1], 1.0f, 1e-6);  // along the longer edge, normalised
    // At the shared vertex the sound triangle decides.
    EXPECT_NEAR(t.tangents[2], 1.0f, 1e-5);
    // A triangle with no extent at all points along x.
    TestBlock z({1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {0, 1, 2});
    model_compute_tangents(&z.m);
    EXPECT_NEAR(z.tangents[0], 1.0f, 1e-6);
}

TEST(ModelSkinning, BlendsBonesFromTheRestPose) {
    TestBlock s({1, 0, 0, 2, 0, 0}, {0, 0, 0, 0}, {}, 2);
    s.weights = {1, 0, 0.5f, 0.5f};
    s.m.weights = s.weights.data();
    for (int v = 0; v < 2; v++) s.normals[3 * v + 2] = 1, s.normals[6 + 3 * v + 2] = 1;  // rest normals +z
    // Bone 0: identity at pivot 0, moved by (0, 10, 0). Bone 1: a quarter turn
    // about y (x goes to +z, z to -x) about pivot (1, 0, 0), placed at (1, 0, 0).
    const float pivots[6] = {0, 0, 0, 1, 0, 0};
    const float places[6] = {0, 10, 0, 1, 0, 0};
    const float matrices[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, -1, 0, 0};
    model_skin(&s.m, pivots, places, matrices, 2);
    EXPECT_FLOAT_EQ(s.positions[0], 1.0f);
    EXPECT_FLOAT_EQ(s.positions[1], 10.0f);
    // Vertex 1: half of (2, 10, 0) and half of (1, 0, 1).
    EXPECT_FLOAT_EQ(s.positions[3], 1.5f);
    EXPECT_FLOAT_EQ(s.positions[4], 5.0f);
    EXPECT_FLOAT_EQ(s.positions[5], 0.5f);
    // Its normal: half of +z and half of -x, normalised.
    EXPECT_NEAR(s.normals[3], -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(s.normals[5], std::sqrt(0.5f), 1e-6);
    // The rest pose stays.
    EXPECT_FLOAT_EQ(s.positions[6 + 3], 2.0f);

    // Another bone count leaves the pose as it was.
    const std::vector<float> before = s.positions;
    const float three[27] = {};
    model_skin(&s.m, pivots, places, three, 3);
    EXPECT_EQ(s.positions, before);
}

TEST(ModelReflection, PolarCoordinatesOfTheReflectedView) {
    // One vertex at the object's origin facing the eye along +z: the view
    // bounces straight back, to the horizon at +z.
    TestBlock r({0, 0, 0}, {0, 0}, {});
    r.normals = {0, 0, 1};
    r.m.normals = r.normals.data();
    const float eye[3] = {0, 0, 10}, at[3] = {0, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    model_reflect_texcoords(&r.m, eye, at, identity);
    EXPECT_NEAR(r.texcoords[0], 0.5f, 1e-6);
    EXPECT_NEAR(r.texcoords[1], 0.75f, 1e-6);
    // The object turned a quarter about y (its +z faces world +x), the eye
    // on world +x: the reflection leaves along world +x.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float eye_x[3] = {10, 0, 0};
    model_reflect_texcoords(&r.m, eye_x, at, turned);
    EXPECT_NEAR(r.texcoords[0], 0.75f, 1e-6);
    EXPECT_NEAR(r.texcoords[1], 0.5f, 1e-6);
}

TEST_F(VkFiles, ExportsTheFirstBlockAsAMesh2) {
    Mesh* m = keep(read(TWO_BLOCKS));
    ASSERT_NE(m, nullptr);
    const std::string path = tmp.file("out.pov");
    DataStream* out = dfile_open_new(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    model_export_pov(m, out);
    ASSERT_EQ(dfile_close(out), 1);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(),
              "mesh2 {\n"
              "\tvertex_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,0.000000>,\n\t\t<1.000000,0.000000,0.000000>,\n"
              "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
              "\tnormal_vectors {\n\t\t3\n"
              "\t\t<0.000000,0.000000,1.000000>,\n\t\t<0.000000,0.000000,1.000000>,\n"
              "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
              "\tuv_vectors {\n\t\t3\n"
              "\t\t<0.000000,1.000000>,\n\t\t<1.000000,1.000000>,\n\t\t<0.000000,0.750000>\n\t}\n"
              "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
              "}\n");
}
