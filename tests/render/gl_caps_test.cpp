/*
 * Checks two functions on plain data, with no OpenGL context made. One looks for a name in a
 * space-separated extension list, the other clears capability flags by three settings. The second
 * test works on the global gl_caps, so it fills the flags afresh before each cut.
 */
#include <gtest/gtest.h>

#include "render/gl_caps.h"

TEST(GlExtensionPresent, FindsWholeWordsOnly) {
    struct Case {
        const char* list;
        const char* name;
        int present;
    } cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_EXT_a GL_ARB_multitexture GL_EXT_b", "GL_ARB_multitexture", 1},
        {"GL_EXT_a GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_extra", "GL_ARB_multitexture", 0},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
        // A partial match first, the whole word behind it.
        {"GL_ARB_multitexture_extra GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_extra GL_ARB_multitexturex", "GL_ARB_multitexture", 0},
        {"", "GL_ARB_multitexture", 0},
        {nullptr, "GL_ARB_multitexture", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_extension_present(c.list, c.name), c.present) << (c.list ? c.list : "(null)");
}

TEST(GlCapsCutDown, ClearsWhatTheSettingsSwitchOff) {
    // The whole struct is reset first, so flags not named here hold their defaults.
    auto all_on = [] {
        gl_caps = GlCapabilities{};
        gl_caps.has_generate_mipmap = gl_caps.has_framebuffer_object = 1;
        gl_caps.has_vertex_shader = gl_caps.has_fragment_shader = gl_caps.has_multitexture = 1;
    };
    all_on();
    gl_caps_cut_down(1, 1, 1);
    // Each flag was set to 1, so a sum of 4 shows that none was cleared.
    EXPECT_EQ(gl_caps.has_generate_mipmap + gl_caps.has_framebuffer_object + gl_caps.has_vertex_shader +
                  gl_caps.has_fragment_shader,
              4);
    all_on();
    gl_caps_cut_down(0, 1, 1);
    EXPECT_EQ(gl_caps.has_generate_mipmap, 0);
    EXPECT_EQ(gl_caps.has_framebuffer_object, 1);
    all_on();
    // The one shader setting, last of the three, clears both the vertex and the fragment flag.
    gl_caps_cut_down(1, 0, 0);
    EXPECT_EQ(gl_caps.has_framebuffer_object, 0);
    EXPECT_EQ(gl_caps.has_vertex_shader, 0);
    EXPECT_EQ(gl_caps.has_fragment_shader, 0);
    EXPECT_EQ(gl_caps.has_multitexture, 1);  // never a setting of its own
}
