// What the renderer shares across its areas: the detail and debugging values
// the start-up hands down (copied from the front end's options once they are
// final), the settings the scene reads every frame (the front end keeps them
// current), and the per-frame counters the scene resets and the HUD shows.
#pragma once

struct RenderOptions {
    int debug_level = 0;         // cache diagnostics from 1 up
    int model_texture_skip = 0;  // top mip levels dropped from model textures
    int no_vertex_arrays = 0;    // models drawn vertex by vertex
    float lod_bias = 0.0f, lod_scale = 1.0f;
    int flat_shading = 0;  // "--fugly": no sky, a plain clear
    // Read every frame.
    float fov = 110.0f;  // degrees, the horizontal angle of a 4:3 view
    float first_person_height = 0.0f, first_person_angle = 0.0f;
    float ghost_fade_distance = 10.0f;  // feet
    int hide_first_person_rider = 0;
    int lens_flares = 1;
    float model_detail = 50.0f;  // "Model Geometric Detail", 0..100
    int billboard_lookahead = 8;
};
extern RenderOptions render_options;

// The scene's alpha test for bikes and statues passes alpha >= this; the
// number plates keep their digits above it on every mip level.
constexpr float ALPHA_TEST_REF = 0.75f;

// The alpha of every model drawn now (ghosts fade by it); 1 between them.
extern float render_model_alpha;

struct RenderStats {
    int model_polygons, model_vertices;
    int billboards;
    int texture_changes, shader_changes;
    int ground_polygons, ground_texture_elements;
};
extern RenderStats render_stats;
