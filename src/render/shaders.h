// The five GLSL programs that light models per pixel, with normal maps,
// specular maps and the polar environment map, and the one cached current
// program: every switch goes through shader_use, so a repeated switch costs
// nothing and each real one is counted in render_stats. Units: the base
// texture on 0 ("tex"), the normal map on 1 ("nmap"), the specular map on 2
// ("smap"); a vertex's tangent is texture coordinate set 1.
#pragma once

enum ShaderProgram {
    SHADER_FIXED = 0,
    SHADER_LIT = 1,
    SHADER_ENV = 2,
    SHADER_NORM_LIT = 3,
    SHADER_NORM_ENV = 4,
    SHADER_NORM_SPEC_LIT = 5,
};

struct ShaderSource {
    const char* name;  // as the log names it
    const char* vertex;
    const char* fragment;
};

// The programs' own texts, by program index 1..5.
const ShaderSource* shader_sources();

// Builds all five programs when both shader extensions are present: 1 when
// they are; 0 otherwise, after deleting everything built and clearing
// gl_caps.has_fragment_shader (the fixed-function pipeline for the rest of
// the run). The driver's info logs go to the log.
int shader_init_all();
// The same over other texts (five, in program order).
int shader_build_programs(const ShaderSource* sources);

void shader_use(int program);
// The camera rotation (row by row) as "envmat" of "env" and "norm_env", so
// that it maps eye-space directions into the world; returns to program 0.
void shader_set_envmat(const float rotation[9]);
