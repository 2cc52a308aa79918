/*
 * Probes the current GL context into two globals that the renderer shares: gl_caps with strings
 * and flags, gl_ext with function pointers. gl_load_extensions_with fills both and needs a current
 * context; gl_caps_cut_down may then clear flags, so it has to run after the probe, which would
 * set them again. Callers test a flag before going through the matching pointers, since the
 * pointers are fetched whatever the flags say. The last two functions set GL state, one for a
 * texture unit and one for the start.
 */
#include "render/gl_caps.h"

#include <cstring>

#include "platform/log.h"
#include "platform/window.h"
#include "render/texture.h"

GlCapabilities gl_caps;
GlEntryPoints gl_ext;

namespace {

// The text "NULL" replaces a null result, so a later search such as strstr on gl_caps.renderer has
// a string to read.
const char* gl_string_or_null(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "NULL";
}

template <class F>
void fetch(F* slot, GlProcLookup lookup, const char* name) {
    *slot = reinterpret_cast<F>(lookup(name));
}

void fetch_entry_points(GlProcLookup lookup) {
    GlEntryPoints& e = gl_ext;
    fetch(&e.ActiveTextureARB, lookup, "glActiveTextureARB");
    fetch(&e.ClientActiveTextureARB, lookup, "glClientActiveTextureARB");
    fetch(&e.MultiTexCoord3fvARB, lookup, "glMultiTexCoord3fvARB");
    fetch(&e.GenFramebuffersEXT, lookup, "glGenFramebuffersEXT");
    fetch(&e.BindFramebufferEXT, lookup, "glBindFramebufferEXT");
    fetch(&e.FramebufferTexture2DEXT, lookup, "glFramebufferTexture2DEXT");
    fetch(&e.CheckFramebufferStatusEXT, lookup, "glCheckFramebufferStatusEXT");
    fetch(&e.DeleteFramebuffersEXT, lookup, "glDeleteFramebuffersEXT");
    fetch(&e.GenerateMipmapEXT, lookup, "glGenerateMipmapEXT");
    fetch(&e.CreateShaderObjectARB, lookup, "glCreateShaderObjectARB");
    fetch(&e.ShaderSourceARB, lookup, "glShaderSourceARB");
    fetch(&e.CompileShaderARB, lookup, "glCompileShaderARB");
    fetch(&e.CreateProgramObjectARB, lookup, "glCreateProgramObjectARB");
    fetch(&e.AttachObjectARB, lookup, "glAttachObjectARB");
    fetch(&e.LinkProgramARB, lookup, "glLinkProgramARB");
    fetch(&e.UseProgramObjectARB, lookup, "glUseProgramObjectARB");
    fetch(&e.GetObjectParameterivARB, lookup, "glGetObjectParameterivARB");
    fetch(&e.GetInfoLogARB, lookup, "glGetInfoLogARB");
    fetch(&e.GetUniformLocationARB, lookup, "glGetUniformLocationARB");
    fetch(&e.Uniform1iARB, lookup, "glUniform1iARB");
    fetch(&e.UniformMatrix3fvARB, lookup, "glUniformMatrix3fvARB");
    fetch(&e.DetachObjectARB, lookup, "glDetachObjectARB");
    fetch(&e.DeleteObjectARB, lookup, "glDeleteObjectARB");
}

}  // namespace

int gl_extension_present(const char* extensions, const char* name) {
    // An empty name would match everywhere and, with length 0, the search below would not advance.
    if (!extensions || !*name) return 0;
    size_t length = strlen(name);
    for (const char* at = strstr(extensions, name); at; at = strstr(at + length, name)) {
        // A bare strstr hit is not enough: a name that is the beginning of a longer one is found
        // inside it too. Both neighbours must be a blank or an end of the string, otherwise the
        // search goes on behind the hit.
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return 1;
    }
    return 0;
}

void gl_load_extensions_with(GlProcLookup lookup) {
    GlCapabilities& c = gl_caps;
    c.vendor = gl_string_or_null(GL_VENDOR);
    c.renderer = gl_string_or_null(GL_RENDERER);
    c.version = gl_string_or_null(GL_VERSION);
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    // The flags are tested on the raw pointer, which may be null; the "NULL" text is for display.
    const char* list = ext ? reinterpret_cast<const char*>(ext) : nullptr;
    c.extensions = list ? list : "NULL";
    c.has_generate_mipmap = gl_extension_present(list, "GL_SGIS_generate_mipmap");
    c.has_framebuffer_object = gl_extension_present(list, "GL_EXT_framebuffer_object");
    c.has_multitexture = gl_extension_present(list, "GL_ARB_multitexture");
    c.has_fragment_shader = gl_extension_present(list, "GL_ARB_fragment_shader");
    c.has_vertex_shader = gl_extension_present(list, "GL_ARB_vertex_shader");
    c.texture_units = 1;
    if (c.has_multitexture) {
        // This enum belongs to the multitexture extension, hence the check; units starts at 1 so
        // that a failed query still leaves a usable count.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        c.texture_units = units;
        kobl_log("%d texture units\n", c.texture_units);
    }
    fetch_entry_points(lookup);
}

void gl_load_extensions() { gl_load_extensions_with(kobl_gl_proc_address); }

void gl_caps_cut_down(int ground_mipmaps, int use_fbo, int use_shader) {
    if (!ground_mipmaps) gl_caps.has_generate_mipmap = 0;
    if (!use_fbo) gl_caps.has_framebuffer_object = 0;
    if (!use_shader) gl_caps.has_vertex_shader = gl_caps.has_fragment_shader = 0;
}

void gl_bind_texture_unit(GLenum unit, unsigned texture) {
    gl_ext.ActiveTextureARB(unit);
    // tex_bind_unit takes a plain index: GL_TEXTURE1_ARB becomes 1. The enable or disable below
    // acts on the active unit, so it must come before the switch back to unit 0.
    tex_bind_unit(int(unit - GL_TEXTURE0_ARB), texture);
    if (texture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    gl_ext.ActiveTextureARB(GL_TEXTURE0_ARB);
}

void gl_set_start_state(int flat_shading) {
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    glEnable(GL_CULL_FACE);
    // GL's default alignment of 4 would expect padded rows: an RGB row 2 texels wide has 6 bytes,
    // but GL would step 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (flat_shading) glShadeModel(GL_FLAT);
    // The shader programs fog by the density whether fog is on or not: until
    // a track's lighting sets its own, none (GL's default would be 1).
    glFogf(GL_FOG_DENSITY, 0.0f);
}
