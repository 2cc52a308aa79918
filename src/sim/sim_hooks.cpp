/*
 * Forwards the simulation's calls for textures, models and race state through two global tables of
 * function pointers. Each wrapper tests its pointer before the call and answers 0 or null when it
 * is empty. The wrappers that look up a name, texture or model also turn a null or 0 argument away
 * before it reaches the hook.
 */
#include "sim/sim_hooks.h"

#include <initializer_list>
#include <string>

// Static storage makes every pointer null until start-up code fills the tables.
SimRenderHooks sim_render_hooks;
SimRaceHooks sim_race_hooks;

unsigned sim_tex_load(const char* name) {
    return sim_render_hooks.tex_load && name ? sim_render_hooks.tex_load(name) : 0;
}

unsigned sim_tex_create_text(const char* text, int width, int height) {
    return sim_render_hooks.tex_create_text ? sim_render_hooks.tex_create_text(text, width, height) : 0;
}

void sim_tex_delete(unsigned texture, unsigned long bytes) {
    if (sim_render_hooks.tex_delete && texture) sim_render_hooks.tex_delete(texture, bytes);
}

const char* sim_tex_name_of(unsigned texture) {
    return sim_render_hooks.tex_name_of && texture ? sim_render_hooks.tex_name_of(texture) : nullptr;
}

unsigned long sim_tex_bytes() { return sim_render_hooks.tex_bytes ? sim_render_hooks.tex_bytes() : 0; }

Mesh* sim_model_get(const char* name) {
    return sim_render_hooks.model_get && name ? sim_render_hooks.model_get(name) : nullptr;
}

const char* sim_model_name_of(Mesh* model) {
    return sim_render_hooks.model_name_of && model ? sim_render_hooks.model_name_of(model) : nullptr;
}

int sim_shaders_lack_units(int units) {
    return sim_render_hooks.shaders_lack_units ? sim_render_hooks.shaders_lack_units(units) : 0;
}

int sim_race_tick() { return sim_race_hooks.tick ? sim_race_hooks.tick() : 0; }

int sim_race_check_finished(Bike* bike) {
    return sim_race_hooks.check_finished ? sim_race_hooks.check_finished(bike) : 0;
}

// Without the hook, out stays unwritten, so read it only after a 1.
int sim_race_line_target(Bike* bike, float out[3], int segment_offset) {
    if (!sim_race_hooks.line_target) return 0;
    sim_race_hooks.line_target(bike, out, segment_offset);
    return 1;
}

// name must hold at least base_length characters, as std::string copies exactly that many:
// "dirt.png", 4 and "_n" try "dirt_n.seq" first.
unsigned sim_tex_load_companion(const char* name, size_t base_length, const char* kind) {
    const std::string base = std::string(name, base_length) + kind;
    for (const char* extension : {".seq", ".png", ".ppm"})
        if (unsigned t = sim_tex_load((base + extension).c_str())) return t;
    return 0;
}
