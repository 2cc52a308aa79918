// What the renderer shares across its areas: the detail and debugging values
// the start-up hands down (copied from the front end's options once they are
// final) and the per-frame counters the scene resets and the HUD shows.
#pragma once

struct RenderOptions {
    int debug_level = 0;         // cache diagnostics from 1 up
    int model_texture_skip = 0;  // top mip levels dropped from model textures
    int no_vertex_arrays = 0;    // models drawn vertex by vertex
    float lod_bias = 0.0f, lod_scale = 1.0f;
};
extern RenderOptions render_options;

struct RenderStats {
    int model_polygons, model_vertices;
    int billboards;
    int texture_changes, shader_changes;
    int ground_polygons, ground_texture_elements;
};
extern RenderStats render_stats;
