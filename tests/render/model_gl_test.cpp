// Models drawn and cached on the software rasteriser.
#include "render/gl_caps.h"
#include "render/gl_data_fixture.h"
#include "render/model_data.h"
#include "render/shaders.h"

namespace {

const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float ORIGIN[3] = {0, 0, 0};
// Matches the 5 units by which set_up_lit_view() pushes the model away from the viewer.
const float EYE[3] = {0, 0, 5};

// Light 0 from the front right, as a direction; white materials, no fog.
// Ambient 0.2 + global ambient 0.1 and diffuse 0.6 x 0.8 light a face
// toward the eye to 0.78 of white.
constexpr int LIT_FRONT = 199;

// Leaves the modelview matrix current and holding the shift to the model, so a caller can add
// rotations that turn the model alone. With the near and far planes at 1 and 10, the cube, 4 to 6
// units away, is not clipped.
void set_up_lit_view(GLuint white) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = {0.6f, 0.0f, 0.8f, 0.0f};
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1}, global[4] = {0.1f, 0.1f, 0.1f, 1};
    const GLfloat white_material[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    // GL transforms a light position by the modelview matrix of the moment. Setting it while that
    // is the identity fixes the light to the eye; after the shift and rotations it would turn with
    // the model. The zero w makes it a direction, and its unit length gives the 0.8 for a face
    // toward the eye.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white_material);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white_material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white_material);
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
    glFogf(GL_FOG_DENSITY, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTranslatef(0, 0, -5);
}

// A single texel gives the whole surface one colour, so the measured shade depends on the lighting
// and not on texture coordinates.
GLuint solid_texture(unsigned char r, unsigned char g, unsigned char b) {
    const unsigned char pixel[3] = {r, g, b};
    return tex_create(pixel, 1, 1, 3, 0, 0);
}

}  // namespace

class LitModel : public GlDataTest {
protected:
    // The cube's front face, drawn by the given program (0: fixed function).
    GlRgb front_face(int program, const char* suffix) {
        write("cube.vk", cube_vk());
        Mesh* cube = model_get("@cube.vk");
        // ASSERT_NE cannot be used in a function that returns a value, so a failed load is
        // recorded here and black is returned, which then fails the caller's colour check too.
        EXPECT_NE(cube, nullptr);
        if (!cube) return GlRgb{0, 0, 0};
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_up_lit_view(solid_texture(255, 255, 255));
        shader_use(program);
        model_draw_plain(cube, EYE, ORIGIN, IDENTITY);
        shader_use(SHADER_FIXED);
        capture(suffix);
        // The square lies well inside the face, so neither its edges nor the background enter the
        // mean.
        return mean(48, 48, 80, 80);
    }
};

TEST_F(LitModel, FixedFunctionLighting) {
    EXPECT_TRUE(rgb_near(front_face(SHADER_FIXED, ""), GlRgb{LIT_FRONT, LIT_FRONT, LIT_FRONT}, 3));
    // The cube fills the middle half of the frame and nothing else.
    EXPECT_TRUE(rgb_near(pixel(4, 4), GlRgb{50, 153, 204}, 1));
    // All six faces count, hidden ones too: 6 x 4 corners and 6 x 2 triangles.
    EXPECT_EQ(render_stats.model_vertices, 24);
    EXPECT_EQ(render_stats.model_polygons, 12);
    EXPECT_NE(model_cache[0]->display_list, 0u);
}

TEST_F(LitModel, ThePerPixelProgramLightsTheSame) {
    ASSERT_EQ(use_shaders(), 1);
    EXPECT_TRUE(rgb_near(front_face(SHADER_LIT, ""), GlRgb{LIT_FRONT, LIT_FRONT, LIT_FRONT}, 3));
}

TEST_F(LitModel, AFlatNormalMapChangesNothing) {
    ASSERT_EQ(use_shaders(), 1);
    // Bytes 128, 128, 255 decode to almost exactly (0, 0, 1). The 128s are slightly above zero, so
    // the tolerance is one step wider than in the other lighting tests.
    const GLuint flat = solid_texture(128, 128, 255);
    gl_ext.ActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, flat);
    // Unit 0 must be active again, because set_up_lit_view() binds the white texture to whichever
    // unit is current and would replace the normal map.
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_TRUE(rgb_near(front_face(SHADER_NORM_LIT, ""), GlRgb{LIT_FRONT, LIT_FRONT, LIT_FRONT}, 4));
    // A normal map that tilts the face away from the light darkens it.
    // Along the tangent, which the flipped v turns to eye-space -x here.
    const GLuint tilted = solid_texture(255, 128, 128);
    gl_ext.ActiveTextureARB(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, tilted);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
    const GlRgb dark = front_face(SHADER_NORM_LIT, "-tilted");
    // The light comes from +x, so a normal along -x gets no diffuse light. Only the ambient 0.3
    // remains, about 77 of 255.
    EXPECT_LT(dark.r, 100);
}

TEST_F(LitModel, ImmediateModeAndArraysDrawWhatTheListDraws) {
    write("cube.vk", cube_vk());
    Mesh* cube = model_get("@cube.vk");
    ASSERT_NE(cube, nullptr);
    glDeleteLists(cube->display_list, 1);
    // Clearing the field as well as the list makes the draw fall back to arrays or immediate mode
    // instead of calling a deleted list.
    cube->display_list = 0;
    for (int immediate : {0, 1}) {
        render_options.no_vertex_arrays = immediate;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_up_lit_view(solid_texture(255, 255, 255));
        model_draw_plain(cube, EYE, ORIGIN, IDENTITY);
        capture(immediate ? "-immediate" : "-arrays");
        EXPECT_TRUE(rgb_near(mean(48, 48, 80, 80), GlRgb{LIT_FRONT, LIT_FRONT, LIT_FRONT}, 3)) << immediate;
    }
}

TEST_F(LitModel, TheLitPassStopsAtTheFirstReflectiveBlock) {
    // Block 1 lit (the cube), block 2 reflective, block 3 lit but hidden: a
    // second cube moved far to the left.
    std::string cube = cube_vk();
    std::string body = cube.substr(4);  // without "VK1\n"
    // Swaps the first two header numbers: "16.000000 0 0.000000 ..." becomes "-1 1 0.000000 ...".
    // A shininess of -1 marks the block as reflective, and the 1 is its strength.
    std::string reflective = "-1 1" + body.substr(body.find(' ', body.find(' ') + 1));
    write("three.vk", "VK1\n" + body + reflective + body);
    Mesh* m = model_get("@three.vk");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next, nullptr);
    ASSERT_NE(m->next->next, nullptr);
    EXPECT_EQ(m->has_reflective, 1);
    EXPECT_EQ(model_has_reflective(m), 1);
    set_up_lit_view(solid_texture(255, 255, 255));
    model_draw_plain(m, EYE, ORIGIN, IDENTITY);
    // The three blocks hold 36 triangles in all, so 12 means the pass ended after block 1 and did
    // not resume at block 3.
    EXPECT_EQ(render_stats.model_polygons, 12);
    // Counting starts afresh so that the next figure belongs to the reflective pass alone.
    render_stats = RenderStats{};
    model_draw_reflective_plain(m, EYE, ORIGIN, IDENTITY);
    EXPECT_EQ(render_stats.model_polygons, 12);
    // Without shaders the reflective block is drawn from fresh texture
    // coordinates, so it has no display list.
    EXPECT_EQ(m->next->display_list, 0u);
    EXPECT_NE(m->next->next->display_list, 0u);

    // A reflective block first hides every later block from the lit pass.
    write("first.vk", "VK1\n" + reflective + body);
    Mesh* first = model_get("@first.vk");
    ASSERT_NE(first, nullptr);
    render_stats = RenderStats{};
    model_draw_plain(first, EYE, ORIGIN, IDENTITY);
    EXPECT_EQ(render_stats.model_polygons, 0);
}

using ModelCache = GlDataTest;

TEST_F(ModelCache, OneCopyPerNameWithItsLodChain) {
    write("m.vk", cube_vk());
    // Variants 3 and 5 leave gaps in the numbering; the chain must skip the absent ones and run in
    // ascending order.
    write("m_lod3.vk", cube_vk());
    write("m_lod5.vk", cube_vk());
    Mesh* m = model_get("@m.vk");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next_lod, nullptr);
    EXPECT_EQ(m->next_lod->lod_index, 3);
    ASSERT_NE(m->next_lod->next_lod, nullptr);
    EXPECT_EQ(m->next_lod->next_lod->lod_index, 5);
    EXPECT_EQ(m->next_lod->next_lod->next_lod, nullptr);
    EXPECT_EQ(model_get("@m.vk"), m);
    EXPECT_EQ(model_get("@M.VK"), m);
    EXPECT_STREQ(msg_line_back(1), "Warning: case mismatch on '@M.VK'");
    // The detail variants hang from their base model and take no cache entries of their own, and
    // the differently cased name found the same entry.
    EXPECT_EQ(model_cache.count, 1);
    EXPECT_STREQ(model_name(m), "@m.vk");
    EXPECT_EQ(model_get("@none.vk"), nullptr);
    EXPECT_EQ(model_cache.count, 1);
}

TEST_F(ModelCache, PurgeFreesWhatTheNewTrackDidNotAskFor) {
    for (const char* name : {"a.vk", "b.vk", "c.vk"}) write(name, cube_vk());
    model_get("@a.vk");  // generation 0: kept
    model_generation = 1;
    model_get("@b.vk");
    Mesh* c = model_get("@c.vk");
    model_generation = 2;
    // Asking again returns the same copy and renews its generation from 1 to 2. That alone saves
    // it from the purge, while b stays at 1 and is freed.
    EXPECT_EQ(model_get("@c.vk"), c);
    render_options.debug_level = 1;
    model_purge_unused();
    ASSERT_EQ(model_cache.count, 2);
    EXPECT_STREQ(model_cache[0]->name, "@a.vk");
    EXPECT_STREQ(model_cache[1]->name, "@c.vk");
    EXPECT_STREQ(msg_line_back(1), "deleting model @b.vk");
}

TEST_F(LitModel, ATurnedCubeLooksTheSameWithShadersOnAndOff) {
    write("cube.vk", cube_vk(16.0f, 0.5f));
    Mesh* cube = model_get("@cube.vk");
    ASSERT_NE(cube, nullptr);
    auto draw = [&](int program, const char* suffix) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        set_up_lit_view(solid_texture(230, 180, 90));
        // The rotations follow the light setup, so the faces turn under a light that stays fixed
        // to the eye.
        glRotatef(25, 1, 0, 0);
        glRotatef(-35, 0, 1, 0);
        shader_use(program);
        model_draw_plain(cube, EYE, ORIGIN, IDENTITY);
        shader_use(SHADER_FIXED);
        capture(suffix);
        // Returned by value, since the next capture overwrites the frame that the comparison still
        // needs.
        return frame_;
    };
    const std::vector<unsigned char> fixed = draw(SHADER_FIXED, "-fixed");
    ASSERT_EQ(use_shaders(), 1);
    const std::vector<unsigned char> lit = draw(SHADER_LIT, "-shaders");
    long difference = 0;
    for (size_t i = 0; i < fixed.size(); i++) difference += std::abs(int(fixed[i]) - int(lit[i]));
    // This is the mean difference per colour byte over the whole frame, so a few differing edge
    // pixels are tolerated.
    EXPECT_LT(double(difference) / double(fixed.size()), 2.0);
    // Three faces in view, each lit differently: the top, the front, the side.
    EXPECT_TRUE(rgb_near(mean(62, 62, 66, 66), pixel(64, 64), 2));
    // The left sample is the cube's front, the right one its +x side. The cosines to the light are
    // about 0.34 for the top, 0.25 for the left and 0.91 for the right, so equal shades would mean
    // the normals were not turned with the model.
    const GlRgb top = pixel(64, 100), left = pixel(44, 56), right = pixel(84, 56);
    EXPECT_NE(top.r, left.r);
    EXPECT_NE(left.r, right.r);
}
