/*
 * Holds the GLSL sources for lit, reflective and normal-mapped models and builds them into
 * programs through the ARB shader extension, keeping the handles in gl_caps. The build is all or
 * nothing: one failure deletes every program and clears has_fragment_shader, the flag the scene
 * tests before it uses a shader. Afterwards programs are selected through shader_use, which
 * remembers the current one and skips needless switches. The reflective programs also need
 * shader_set_envmat whenever the camera turns, because they look up their picture by world
 * direction.
 */
#include "render/shaders.h"

#include <string>
#include <vector>

#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/render_state.h"

namespace {

// Light 0 is a direction; eye space is the modelview space. The fog term is
// e^(-density z) of the fragment's eye depth.
#define RL_GLSL_LIT_VARYINGS \
    "varying vec3 normal, light, viewer;\n" \
    "varying vec4 diffuse, ambient;\n"

// The eye is the origin of eye space, so viewer points from the eye to the vertex, the direction
// reflect expects. The fragment's alpha comes from the ambient term, where two alphas are added:
// an opaque material under opaque lights gives 1 + 1 = 2, hence the cap at 1.
#define RL_GLSL_LIT_VERTEX_BODY \
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n" \
    "    light = normalize(vec3(gl_LightSource[0].position));\n" \
    "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n" \
    "    viewer = eye.xyz / eye.w;\n" \
    "    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n" \
    "    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient\n" \
    "            + gl_LightModel.ambient * gl_FrontMaterial.ambient;\n" \
    "    ambient.a = min(ambient.a, 1.0);\n" \
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n" \
    "    gl_Position = ftransform();\n"

// lit_colour(n, specular colour, exponent): ambient plus diffuse, times the
// base texture, plus the specular term, then fog.
#define RL_GLSL_LIT_FUNCTION \
    "uniform sampler2D tex;\n" \
    "vec4 lit_colour(vec3 n, vec3 specular, float exponent) {\n" \
    "    float ndl = dot(n, light);\n" \
    "    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);\n" \
    "    if (ndl < 0.0) { ndl = 0.0; rdl = 0.0; }\n" \
    "    vec4 colour = ambient;\n" \
    "    colour.rgb += diffuse.rgb * ndl;\n" \
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n" \
    "    colour.rgb += specular * gl_LightSource[0].specular.rgb * pow(rdl, exponent);\n" \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n" \
    "    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);\n" \
    "    colour.rgb = mix(gl_Fog.color.rgb, colour.rgb, f);\n" \
    "    return colour;\n" \
    "}\n"

// The normal of the normal map in the frame of the vertex's tangent.
#define RL_GLSL_MAPPED_NORMAL \
    "uniform sampler2D nmap;\n" \
    "varying vec3 tangent;\n" \
    "vec3 mapped_normal() {\n" \
    "    vec3 n = normalize(normal);\n" \
    "    vec3 t = normalize(tangent - n * dot(n, tangent));\n" \
    "    vec3 b = cross(n, t);\n" \
    "    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;\n" \
    "    return normalize(mat3(t, b, n) * m);\n" \
    "}\n"

// The tangent travels as texture coordinate set 1, so the drawing code must send it there.
// Interpolation can tilt it against the normal, and mapped_normal squares the two again for each
// fragment.
#define RL_GLSL_TANGENT_OUT "    tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"

// The polar environment map: straight up at the centre, the horizon on the
// circle of radius 1/4, straight down on the circle of radius 1/2.
#define RL_GLSL_ENV_FUNCTION \
    "uniform sampler2D tex;\n" \
    "uniform mat3 envmat;\n" \
    "vec4 env_colour(vec3 n) {\n" \
    "    vec3 v = normalize(envmat * reflect(viewer, n));\n" \
    "    vec2 t = normalize(v.xz) * acos(clamp(v.y, -1.0, 1.0)) * 0.15915494309189535;\n" \
    "    return texture2D(tex, t + 0.5) * gl_Color;\n" \
    "}\n"

const char* const LIT_VERTEX =
    RL_GLSL_LIT_VARYINGS
    "void main() {\n" RL_GLSL_LIT_VERTEX_BODY "}\n";
// Normals are made unit length again here because interpolation between vertices shortens them.
const char* const LIT_FRAGMENT =
    RL_GLSL_LIT_VARYINGS RL_GLSL_LIT_FUNCTION
    "void main() {\n"
    "    gl_FragColor = lit_colour(normalize(normal), gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);\n"
    "}\n";

// Passes no texture coordinates, since the fragment shader derives them from the reflected ray.
// The colour is handed on to tint the result and carry its alpha.
const char* const ENV_VERTEX =
    "varying vec3 normal, viewer;\n"
    "void main() {\n"
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "    viewer = eye.xyz / eye.w;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_Position = ftransform();\n"
    "}\n";
// The viewer vector can stay at its full length: reflection keeps proportions, and env_colour
// normalises the result.
const char* const ENV_FRAGMENT =
    "varying vec3 normal, viewer;\n" RL_GLSL_ENV_FUNCTION
    "void main() { gl_FragColor = env_colour(normalize(normal)); }\n";

// Also the vertex stage of norm_spec_lit, whose specular map concerns the fragments alone.
const char* const NORM_LIT_VERTEX =
    RL_GLSL_LIT_VARYINGS "varying vec3 tangent;\n"
    "void main() {\n" RL_GLSL_LIT_VERTEX_BODY RL_GLSL_TANGENT_OUT "}\n";
// Differs from the plain lit shader only in where the normal comes from.
const char* const NORM_LIT_FRAGMENT =
    RL_GLSL_LIT_VARYINGS RL_GLSL_LIT_FUNCTION RL_GLSL_MAPPED_NORMAL
    "void main() {\n"
    "    gl_FragColor = lit_colour(mapped_normal(), gl_FrontMaterial.specular.rgb, gl_FrontMaterial.shininess);\n"
    "}\n";

// Unlike the plain environment shader this one passes texture coordinates, because the normal map
// is read with them.
const char* const NORM_ENV_VERTEX =
    "varying vec3 normal, viewer, tangent;\n"
    "void main() {\n"
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"
    "    viewer = (gl_ModelViewMatrix * gl_Vertex).xyz;\n"
    "    gl_FrontColor = gl_Color;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    RL_GLSL_TANGENT_OUT
    "    gl_Position = ftransform();\n"
    "}\n";
const char* const NORM_ENV_FRAGMENT =
    "varying vec3 normal, viewer;\n" RL_GLSL_ENV_FUNCTION RL_GLSL_MAPPED_NORMAL
    "void main() { gl_FragColor = env_colour(mapped_normal()); }\n";

// An opaque specular map keeps the material's exponent.
const char* const NORM_SPEC_LIT_FRAGMENT =
    RL_GLSL_LIT_VARYINGS RL_GLSL_LIT_FUNCTION RL_GLSL_MAPPED_NORMAL
    "uniform sampler2D smap;\n"
    "void main() {\n"
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"
    "    float exponent = s.a * 128.0 + 0.125;\n"
    "    if (exponent >= 127.875) exponent = gl_FrontMaterial.shininess;\n"
    "    gl_FragColor = lit_colour(mapped_normal(), s.rgb, exponent);\n"
    "}\n";

// The row number is the program number, so the rows must stay in the order of the SHADER_
// constants. Row 0 is the fixed pipeline and has nothing to compile. The names appear only in the
// log.
const ShaderSource SOURCES[SHADER_PROGRAMS] = {
    {"fixed", nullptr, nullptr},
    {"lit", LIT_VERTEX, LIT_FRAGMENT},
    {"env", ENV_VERTEX, ENV_FRAGMENT},
    {"norm_lit", NORM_LIT_VERTEX, NORM_LIT_FRAGMENT},
    {"norm_env", NORM_ENV_VERTEX, NORM_ENV_FRAGMENT},
    {"norm_spec_lit", NORM_LIT_VERTEX, NORM_SPEC_LIT_FRAGMENT},
};

void log_info(GLhandleARB object, const char* what, const char* program_name) {
    GLint length = 0;
    gl_ext.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // The reported length includes the closing zero, so 1 means an empty log.
    if (length <= 1) return;
    std::vector<GLcharARB> text(size_t(length) + 1, 0);
    gl_ext.GetInfoLogARB(object, length, nullptr, text.data());
    if (text[0]) kobl_log("%s for %s:\n%s\n", what, program_name, text.data());
}

int status_of(GLhandleARB object, GLenum which) {
    GLint ok = 0;
    gl_ext.GetObjectParameterivARB(object, which, &ok);
    return ok != 0;
}

// The log is written whether or not the compilation succeeded, since drivers may put warnings
// there. The null length array tells GL that the text ends at its zero byte.
int compile(GLhandleARB shader, const char* text, const char* what, const char* program_name) {
    gl_ext.ShaderSourceARB(shader, 1, &text, nullptr);
    gl_ext.CompileShaderARB(shader);
    log_info(shader, what, program_name);
    return status_of(shader, GL_OBJECT_COMPILE_STATUS_ARB);
}

// Each handle goes into gl_caps as soon as it exists, so that after an early return
// delete_all_programs can still find and free it.
int build_program(int index, const ShaderSource& s) {
    GlCapabilities& c = gl_caps;
    c.vertex_shader[index] = gl_ext.CreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    c.fragment_shader[index] = gl_ext.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    if (!compile(c.vertex_shader[index], s.vertex, "vertex shader status", s.name)) return 0;
    if (!compile(c.fragment_shader[index], s.fragment, "fragment shader status", s.name)) return 0;
    GLhandleARB program = c.program[index] = gl_ext.CreateProgramObjectARB();
    gl_ext.AttachObjectARB(program, c.vertex_shader[index]);
    gl_ext.AttachObjectARB(program, c.fragment_shader[index]);
    gl_ext.LinkProgramARB(program);
    log_info(program, "link status", s.name);
    return status_of(program, GL_OBJECT_LINK_STATUS_ARB);
}

// A handle of 0 means no object, which is what the deletion tests for.
void clear_handles() {
    GlCapabilities& c = gl_caps;
    for (int i = 0; i < SHADER_PROGRAMS; i++) c.program[i] = c.vertex_shader[i] = c.fragment_shader[i] = 0;
}

void delete_all_programs() {
    GlCapabilities& c = gl_caps;
    for (int i = 0; i < SHADER_PROGRAMS; i++) {
        // GL keeps a deleted shader alive while it is attached to a program, so the shaders are
        // detached first.
        if (c.program[i] && c.vertex_shader[i]) gl_ext.DetachObjectARB(c.program[i], c.vertex_shader[i]);
        if (c.program[i] && c.fragment_shader[i]) gl_ext.DetachObjectARB(c.program[i], c.fragment_shader[i]);
        for (GLhandleARB h : {c.vertex_shader[i], c.fragment_shader[i], c.program[i]})
            if (h) gl_ext.DeleteObjectARB(h);
    }
    clear_handles();
    // Tells the rest of the renderer to do without shaders from now on.
    c.has_fragment_shader = 0;
}

// A uniform is set on the program in use, so the caller must select this one first. The location
// is -1 when the linker has dropped an unused uniform, and nothing is set then.
void set_sampler(int program, const char* name, int unit) {
    GLint at = gl_ext.GetUniformLocationARB(gl_caps.program[program], name);
    if (at != -1) gl_ext.Uniform1iARB(at, unit);
}

// The base texture's sampler needs no call, because samplers start at unit 0 after linking. The
// normal map is read from unit 1 and the specular map from unit 2, so drawing code must bind them
// there.
void set_samplers() {
    shader_use(SHADER_NORM_LIT);
    set_sampler(SHADER_NORM_LIT, "nmap", 1);
    shader_use(SHADER_NORM_ENV);
    set_sampler(SHADER_NORM_ENV, "nmap", 1);
    shader_use(SHADER_NORM_SPEC_LIT);
    set_sampler(SHADER_NORM_SPEC_LIT, "nmap", 1);
    set_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
    shader_use(SHADER_FIXED);
}

void upload_envmat(int program, int slot, const float rotation[9]) {
    shader_use(program);
    GLint& at = gl_caps.envmat_location[slot];
    // A location of -1 means not found yet. Once found it is kept in its slot, which spares a
    // lookup by name on each upload.
    if (at == -1) at = gl_ext.GetUniformLocationARB(gl_caps.program[program], "envmat");
    // The rotation's columns are the camera's axes in the world, so the
    // matrix itself takes eye-space directions into the world: GL reads it
    // column by column.
    const float columns[9] = {rotation[0], rotation[3], rotation[6], rotation[1], rotation[4],
                              rotation[7], rotation[2], rotation[5], rotation[8]};
    if (at != -1) gl_ext.UniformMatrix3fvARB(at, 1, GL_FALSE, columns);
}

}  // namespace

const ShaderSource* shader_sources() { return SOURCES + 1; }

// Expects one source for each program from 1 up, so sources[0] belongs to program 1. Returns 1
// only when all of them link.
int shader_build_programs(const ShaderSource* sources) {
    if (!gl_caps.has_vertex_shader || !gl_caps.has_fragment_shader) return 0;
    clear_handles();
    for (int i = 1; i < SHADER_PROGRAMS; i++) {
        if (!build_program(i, sources[i - 1])) {
            delete_all_programs();
            return 0;
        }
    }
    // Comes after the loop because uniforms can be set only on linked programs.
    set_samplers();
    return 1;
}

int shader_init_all() { return shader_build_programs(shader_sources()); }

void shader_use(int program) {
    // Selecting the current program again costs nothing and is not counted as a change. Numbers
    // out of range are ignored.
    if (program < 0 || program >= SHADER_PROGRAMS || program == gl_caps.current_program) return;
    // Handle 0, which the fixed entry keeps, returns GL to the fixed pipeline. The pointer is
    // tested so that the call also works without the extension.
    if (gl_ext.UseProgramObjectARB) gl_ext.UseProgramObjectARB(gl_caps.program[program]);
    gl_caps.current_program = program;
    render_stats.shader_changes++;
}

// Each program has its own copy of the uniform, so both are uploaded. Whatever program was in use
// before, the fixed pipeline is selected on return.
void shader_set_envmat(const float rotation[9]) {
    upload_envmat(SHADER_ENV, 0, rotation);
    upload_envmat(SHADER_NORM_ENV, 1, rotation);
    shader_use(SHADER_FIXED);
}
