/*
 * Fills the simulation's hook tables with the renderer's functions, so that the simulation calls
 * through pointers, and steps the texture and model caches together around a load.
 */
#include "render/render_hooks.h"

#include "render/font.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/model.h"
#include "render/scene.h"
#include "render/texture.h"
#include "sim/sim_hooks.h"
#include "sim/track_hooks.h"

void render_fill_sim_hooks() {
    SimRenderHooks& h = sim_render_hooks;
    h.tex_load = tex_load;
    h.tex_create_text = tex_create_text;
    h.tex_delete = [](unsigned texture, unsigned long bytes) { tex_delete(texture, int(bytes)); };
    h.tex_name_of = tex_name_of;
    // A negative total would wrap to a huge unsigned number, so it is reported as 0.
    h.tex_bytes = [] { return (unsigned long)(tex_bytes_total > 0 ? tex_bytes_total : 0); };
    h.model_get = model_get;
    h.model_name_of = [](Mesh* model) { return model_name(model); };
    ground_fill_hooks();
    track_hooks.fog_set = render_fog_set;
    // Without fragment shaders the answer is 0, whatever the number of units.
    h.shaders_lack_units = [](int units) { return int(gl_caps.has_fragment_shader && gl_caps.texture_units < units); };
}

void render_cache_new_generation() {
    tex_generation++;
    model_generation++;
    tex_bytes_total = 0;
}

void render_cache_purge_unused() {
    tex_purge_unused();
    model_purge_unused();
}
