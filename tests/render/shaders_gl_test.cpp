// The probe and the shader programs on the software rasteriser.
#include <cstring>
#include <string>
#include <vector>

#include "render/gl_caps.h"
#include "render/gl_fixture.h"
#include "render/render_state.h"
#include "render/shaders.h"

#include <EGL/egl.h>

using ProbeTest = GlTest;

TEST_F(ProbeTest, FindsTheDriversStringsExtensionsAndUnits) {
    EXPECT_NE(std::string(gl_caps.renderer).find("llvmpipe"), std::string::npos) << gl_caps.renderer;
    EXPECT_STRNE(gl_caps.version, "NULL");
    EXPECT_EQ(gl_caps.has_multitexture, 1);
    EXPECT_GE(gl_caps.texture_units, 3);
    EXPECT_EQ(gl_caps.has_framebuffer_object, 1);
    EXPECT_NE(gl_ext.ActiveTextureARB, nullptr);
    EXPECT_NE(gl_ext.CreateShaderObjectARB, nullptr);
    EXPECT_NE(gl_ext.GenerateMipmapEXT, nullptr);
    // The fixture starts with shaders off, as the default settings do.
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
    EXPECT_EQ(shader_init_all(), 0);
}

TEST_F(ProbeTest, StartStateIsWhatStartUpSets) {
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_NEAR(clear[0], 0.196078f, 1e-5);
    EXPECT_NEAR(clear[1], 0.6f, 1e-5);
    EXPECT_NEAR(clear[2], 0.8f, 1e-5);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint unpack = 0, pack = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    EXPECT_EQ(unpack, 1);
    EXPECT_EQ(pack, 1);
    // Checks the colour in a drawn frame as well as in the state: 0.196078 * 255 = 50, 0.6 * 255 =
    // 153 and 0.8 * 255 = 204, within one step for rounding.
    glClear(GL_COLOR_BUFFER_BIT);
    capture();
    EXPECT_TRUE(rgb_near(pixel(64, 64), GlRgb{50, 153, 204}, 1));
}

using ShaderTest = GlTest;

TEST_F(ShaderTest, BuildsAllFiveAndSetsTheSamplers) {
    ASSERT_EQ(use_shaders(), 1);
    for (int i = SHADER_LIT; i <= SHADER_NORM_SPEC_LIT; i++) {
        EXPECT_NE(gl_caps.program[i], 0u) << i;
        EXPECT_NE(gl_caps.vertex_shader[i], 0u) << i;
    }
    EXPECT_EQ(gl_caps.program[0], 0u);
    EXPECT_EQ(gl_caps.current_program, SHADER_FIXED);
    EXPECT_EQ(render_stats.shader_changes, 4);  // three programs given samplers, then back to fixed
    // A sampler's value is the index of the texture unit it reads, so the units are asked back
    // from GL itself rather than taken from the shader code's own records.
    auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(eglGetProcAddress("glGetUniformivARB"));
    GLint unit = -1;
    GLhandleARB spec = gl_caps.program[SHADER_NORM_SPEC_LIT];
    get_uniform(spec, gl_ext.GetUniformLocationARB(spec, "smap"), &unit);
    EXPECT_EQ(unit, 2);
    get_uniform(spec, gl_ext.GetUniformLocationARB(spec, "nmap"), &unit);
    EXPECT_EQ(unit, 1);
}

TEST_F(ShaderTest, UseCountsOnlyRealSwitches) {
    ASSERT_EQ(use_shaders(), 1);
    // The build switches programs to set their samplers and has already counted that, so the
    // counter starts again from 0.
    render_stats.shader_changes = 0;
    // None of these three calls may count: the fixed pipeline is already current, and 6 and -1
    // name no program.
    shader_use(SHADER_FIXED);
    shader_use(6);
    shader_use(-1);
    EXPECT_EQ(render_stats.shader_changes, 0);
    shader_use(SHADER_LIT);
    shader_use(SHADER_LIT);
    EXPECT_EQ(render_stats.shader_changes, 1);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLhandleARB(current), gl_caps.program[SHADER_LIT]);
    shader_use(SHADER_FIXED);
    EXPECT_EQ(render_stats.shader_changes, 2);
}

// Records every object the build makes, to see afterwards that none is left.
std::vector<GLhandleARB> made;
// The replacement functions below are lambdas stored in plain function pointers, which cannot
// capture, so the real entry points have to live at file scope.
PFNGLCREATESHADEROBJECTARBPROC real_create_shader;
PFNGLCREATEPROGRAMOBJECTARBPROC real_create_program;

TEST_F(ShaderTest, AFailedLinkLeavesNoObjectBehind) {
    // Loads the entry points here, so that the two create functions can be wrapped before
    // shader_build_programs makes its objects.
    gl_load_extensions_with([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
    ASSERT_EQ(gl_caps.has_fragment_shader, 1);
    made.clear();
    real_create_shader = gl_ext.CreateShaderObjectARB;
    real_create_program = gl_ext.CreateProgramObjectARB;
    gl_ext.CreateShaderObjectARB = [](GLenum kind) { return made.emplace_back(real_create_shader(kind)); };
    gl_ext.CreateProgramObjectARB = [] { return made.emplace_back(real_create_program()); };

    std::vector<ShaderSource> sources(shader_sources(), shader_sources() + 5);
    // The fourth program compiles but cannot link: its fragment shader calls
    // a function nobody defines.
    sources[3].fragment = "vec4 nowhere();\nvoid main() { gl_FragColor = nowhere(); }\n";
    EXPECT_EQ(shader_build_programs(sources.data()), 0);
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
    // The three programs built before the failure must be gone too; the OR is 0 only when all
    // three handles are.
    for (int i = 0; i < SHADER_PROGRAMS; i++)
        EXPECT_EQ(gl_caps.program[i] | gl_caps.vertex_shader[i] | gl_caps.fragment_shader[i], 0u) << i;
    EXPECT_EQ(made.size(), 4u * 3u);  // two shaders and a program each, the fourth one failing
    // Errors left over from the build would be mistaken for the answers of the queries below, so
    // they are drained first.
    while (glGetError() != GL_NO_ERROR) {
    }
    for (GLhandleARB h : made) {
        GLint type = 0;
        // Querying a deleted object gives GL_INVALID_VALUE, while a shader still attached to a
        // living program keeps answering even after its deletion was asked for. Reading the error
        // also clears it for the next handle.
        gl_ext.GetObjectParameterivARB(h, GL_OBJECT_TYPE_ARB, &type);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE)) << "object " << h << " is still there";
    }
}
