// What the OpenGL driver offers, probed once when the first frame can draw:
// its four identification strings, the five extensions the renderer may use,
// the texture-unit count, and the entry points beyond GL 1.1. Only the
// extension string decides what is used; an entry point of an absent
// extension may be non-null and must not be called. The flags may be cleared
// later (settings, a failed shader build), never set again.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

enum { SHADER_PROGRAMS = 6 };

struct GlCapabilities {
    const char* vendor = "NULL";
    const char* renderer = "NULL";
    const char* version = "NULL";
    const char* extensions = "NULL";
    int has_multitexture = 0;
    int has_vertex_shader = 0;
    int has_fragment_shader = 0;  // after start-up: shader programs are in use
    int has_generate_mipmap = 0;
    int has_framebuffer_object = 0;
    int texture_units = 1;
    int current_program = 0;
    // By program index; index 0 is the fixed-function pipeline and stays 0.
    GLhandleARB program[SHADER_PROGRAMS] = {};
    GLhandleARB vertex_shader[SHADER_PROGRAMS] = {};
    GLhandleARB fragment_shader[SHADER_PROGRAMS] = {};
    GLint envmat_location[2] = {-1, -1};  // of "env" and "norm_env"
};
extern GlCapabilities gl_caps;

// The extension entry points the renderer calls (null when the driver has none).
struct GlEntryPoints {
    PFNGLACTIVETEXTUREARBPROC ActiveTextureARB;
    PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTextureARB;
    PFNGLMULTITEXCOORD3FVARBPROC MultiTexCoord3fvARB;
    PFNGLGENFRAMEBUFFERSEXTPROC GenFramebuffersEXT;
    PFNGLBINDFRAMEBUFFEREXTPROC BindFramebufferEXT;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC FramebufferTexture2DEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC CheckFramebufferStatusEXT;
    PFNGLDELETEFRAMEBUFFERSEXTPROC DeleteFramebuffersEXT;
    PFNGLGENERATEMIPMAPEXTPROC GenerateMipmapEXT;
    PFNGLCREATESHADEROBJECTARBPROC CreateShaderObjectARB;
    PFNGLSHADERSOURCEARBPROC ShaderSourceARB;
    PFNGLCOMPILESHADERARBPROC CompileShaderARB;
    PFNGLCREATEPROGRAMOBJECTARBPROC CreateProgramObjectARB;
    PFNGLATTACHOBJECTARBPROC AttachObjectARB;
    PFNGLLINKPROGRAMARBPROC LinkProgramARB;
    PFNGLUSEPROGRAMOBJECTARBPROC UseProgramObjectARB;
    PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB;
    PFNGLGETINFOLOGARBPROC GetInfoLogARB;
    PFNGLGETUNIFORMLOCATIONARBPROC GetUniformLocationARB;
    PFNGLUNIFORM1IARBPROC Uniform1iARB;
    PFNGLUNIFORMMATRIX3FVARBPROC UniformMatrix3fvARB;
    PFNGLDETACHOBJECTARBPROC DetachObjectARB;
    PFNGLDELETEOBJECTARBPROC DeleteObjectARB;
};
extern GlEntryPoints gl_ext;

typedef void* (*GlProcLookup)(const char* name);

// The probe through the window's context (kobl_gl_proc_address).
void gl_load_extensions();
// The same probe with another lookup (the off-screen contexts of the tests).
void gl_load_extensions_with(GlProcLookup lookup);
// 1 when the extension string holds the name as a whole blank-separated
// word; a null string holds none.
int gl_extension_present(const char* extensions, const char* name);

// Drops what the player switched off (each flag 0 = off): ground mipmaps,
// framebuffer objects, shader programs (both shader flags).
void gl_caps_cut_down(int ground_mipmaps, int use_fbo, int use_shader);
// Binds a 2-D texture (0: none, and the unit's texturing off) on a unit of
// the multitexture extension, then makes unit 0 active again.
void gl_bind_texture_unit(GLenum unit, unsigned texture);
// The state every frame starts from: the colour buffer cleared, the clear
// colour, back-face culling, byte-aligned pixel transfer both ways, and flat
// shading when asked for; no fog density until a track sets one.
void gl_set_start_state(int flat_shading);
