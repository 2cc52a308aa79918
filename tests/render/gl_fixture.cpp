/*
 * Gives each test its own off-screen OpenGL context and reads back what it drew. SetUp builds the
 * chain display, config, pbuffer surface, context, then puts the renderer's global state at a
 * known start; TearDown undoes it. Between them a test draws, and read_frame copies the pixels
 * into frame_, which pixel, mean and save_frame then work from. Those three see the last copy, not
 * the live framebuffer, so a read must follow the drawing.
 */
#include "render/gl_fixture.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <filesystem>

#include "files/png_io.h"
#include "render/gl_caps.h"
#include "render/model.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/texture.h"

// The handles start at EGL's "none" values, so TearDown can tell how far a SetUp that stopped
// early had come.
struct GlTest::Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace {

void* egl_lookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

EGLDisplay software_display() {
    // The software rasteriser on every machine, with few threads: the tests
    // run side by side.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The final 0 keeps a thread count already set in the environment; the 1 in the call above
    // overrides.
    setenv("LP_NUM_THREADS", "2", 0);
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Without the extension the result is the same "no display" value that SetUp asserts on,
    // rather than a call through a null pointer.
    if (!get_display) return EGL_NO_DISPLAY;
    return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Texture and model names belong to the context, which ends with its test:
// the caches forget them, so that no later test is handed a dead name for a
// file an earlier one loaded. The rendering options go back to the
// settings' defaults too.
void forget_context_state() {
    render_options = RenderOptions{};
    for (TextureRecord* r : tex_cache) free(r);
    for (AnimTexture* a : tex_anims) tex_anim_free(a);
    for (Mesh* m : model_cache) model_free(m);
    // The arrays still hold pointers to the records just freed, so they are emptied before
    // anything can look a name up in them.
    grow_array_clear(&tex_cache);
    grow_array_clear(&tex_anims);
    grow_array_clear(&model_cache);
    tex_generation = model_generation = 0;
    tex_bytes_total = 0;
    tex_forget_bound();  // the new context has nothing bound
}

}  // namespace

void GlTest::SetUp() {
    context_ = new Context;
    Context& c = *context_;
    c.display = software_display();
    ASSERT_NE(c.display, EGL_NO_DISPLAY) << "no EGL display";
    EGLint major = 0, minor = 0;
    ASSERT_TRUE(eglInitialize(c.display, &major, &minor)) << "eglInitialize: " << std::hex << eglGetError();
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                        EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 16, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count is checked before config is
    // used.
    ASSERT_TRUE(eglChooseConfig(c.display, config_attributes, &config, 1, &configs) && configs == 1);
    const EGLint surface_attributes[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    c.surface = eglCreatePbufferSurface(c.display, config, surface_attributes);
    ASSERT_NE(c.surface, EGL_NO_SURFACE);
    c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(c.context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(c.display, c.surface, c.surface, c.context));
    forget_context_state();

    // Capabilities and counters are process-wide, so they are cleared before the lookup for this
    // context.
    gl_caps = GlCapabilities{};
    render_stats = RenderStats{};
    gl_load_extensions_with(egl_lookup);
    gl_caps_cut_down(1, 1, 0);  // the default settings: shaders off until a test turns them on
    gl_set_start_state(0);
    glViewport(0, 0, width_, height_);
}

void GlTest::TearDown() {
    if (!context_) return;
    Context& c = *context_;
    forget_context_state();
    if (c.display != EGL_NO_DISPLAY) {
        // EGL puts off destroying a context or surface that is still current, so both are released
        // first.
        eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (c.context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.context);
        if (c.surface != EGL_NO_SURFACE) eglDestroySurface(c.display, c.surface);
        eglTerminate(c.display);
    }
    delete context_;
    context_ = nullptr;
}

int GlTest::use_shaders() {
    // Loads the capabilities again, since SetUp cut them down, and only then builds the shaders.
    gl_load_extensions_with(egl_lookup);
    return shader_init_all();
}

void GlTest::read_frame() {
    glFinish();
    frame_.assign(size_t(width_) * size_t(height_) * 3, 0);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, frame_.data());
}

// Rows run from the bottom up, as glReadPixels delivers them, so y = 0 is the lowest. In a frame 4
// wide, (2, 1) starts at byte (1 * 4 + 2) * 3 = 18. The caller keeps x and y inside the frame.
GlRgb GlTest::pixel(int x, int y) const {
    const unsigned char* p = &frame_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    return GlRgb{p[0], p[1], p[2]};
}

// x1 and y1 are exclusive: 0, 0, 2, 2 averages four pixels. Division drops the fraction, and an
// empty rectangle gives black.
GlRgb GlTest::mean(int x0, int y0, int x1, int y1) const {
    long sum[3] = {0, 0, 0}, n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++, n++) {
            GlRgb p = pixel(x, y);
            sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
    if (n == 0) return GlRgb{0, 0, 0};
    return GlRgb{int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)};
}

std::string GlTest::save_frame(const char* suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix + ".png";
    // Parameterised tests have slashes in their names, which would otherwise be taken as folders.
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::create_directories(RL_TEST_FRAMES_DIR);
    std::string path = std::string(RL_TEST_FRAMES_DIR) + "/" + name;
    EXPECT_TRUE(img_write_png_rgb(path.c_str(), frame_.data(), width_, height_)) << path;
    return path;
}

std::string GlTest::capture(const char* suffix) {
    read_frame();
    return save_frame(suffix);
}

::testing::AssertionResult rgb_near(const GlRgb& got, const GlRgb& want, int tolerance) {
    // Each channel is judged alone and the limit is included: with tolerance 2, a wanted 100
    // accepts 98 to 102.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ") within "
                                         << tolerance;
}
